#include "UI/MultiPlayerView.h"

MultiPlayerView::MultiPlayerView(DeviceStore* store, FullScreenController* fullscreen, DeviceAction onOpenDevice,
                                 DeviceAction onEditDevice, QWidget* parent)
    : PlaceholderView(QStringLiteral("多画面监控"), parent)
    , m_store(store)
    , m_fullscreen(fullscreen)
    , m_onOpenDevice(std::move(onOpenDevice))
    , m_onEditDevice(std::move(onEditDevice))
{
}
