#include "Video/VideoDisplayView.h"

#include "Video/VideoPlacement.h"

#include <QPainter>

extern "C" {
#include <libavutil/frame.h>
}

VideoDisplayView::VideoDisplayView(FrameSlot* slot, bool fill, QWidget* parent) : QWidget(parent), m_fill(fill)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameSlot(slot);
}

void VideoDisplayView::setFrameSlot(FrameSlot* slot)
{
    if (m_slot == slot)
        return;
    if (m_slot)
        disconnect(m_slot, nullptr, this, nullptr);
    m_slot = slot;
    if (slot)
        connect(slot, &FrameSlot::changed, this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    m_imageKey = {};
    update();
}

void VideoDisplayView::setFill(bool fill)
{
    if (m_fill == fill)
        return;
    m_fill = fill;
    update();
}

void VideoDisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const FrameSlot::Snapshot snapshot = m_slot ? m_slot->take() : FrameSlot::Snapshot{};
    const qreal ratio = devicePixelRatioF();
    const QSize surface = (QSizeF(size()) * ratio).toSize();
    const Key key{snapshot.serial, surface, m_fill};

    if (snapshot.frame.isNull()) {
        m_image = {};
    } else if (!(key == m_imageKey) || m_image.isNull()) {
        const AVFrame* frame = snapshot.frame.avFrame();
        const AVRational sar = frame->sample_aspect_ratio;
        const double pixelAspect = sar.num > 0 && sar.den > 0 ? double(sar.num) / sar.den : 1.0;
        const auto placement = VideoPlacement::compute(QSize(frame->width, frame->height), surface, pixelAspect, m_fill);
        m_image = m_scaler.convert(frame, placement.source, placement.target.size());
        m_image.setDevicePixelRatio(ratio);
        m_imageTarget = placement.target;
        ++m_convertedFrames;
    }
    m_imageKey = key;

    if (m_image.isNull() || m_imageTarget != QRect(QPoint(0, 0), surface))
        painter.fillRect(rect(), Qt::black);
    if (!m_image.isNull())
        painter.drawImage(QPointF(m_imageTarget.topLeft()) / ratio, m_image);
}
