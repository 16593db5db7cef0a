/*
 * Shows a device's display name, centred, in a label appended to the layout the placeholder
 * already has; setDevice() replaces the stored device copy and the label text, and the constructor
 * uses it to fill the label.
 */
#include "UI/SinglePlayerView.h"

#include <QLabel>
#include <QLayout>

SinglePlayerView::SinglePlayerView(const CameraDevice& device, DeviceStore* store, std::function<void()> onEdit,
                                   QWidget* parent)
    : PlaceholderView(QStringLiteral("单画面"), parent)
    , m_device(device)
    , m_store(store)
    , m_onEdit(std::move(onEdit))
    , m_name(new QLabel(this))
{
    m_name->setAlignment(Qt::AlignCenter);
    layout()->addWidget(m_name);
    setDevice(device);
}

void SinglePlayerView::setDevice(const CameraDevice& device)
{
    m_device = device;
    m_name->setText(device.displayName());
}
