#include "UI/Events/EventListView.h"

EventListView::EventListView(DeviceStore* store, OpenEventMoment onOpenEventMoment, OpenDevice onOpenDevice,
                             QWidget* parent)
    : PlaceholderView(QStringLiteral("事件告警"), parent)
    , m_store(store)
    , m_onOpenEventMoment(std::move(onOpenEventMoment))
    , m_onOpenDevice(std::move(onOpenDevice))
{
}
