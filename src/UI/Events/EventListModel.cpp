#include "UI/Events/EventListModel.h"

#include "Events/EventStore.h"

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
    connect(&store, &EventStore::eventsChanged, this, &EventListModel::rebuild);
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
    beginResetModel();
    m_rows = filtered(m_store.events(), m_filter);
    endResetModel();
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
