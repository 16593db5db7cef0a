/*
 * Shows the current clip's picture on a black background or, without one, a centred placeholder
 * whose text says whether a recording is being located, the day has no clips, or a clip should be
 * picked. A stacked widget switches between placeholder and picture, an error box floats above
 * both, and the clip's caption is handed to the picture view to draw. refresh reads the controller
 * and view model and updates all of these; placeOverlays, called from refresh and on every resize,
 * centres the error box and sizes it to its message.
 */
#include "UI/Playback/VideoSurface.h"

#include "Playback/PlaybackViewModel.h"
#include "UI/Media/PlayerPictureView.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Playback/PlaybackController.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

VideoSurface::VideoSurface(PlaybackController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    // Filled black from the palette, so any area the picture leaves uncovered stays black.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    auto* empty = new QWidget(m_stack);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* symbol = new QLabel(empty);
    symbol->setPixmap(SymbolIcon::tinted(QStringLiteral("play.rectangle.on.rectangle"), 40, QColor(255, 255, 255, 128)));
    symbol->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(symbol);
    m_emptyText = new QLabel(empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setStyleSheet(QStringLiteral("color: rgba(255,255,255,178);"));
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(1);
    // The order of adding fixes the indices refresh uses: 0 is the placeholder, 1 the picture.
    m_stack->addWidget(empty);
    m_picture = new PlayerPictureView(controller->playback()->player(), m_stack);
    m_stack->addWidget(m_picture);

    // A child of the surface rather than the stack, so it overlays either page; placeOverlays
    // positions it by hand.
    m_errorBox = new QWidget(this);
    m_errorBox->setObjectName(QStringLiteral("playbackErrorBox"));
    m_errorBox->setAttribute(Qt::WA_StyledBackground);
    // Scoped to the box: a bare rule would paint its button black as well.
    m_errorBox->setStyleSheet(
        QStringLiteral("#playbackErrorBox { background: rgba(0,0,0,178); border-radius: 10px; }"));
    auto* box = new QVBoxLayout(m_errorBox);
    auto* warning = new QLabel(m_errorBox);
    warning->setPixmap(SymbolIcon::tinted(QStringLiteral("exclamationmark.triangle.fill"), 22, QColor("orange")));
    warning->setAlignment(Qt::AlignCenter);
    box->addWidget(warning);
    m_errorText = new QLabel(m_errorBox);
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    box->addWidget(m_errorText);
    m_errorReveal = new QPushButton(QStringLiteral("在文件管理器中显示"), m_errorBox);
    box->addWidget(m_errorReveal, 0, Qt::AlignCenter);
    connect(m_errorReveal, &QPushButton::clicked, this, [this] {
        if (const auto& current = m_controller->playback()->current())
            m_controller->reveal(current->id);
    });

    // Drawn by the picture from its rendering: a label over the picture would be
    // repainted with every picture.
    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setStyleSheet(
        QStringLiteral("color: white; background: rgba(0,0,0,140); border-radius: 9px; padding: 2px 8px;"));
    // Never shown itself: setCaptionText receives it for the picture to draw.
    m_caption->hide();
    refresh();
}

bool VideoSurface::showsPicture() const
{
    return m_stack->currentWidget() == m_picture;
}

void VideoSurface::refresh()
{
    const PlaybackViewModel* playback = m_controller->playback();
    const auto& current = playback->current();
    // The page follows only whether there is a current clip; the error box below is independent of
    // it.
    m_stack->setCurrentIndex(current ? 1 : 0);
    if (m_controller->isLocating())
        m_emptyText->setText(QStringLiteral("正在定位录像…"));
    else
        m_emptyText->setText(m_controller->dayClips().isEmpty() ? QStringLiteral("没有可回放的片段")
                                                                : QStringLiteral("点击左侧片段开始回放"));
    const auto& error = playback->errorText();
    m_errorBox->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));
    // Reveal needs a clip, so the button hides while only an error shows.
    m_errorReveal->setVisible(current.has_value());
    m_picture->setCaptionText(*m_caption, current ? current->captionText() : QString(), QPoint(8, 8));
    placeOverlays();
}

void VideoSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void VideoSurface::placeOverlays()
{
    // A wrapping label hints a narrow column and would break the message mid-phrase: the box
    // is as wide as the message's own lines while the surface has room, and as tall as that needs.
    const QMargins margins = m_errorBox->layout()->contentsMargins();
    // Flags 0 mean no word wrapping, so this is the width of the message's longest line, plus one
    // pixel.
    const int lines = m_errorText->fontMetrics().size(0, m_errorText->text()).width() + 1;
    const int wide = std::max(m_errorBox->sizeHint().width(), lines + margins.left() + margins.right());
    // Never wider than the surface less 40 pixels, nor negative: a 600-pixel message in a
    // 500-pixel surface gets a 460-pixel box and wraps.
    const int w = std::max(0, std::min(wide, width() - 40));
    // heightForWidth returns −1 when the layout has no height-for-width, and then the size hint's
    // height is used; either way the box stays 20 pixels shorter than the surface.
    const int tall = m_errorBox->heightForWidth(w);
    const QSize box(w, std::min(tall >= 0 ? tall : m_errorBox->sizeHint().height(), height() - 20));
    // Centred: a 460×120 box in an 800×450 surface is placed at (170, 165).
    m_errorBox->setGeometry(QRect(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2), box));
    m_errorBox->raise();
}
