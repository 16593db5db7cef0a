/*
 * Builds one clickable device card and runs the tap callback it was given. The constructor styles
 * the frame and its two labels through object names matched by one stylesheet. It stacks a
 * fixed-height symbol preview over a row holding the name and a protocol tag. mouseReleaseEvent is
 * the only input path.
 */
#include "UI/MainWindow/GridCell.h"

#include "UI/Common/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

GridCell::GridCell(const CameraDevice& device, std::function<void()> onTap, QWidget* parent)
    : QFrame(parent)
    , m_device(device)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("gridCell"));
    setCursor(Qt::PointingHandCursor);
    // The #gridCell, #preview and #protocolTag selectors match the object names set below, so each
    // rule reaches only its own widget.
    setStyleSheet(QStringLiteral("#gridCell { border: 1px solid palette(midlight); border-radius: 10px;"
                                 " background: palette(base); }"
                                 "#preview { border-radius: 8px; background: palette(window); }"
                                 "#protocolTag { border-radius: 8px; background: palette(midlight);"
                                 " padding: 2px 6px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    // A still card: the camera symbol, never a picture.
    const QColor secondary = palette().color(QPalette::Disabled, QPalette::WindowText);
    QLabel* preview = SymbolIcon::tintedLabel(QStringLiteral("video"), 40, secondary, this);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setFixedHeight(kPreviewHeight);
    preview->setAlignment(Qt::AlignCenter);
    column->addWidget(preview);

    auto* line = new QHBoxLayout;
    auto* name = new QLabel(device.displayName(), this);
    name->setObjectName(QStringLiteral("name"));
    name->setTextFormat(Qt::PlainText);
    // With a zero minimum width and an Ignored horizontal policy, a long name is cut within the
    // row instead of widening the card; stretch 1 gives it the space the tag leaves.
    name->setMinimumWidth(0);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* tag = new QLabel(CameraDevice::protocolRawValue(device.protocolType).toUpper(), this);
    tag->setObjectName(QStringLiteral("protocolTag"));
    QFont small = tag->font();
    // The tag is 80% of the label's size, e.g. 10pt becomes 8pt.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    tag->setFont(small);
    line->addWidget(name, 1);
    line->addWidget(tag);
    column->addLayout(line);
}

void GridCell::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release inside the card taps, so pressing and then dragging off the card
    // cancels.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}
