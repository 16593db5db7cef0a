/*
 * Builds the event dialog's player column and keeps it in step with a PlaybackViewModel: a black
 * video area stacking a placeholder and the picture, with a failure box and caption badge over
 * them, a dismissible notice bar, transport buttons with a rate menu, and a scrub bar. Every model
 * signal leads to refresh except positionChanged, which reaches refreshTime through
 * RefreshWithNextPicture. refresh redraws all controls from the model and the current notice, and
 * placeOverlays re-centres the failure box after each refresh and resize. The scrub callbacks
 * pause playback reports while dragging and resume play only when it was running.
 */
#include "UI/EventDetail/EventVideoPane.h"

#include "Playback/PlaybackViewModel.h"
#include "UI/Media/PlayerPictureView.h"
#include "UI/Media/RefreshWithNextPicture.h"
#include "UI/Media/ScrubBar.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/EventDetail/DetailDivider.h"
#include "UI/EventDetail/KeyButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kOrange(255, 149, 0);

QToolButton* symbolButton(QWidget* parent, const QString& symbol, const QString& help, int key)
{
    QToolButton* b = SymbolIcon::toolButton(symbol, help, parent);
    clickOnKey(b, QKeySequence(key));
    // Keys reach the buttons through their shortcuts, never through focus.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QString rateText(float rate)
{
    // Two decimals: 0.25 gives "0.25×" and 4 gives "4.00×".
    return QString::asprintf("%.2f×", double(rate));
}

}  // namespace

QList<float> EventVideoPane::rates()
{
    // The menu lists rates in this order; the button shows whatever rate the model reports, even
    // one not in the list.
    return {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 4.0f};
}

EventVideoPane::EventVideoPane(PlaybackViewModel* playback, QWidget* parent)
    : QWidget(parent)
    , m_playback(playback)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Stretch 1 gives the video area all spare height.
    column->addWidget(makeVideoArea(), 1);
    // Kept so refresh can hide this divider together with the notice bar.
    m_noticeDivider = detailDivider(this);
    column->addWidget(m_noticeDivider);
    column->addWidget(makeNoticeBar());
    column->addWidget(detailDivider(this));
    column->addWidget(makeTransport());
    column->addWidget(detailDivider(this));
    auto* scrubRow = new QHBoxLayout;
    scrubRow->setContentsMargins(14, 8, 14, 8);
    m_scrub = new ScrubBar(this);
    m_scrub->setFixedHeight(18);
    scrubRow->addWidget(m_scrub);
    column->addLayout(scrubRow);
    // Wired only after m_scrub exists, since the callbacks are set on it.
    wireScrubber();

    connect(playback, &PlaybackViewModel::currentChanged, this, &EventVideoPane::refresh);
    connect(playback, &PlaybackViewModel::errorTextChanged, this, &EventVideoPane::refresh);
    connect(playback, &PlaybackViewModel::isPlayingChanged, this, &EventVideoPane::refresh);
    connect(playback, &PlaybackViewModel::durationChanged, this, &EventVideoPane::refresh);
    connect(playback, &PlaybackViewModel::rateChanged, this, &EventVideoPane::refresh);
    // Position reports are painted with the next picture.
    auto* timeRefresh = new RefreshWithNextPicture(
        playback->player()->frameSlot(), [playback] { return playback->isPlaying() && !playback->isScrubbing(); },
        [this] { refreshTime(); }, this);
    // positionChanged only asks; refreshTime runs through timeRefresh, whose condition holds only
    // while playing and not scrubbing.
    connect(playback, &PlaybackViewModel::positionChanged, timeRefresh, &RefreshWithNextPicture::request);
    // The first refresh disables the transport and shows the locating text before anything loads.
    refresh();
}

QWidget* EventVideoPane::makeVideoArea()
{
    m_area = new QWidget(this);
    m_area->setAutoFillBackground(true);
    QPalette black = m_area->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_area->setPalette(black);
    auto* layout = new QVBoxLayout(m_area);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(m_area);
    layout->addWidget(m_stack);

    // The placeholder is page 0 and the picture page 1; refresh picks pages by these indexes.
    auto* placeholder = new QWidget(m_stack);
    auto* stack = new QVBoxLayout(placeholder);
    stack->setContentsMargins(28, 0, 28, 0);
    stack->setSpacing(8);
    stack->addStretch(1);
    auto* symbol = SymbolIcon::tintedLabel(QStringLiteral("film.slash"), 34, QColor(255, 255, 255, 128), placeholder);
    symbol->setAlignment(Qt::AlignCenter);
    stack->addWidget(symbol);
    m_placeholderText = new QLabel(placeholder);
    m_placeholderText->setTextFormat(Qt::PlainText);
    m_placeholderText->setWordWrap(true);
    m_placeholderText->setAlignment(Qt::AlignCenter);
    m_placeholderText->setStyleSheet(QStringLiteral("color: rgba(255,255,255,204);"));
    stack->addWidget(m_placeholderText);
    stack->addStretch(1);
    m_stack->addWidget(placeholder);
    m_picture = new PlayerPictureView(m_playback->player(), m_stack);
    m_stack->addWidget(m_picture);

    // A child of the area rather than of the stack, so it floats over either page and
    // placeOverlays positions it.
    m_failure = new QWidget(m_area);
    m_failure->setAttribute(Qt::WA_StyledBackground);
    m_failure->setStyleSheet(QStringLiteral("background: rgba(0,0,0,178); border-radius: 10px;"));
    auto* box = new QVBoxLayout(m_failure);
    box->setContentsMargins(16, 16, 16, 16);
    box->setSpacing(6);
    auto* warning = SymbolIcon::tintedLabel(QStringLiteral("exclamationmark.triangle.fill"), 22, kOrange, m_failure);
    warning->setAlignment(Qt::AlignCenter);
    box->addWidget(warning);
    m_failureText = new QLabel(m_failure);
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignCenter);
    m_failureText->setStyleSheet(QStringLiteral("color: white; background: transparent; padding: 0 24px;"));
    box->addWidget(m_failureText);

    // Drawn by the picture from its rendering: a label over the picture would be
    // repainted with every picture.
    m_badge = new QLabel(m_area);
    m_badge->setTextFormat(Qt::PlainText);
    m_badge->setStyleSheet(
        QStringLiteral("color: white; background: rgba(0,0,0,140); border-radius: 9px; padding: 4px 8px;"));
    m_badge->hide();
    return m_area;
}

QWidget* EventVideoPane::makeNoticeBar()
{
    m_noticeBar = new QWidget(this);
    m_noticeBar->setAttribute(Qt::WA_StyledBackground);
    m_noticeBar->setStyleSheet(QStringLiteral("background: rgba(255,149,0,26);"));
    auto* row = new QHBoxLayout(m_noticeBar);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(SymbolIcon::tintedLabel(QStringLiteral("info.circle"), 14, kOrange, m_noticeBar));
    m_noticeText = new QLabel(m_noticeBar);
    m_noticeText->setTextFormat(Qt::PlainText);
    m_noticeText->setWordWrap(true);
    m_noticeText->setStyleSheet(QStringLiteral("background: transparent;"));
    row->addWidget(m_noticeText, 1);
    row->addSpacing(4);
    m_noticeClose = SymbolIcon::toolButton(QStringLiteral("xmark"), QStringLiteral("知道了"), m_noticeBar);
    m_noticeClose->setIconSize(QSize(10, 10));
    m_noticeClose->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_noticeClose);
    // The button hides nothing itself; the bar goes away only when setNotice clears the notice and
    // refresh runs.
    connect(m_noticeClose, &QToolButton::clicked, this, [this] {
        if (onNoticeClosed)
            onNoticeClosed();
    });
    return m_noticeBar;
}

QWidget* EventVideoPane::makeTransport()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);
    m_back = symbolButton(bar, QStringLiteral("gobackward.10"), QStringLiteral("后退 10 秒（←）"), Qt::Key_Left);
    m_play = symbolButton(bar, QStringLiteral("play.circle.fill"), QStringLiteral("播放（空格）"), Qt::Key_Space);
    m_play->setIconSize(QSize(28, 28));
    m_forward = symbolButton(bar, QStringLiteral("goforward.10"), QStringLiteral("前进 10 秒（→）"), Qt::Key_Right);
    row->addWidget(m_back);
    row->addWidget(m_play);
    row->addWidget(m_forward);
    row->addStretch(1);
    m_time = new QLabel(bar);
    m_time->setTextFormat(Qt::PlainText);
    m_time->setStyleSheet(QStringLiteral("color: palette(mid);"));
    // Room for the usual times, so the bar does not relayout as the digits change.
    m_time->setMinimumWidth(m_time->fontMetrics().horizontalAdvance(QStringLiteral("00:00 / 00:00")));
    row->addWidget(m_time);
    m_rate = new QToolButton(bar);
    m_rate->setAutoRaise(true);
    // InstantPopup opens the rate menu on a plain click.
    m_rate->setPopupMode(QToolButton::InstantPopup);
    m_rate->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_rate->setIcon(SymbolIcon::icon(QStringLiteral("speedometer")));
    m_rate->setToolTip(QStringLiteral("播放速度（慢放 / 快放）"));
    m_rate->setFocusPolicy(Qt::NoFocus);
    auto* menu = new QMenu(m_rate);
    for (float rate : rates())
        menu->addAction(rateText(rate), this, [this, rate] { m_playback->setRate(rate); });
    m_rate->setMenu(menu);
    row->addWidget(m_rate);

    // No clamping here: at 4 s, going back asks seek for -6.
    connect(m_back, &QToolButton::clicked, this, [this] { m_playback->seek(m_playback->position() - 10); });
    connect(m_forward, &QToolButton::clicked, this, [this] { m_playback->seek(m_playback->position() + 10); });
    connect(m_play, &QToolButton::clicked, m_playback, &PlaybackViewModel::toggle);
    return bar;
}

void EventVideoPane::wireScrubber()
{
    m_scrub->onBegan = [this] {
        // The playing state at the start of a drag decides whether onEnded resumes play.
        m_wasPlayingBeforeScrub = m_playback->isPlaying();
        m_playback->setScrubbing(true);
    };
    // f is a fraction of the duration: 0.25 of a 600 s clip seeks to 150 s.
    m_scrub->onChanged = [this](double f) { m_playback->seek(f * m_playback->duration()); };
    m_scrub->onEnded = [this](double f) {
        // Scrubbing ends first, then the final seek to f, then play resumes only if it was playing
        // when the drag began.
        m_playback->setScrubbing(false);
        m_playback->seek(f * m_playback->duration());
        if (m_wasPlayingBeforeScrub)
            m_playback->play();
    };
    m_scrub->label = [this](double f) { return PlaybackViewModel::timeText(f * m_playback->duration()); };
}

void EventVideoPane::setNotice(const std::optional<QString>& notice)
{
    m_notice = notice;
    refresh();
}

bool EventVideoPane::showsPicture() const
{
    return m_stack->currentWidget() == m_picture;
}

void EventVideoPane::refresh()
{
    const auto& current = m_playback->current();
    const bool loaded = current.has_value();
    m_stack->setCurrentIndex(loaded ? 1 : 0);
    // The placeholder shows the notice when there is one, otherwise the locating text.
    m_placeholderText->setText(m_notice.value_or(QStringLiteral("正在定位录像…")));
    const auto& error = m_playback->errorText();
    m_failure->setVisible(error.has_value());
    m_failureText->setText(error.value_or(QString()));
    // No clip loaded means an empty caption.
    m_picture->setCaptionText(*m_badge, loaded ? current->captionText() : QString(), QPoint(10, 10));
    // The bar shows only with a loaded clip; without one the notice is already the placeholder's
    // text, so it is never shown twice.
    const bool bar = m_notice.has_value() && loaded;
    m_noticeDivider->setVisible(bar);
    m_noticeBar->setVisible(bar);
    m_noticeText->setText(m_notice.value_or(QString()));

    for (QToolButton* b : {m_back, m_play, m_forward})
        b->setEnabled(loaded);
    const bool playing = m_playback->isPlaying();
    const QString playSymbol = playing ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
    m_play->setIcon(SymbolIcon::icon(playSymbol));
    m_play->setProperty("symbol", playSymbol);
    m_play->setToolTip(playing ? QStringLiteral("暂停（空格）") : QStringLiteral("播放（空格）"));
    m_rate->setText(rateText(m_playback->rate()));
    // The scrub callbacks multiply by the duration, so with a duration of 0 every drag would seek
    // to 0; the bar stays off until a positive duration is known.
    m_scrub->setEnabled(loaded && m_playback->duration() > 0);
    refreshTime();
    placeOverlays();
}

void EventVideoPane::refreshTime()
{
    m_time->setText(PlaybackViewModel::timeText(m_playback->position()) + QStringLiteral(" / ") +
                    m_playback->durationText());
    m_scrub->setProgress(m_playback->progress());
}

void EventVideoPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void EventVideoPane::placeOverlays()
{
    // The box takes its size hint capped at the area less 40 by 20; in a 600×400 area a 700×120
    // hint becomes 560×120, placed at (20, 140).
    const QSize box = m_failure->sizeHint().boundedTo(QSize(m_area->width() - 40, m_area->height() - 20));
    m_failure->setGeometry(
        QRect(QPoint((m_area->width() - box.width()) / 2, (m_area->height() - box.height()) / 2), box));
    // Raised so it stays above the stacked placeholder and picture.
    m_failure->raise();
}
