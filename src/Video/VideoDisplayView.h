#pragma once

#include "Video/FrameScaler.h"
#include "Video/FrameSlot.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class QLabel;
class QPainter;

// Shows the pictures of a player's frame slot, letter-boxed on black (fit) or
// cropped to cover the whole area (fill); black before the first picture and after a
// flush. While shown, the view gives the slot its pixel size, so each picture is scaled
// once on the player's own thread and a paint only turns it into RGB at 1:1: six tiles
// do not queue their scaling on the one GUI thread, which a busy machine starves. On the
// usual raster window that RGB pass, and the whole conversion of a picture that came
// for another size or fill, go straight into the window's own pixels, no copy. A hidden
// view costs no conversion. The view is opaque: a new picture repaints this widget
// alone, never what lies behind it. GUI thread only.
class VideoDisplayView : public QWidget {
    Q_OBJECT

public:
    explicit VideoDisplayView(FrameSlot* slot = nullptr, bool fill = false, QWidget* parent = nullptr);
    ~VideoDisplayView() override;

    // The slot belongs to the player and may outlive or predecease the view.
    void setFrameSlot(FrameSlot* slot);
    FrameSlot* frameSlot() const { return m_slot; }

    bool fill() const { return m_fill; }
    void setFill(bool fill);

    // Pictures converted for a new picture, size or fill (not for a mere repaint).
    std::uint64_t convertedFrames() const { return m_convertedFrames; }

    // A badge drawn over the picture in the same paint, from this cached image (its
    // device pixel ratio set), its top-left corner at `at`: an overlay widget over the
    // picture would be repainted with every picture. A null image shows none.
    void setCaption(const QImage& badge, QPoint at);
    const QImage& caption() const { return m_caption; }
    // Where the caption covers the view (empty when none), in widget pixels.
    QRect captionRect() const { return QRect(m_captionAt, m_caption.deviceIndependentSize().toSize()); }
    // The widget (a styled label, usually hidden) rendered at its size hint into a badge
    // for setCaption(); null when it has no size.
    static QImage renderBadge(QWidget& widget);
    // `text` in the look of `label` (a styled label kept hidden) as the caption at `at`;
    // an empty text shows none. Renders again only for another text.
    void setCaptionText(QLabel& label, const QString& text, QPoint at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // What a subclass draws over the picture in the same paint (a border), after the
    // caption: drawn from its own cache, it costs a picture no repaint of other widgets.
    virtual void paintOverPicture(QPainter& painter);

private:
    // Tells the slot the surface to convert pictures for while the view is shown.
    void announceSurface();
    QSize surfaceSize() const;
    // The caption, then the subclass's part.
    void paintOver(QPainter& painter);

    QPointer<FrameSlot> m_slot;
    bool m_fill = false;
    FrameScaler m_scaler;
    QImage m_image;  // the current picture, converted for m_imageKey, when not painted in place
    struct Key {
        std::uint64_t serial = 0;
        QSize surface;
        bool fill = false;
        bool operator==(const Key&) const = default;
    } m_imageKey;
    std::uint64_t m_convertedFrames = 0;
    QImage m_caption;
    QPoint m_captionAt;
    QString m_captionText;
};
