/*
 * Keeps the list's rows as the store's events passed through the current Filter. A new filter
 * resets the model through rebuild. A history change goes through follow, which hands
 * syncKeyedRows row-level begin/end and dataChanged callbacks, and resets the model only if the
 * rows still differ afterwards. While the model is held, history changes are only recorded in
 * m_behind and replayed on release.
 */
#include "UI/Events/EventListModel.h"

#include "Events/EventStore.h"
#include "UI/Common/KeyedRows.h"

#include <QSet>

#include <algorithm>

bool EventListModel::Filter::accepts(const CameraEvent& event) const
{
    // A null device, an empty kind set or a false onlyActive each pass every event. For example,
    // device A with kinds {Motion} accepts a Motion event from A and rejects a People event from A
    // or a Motion event from another device.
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
    // Reserving the full size bounds the result, since filtering only drops events.
    out.reserve(events.size());
    std::copy_if(events.cbegin(), events.cend(), std::back_inserter(out),
                 [&](const CameraEvent& event) { return filter.accepts(event); });
    return out;
}

void EventListModel::rebuild()
{
    // A reset applies the whole history, so nothing is left pending.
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
    syncKeyedRows(m_rows, wanted,
                  {[this](int first, int last) { beginRemoveRows({}, first, last); }, [this] { endRemoveRows(); },
                   [this](int first, int last) { beginInsertRows({}, first, last); }, [this] { endInsertRows(); },
                   [this](int row) { emit dataChanged(index(row), index(row)); }});
    if (m_rows != wanted)
        rebuild();  // the history was reordered after all
}

void EventListModel::setHeld(bool held)
{
    m_held = held;
    // Releasing replays a single follow, however many changes arrived while the model was held.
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
    // A flat list: only the invalid root index has rows.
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
