#include "Video/VideoDisplayView.h"

#include "Video/VideoPlacement.h"

#include <QLabel>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// Where the picture can be converted straight into the window's own pixels: the paint
// goes into a 32-bit raster image at a whole-pixel offset, and Qt lets this paint cover
// all of `target` (widget pixels). Those pixels, the target's place in them and the room
// of its rows: up to FrameScaler::paddedWidth when that run lies in `view` and the paint
// too (painted over after, with the bars), else the target's own width. None otherwise.
struct WindowPixels {
    std::uint8_t* origin = nullptr;
    int bytesPerLine = 0;
    int room = 0;
};

WindowPixels windowPixels(QPainter& painter, QRect target, QRect view)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping())
        return {};
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return {};
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return {};
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate)
        return {};
    const QPoint shift(qRound(transform.dx()), qRound(transform.dy()));
    if (shift.x() != transform.dx() || shift.y() != transform.dy())
        return {};
    const QRect onImage = target.translated(shift);
    const QRegion allowed = engine->systemClip();
    const auto mayWrite = [&](const QRect& written) {
        return image->rect().contains(written) && view.translated(shift).contains(written) &&
               (allowed.isEmpty() || QRegion(written).subtracted(allowed).isEmpty());
    };
    if (!mayWrite(onImage))
        return {};
    const int padded = FrameScaler::paddedWidth(target.width());
    const bool runFits = mayWrite(QRect(onImage.topLeft(), QSize(padded, target.height())));
    // constBits: writing through bits() could detach the window's image from its buffer.
    auto* pixels = const_cast<std::uint8_t*>(image->constBits());
    return {pixels + std::ptrdiff_t(onImage.y()) * image->bytesPerLine() + std::ptrdiff_t(onImage.x()) * 4,
            int(image->bytesPerLine()), runFits ? padded : target.width()};
}

// Black around a picture that covers `picture` (device pixels) of the view: the picture
// paints the rest, so its pixels are not filled first only to be overwritten. The strips
// reach over the picture's edge where it ends between two logical pixels.
void fillAround(QPainter& painter, const QRect& view, const QRect& picture, qreal ratio)
{
    const QRectF covered(QPointF(picture.topLeft()) / ratio, QSizeF(picture.size()) / ratio);
    const int left = int(std::ceil(covered.left()));
    const int top = int(std::ceil(covered.top()));
    const int right = int(std::floor(covered.right()));
    const int bottom = int(std::floor(covered.bottom()));
    if (left >= right || top >= bottom) {
        painter.fillRect(view, Qt::black);
        return;
    }
    const QRect inner = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & view;
    if (inner == view)
        return;
    painter.fillRect(QRect(view.left(), view.top(), view.width(), inner.top() - view.top()), Qt::black);
    painter.fillRect(QRect(view.left(), inner.bottom() + 1, view.width(), view.bottom() - inner.bottom()), Qt::black);
    painter.fillRect(QRect(view.left(), inner.top(), inner.left() - view.left(), inner.height()), Qt::black);
    painter.fillRect(QRect(inner.right() + 1, inner.top(), view.right() - inner.right(), inner.height()), Qt::black);
}

}  // namespace

VideoDisplayView::VideoDisplayView(FrameSlot* slot, bool fill, QWidget* parent) : QWidget(parent), m_fill(fill)
{
    // Every pixel is painted here, so Qt repaints nothing behind the view for a picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFrameSlot(slot);
}

void VideoDisplayView::setFrameSlot(FrameSlot* slot)
{
    if (m_slot == slot)
        return;
    if (m_slot) {
        disconnect(m_slot, nullptr, this, nullptr);
        m_slot->setSurface({});  // no longer converted for this view
    }
    m_slot = slot;
    if (slot)
        connect(slot, &FrameSlot::changed, this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    m_imageKey = {};
    announceSurface();
    update();
}

QSize VideoDisplayView::surfaceSize() const
{
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void VideoDisplayView::announceSurface()
{
    if (m_slot)
        m_slot->setSurface(isVisible() ? FrameSlot::Surface{surfaceSize(), m_fill} : FrameSlot::Surface{});
}

void VideoDisplayView::resizeEvent(QResizeEvent*)
{
    announceSurface();
}

void VideoDisplayView::showEvent(QShowEvent*)
{
    announceSurface();
}

void VideoDisplayView::hideEvent(QHideEvent*)
{
    announceSurface();
}

VideoDisplayView::~VideoDisplayView()
{
    if (m_slot)
        m_slot->setSurface({});
}

void VideoDisplayView::setFill(bool fill)
{
    if (m_fill == fill)
        return;
    m_fill = fill;
    announceSurface();
    update();
}

void VideoDisplayView::setCaption(const QImage& badge, QPoint at)
{
    m_caption = badge;
    m_captionAt = at;
    update();
}

QImage VideoDisplayView::renderBadge(QWidget& widget)
{
    widget.ensurePolished();
    widget.adjustSize();
    const QSize size = widget.size();
    if (size.isEmpty())
        return {};
    const qreal ratio = widget.devicePixelRatioF();
    QImage badge((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    badge.setDevicePixelRatio(ratio);
    badge.fill(Qt::transparent);
    widget.render(&badge, QPoint(), QRegion(), QWidget::DrawChildren);
    return badge;
}

void VideoDisplayView::setCaptionText(QLabel& label, const QString& text, QPoint at)
{
    if (text == m_captionText && at == m_captionAt)
        return;
    m_captionText = text;
    if (!text.isEmpty())
        label.setText(text);
    setCaption(text.isEmpty() ? QImage() : renderBadge(label), at);
}

void VideoDisplayView::paintOverPicture(QPainter&) {}

void VideoDisplayView::paintOver(QPainter& painter)
{
    if (!m_caption.isNull())
        painter.drawImage(m_captionAt, m_caption);
    paintOverPicture(painter);
}

void VideoDisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const FrameSlot::Snapshot snapshot = m_slot ? m_slot->take() : FrameSlot::Snapshot{};
    const qreal ratio = devicePixelRatioF();
    const QSize surface = surfaceSize();
    const Key key{snapshot.serial, surface, m_fill};
    const bool newPicture = !(key == m_imageKey);
    m_imageKey = key;

    if (snapshot.frame.isNull()) {
        m_image = {};
        painter.fillRect(rect(), Qt::black);
        paintOver(painter);
        return;
    }
    // The usual road: the picture scaled by the producer for this surface, turned into
    // RGB here at 1:1. A picture that came for another size or fill is converted whole.
    const AVFrame* from = snapshot.frame.avFrame();
    QRect source;
    QRect target;
    if (!snapshot.picture.isNull() && snapshot.surface == FrameSlot::Surface{surface, m_fill}) {
        from = snapshot.picture.avFrame();
        source = QRect(0, 0, from->width, from->height);
        target = QRect(snapshot.at.topLeft(), source.size());
    } else {
        const auto placement = VideoPlacement::forFrame(from, surface, m_fill);
        source = placement.source;
        target = placement.target;
    }

    // Straight into the window's pixels, no copy, no blit. The bars go on after it, over
    // what the conversion wrote beyond the picture's edge.
    if (const WindowPixels window = windowPixels(painter, target, rect()); window.origin) {
        if (m_scaler.convertTo(from, source, window.origin, window.bytesPerLine, target.size(), window.room)) {
            fillAround(painter, rect(), target, ratio);
            m_image = {};
            m_convertedFrames += newPicture;
            paintOver(painter);
            return;
        }
    }

    // Otherwise (a scaled or clipped paint, a grab into a pixmap) through a buffer kept
    // between pictures, converted again only for a new picture or size.
    if (newPicture || m_image.isNull()) {
        if (m_image.size() != target.size())
            m_image = FrameScaler::makeImage(target.size());
        if (m_image.isNull() || !m_scaler.convertInto(from, source, m_image))
            m_image = {};
        else
            m_convertedFrames += newPicture;
        m_image.setDevicePixelRatio(ratio);
    }
    if (m_image.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else {
        fillAround(painter, rect(), QRect(target.topLeft(), m_image.size()), ratio);
        painter.drawImage(QPointF(target.topLeft()) / ratio, m_image);
    }
    paintOver(painter);
}
