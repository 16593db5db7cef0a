#include "UI/Events/EventListModel.h"

#include "Events/EventStore.h"

#include <QSet>

#include <algorithm>

bool EventListModel::Filter::accepts(const CameraEvent& event) const
{
    return (!device || *device == event.deviceID) && (kinds.isEmpty() || kinds.contains(event.kind))
        && (!onlyActive || event.active);
}

EventListModel::EventListModel(EventStore& store, QObject* parent)
    : QAbstractListModel(parent)
    , m_store(store)
{
    connect(&store, &EventStore::eventsChanged, this, &EventListModel::follow);
    rebuild();
}

QList<CameraEvent> EventListModel::filtered(const QList<CameraEvent>& events, const Filter& filter)
{
    QList<CameraEvent> out;
    out.reserve(events.size());
    std::copy_if(events.cbegin(), events.cend(), std::back_inserter(out),
                 [&](const CameraEvent& event) { return filter.accepts(event); });
    return out;
}

void EventListModel::rebuild()
{
    m_behind = false;
    beginResetModel();
    m_rows = filtered(m_store.events(), m_filter);
    endResetModel();
}

// The history only gains events at its front, loses events and marks events read, and
// keeps its order: removed rows go, new rows come in where they stand, changed rows are
// redrawn, so the view keeps its rows, its scroll position and a press in progress.
void EventListModel::follow()
{
    if (m_held) {
        m_behind = true;
        return;
    }
    m_behind = false;
    const QList<CameraEvent> wanted = filtered(m_store.events(), m_filter);
    QSet<QUuid> wantedIDs;
    for (const CameraEvent& event : wanted)
        wantedIDs.insert(event.id);
    for (qsizetype row = m_rows.size() - 1; row >= 0;) {
        if (wantedIDs.contains(m_rows[row].id)) {
            --row;
            continue;
        }
        qsizetype first = row;
        while (first > 0 && !wantedIDs.contains(m_rows[first - 1].id))
            --first;
        beginRemoveRows({}, int(first), int(row));
        m_rows.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }
    // What is left is in the wanted order; everything else is new.
    qsizetype row = 0;
    for (qsizetype at = 0; at < wanted.size();) {
        if (row < m_rows.size() && m_rows[row].id == wanted[at].id) {
            if (m_rows[row] != wanted[at]) {
                m_rows[row] = wanted[at];
                emit dataChanged(index(int(row)), index(int(row)));
            }
            ++row;
            ++at;
            continue;
        }
        qsizetype end = at;
        const QUuid next = row < m_rows.size() ? m_rows[row].id : QUuid();
        while (end < wanted.size() && wanted[end].id != next)
            ++end;
        beginInsertRows({}, int(row), int(row + end - at - 1));
        for (qsizetype i = at; i < end; ++i)
            m_rows.insert(row + (i - at), wanted[i]);
        endInsertRows();
        row += end - at;
        at = end;
    }
    if (m_rows != wanted)
        rebuild();  // the history was reordered after all
}

void EventListModel::setHeld(bool held)
{
    m_held = held;
    if (!held && m_behind)
        follow();
}

void EventListModel::setFilter(const Filter& filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    rebuild();
}

int EventListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant EventListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CameraEvent& event = m_rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return event.deviceName + QStringLiteral(" · ") + cameraEventKindLabel(event.kind);
    return {};
}

qsizetype EventListModel::totalCount() const
{
    return m_store.events().size();
}

qsizetype EventListModel::unreadCount() const
{
    return std::count_if(m_store.events().cbegin(), m_store.events().cend(),
                         [](const CameraEvent& event) { return !event.acknowledged; });
}
