/*
 * Builds the row of playback controls, connects each to the controller or view model, and mirrors
 * their state back through refresh. Clip navigation, automatic continuation, reveal and trash go
 * through the controller, while seeking, play/pause and speed go straight to the view model.
 * refresh enables the clip buttons only with a current clip, swaps the play symbol and tooltip,
 * and sets the speed text; refreshTime updates just the time read-out and is the part called on
 * every position report.
 */
#include "UI/Playback/TransportBar.h"

#include "Playback/PlaybackViewModel.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Playback/PlaybackController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace {

// One decimal then ×: 1.5 gives "1.5×", 8 gives "8.0×".
QString rateText(float rate)
{
    return QString::asprintf("%.1f×", double(rate));
}

}  // namespace

// The order here is the speed menu's order, slowest first.
QList<float> TransportBar::rates()
{
    return {0.5f, 1.0f, 1.5f, 2.0f, 4.0f, 8.0f};
}

TransportBar::TransportBar(PlaybackController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(14);
    m_previous = SymbolIcon::toolButton(QStringLiteral("backward.end.fill"), QStringLiteral("上一段"), this);
    m_back = SymbolIcon::toolButton(QStringLiteral("gobackward.10"), QStringLiteral("后退 10 秒"), this);
    m_play = SymbolIcon::toolButton(QStringLiteral("play.circle.fill"), QStringLiteral("播放"), this);
    m_play->setIconSize(QSize(30, 30));
    m_forward = SymbolIcon::toolButton(QStringLiteral("goforward.10"), QStringLiteral("前进 10 秒"), this);
    m_next = SymbolIcon::toolButton(QStringLiteral("forward.end.fill"), QStringLiteral("下一段"), this);
    m_autoAdvance = new QCheckBox(QStringLiteral("自动续播"), this);
    m_autoAdvance->setIcon(SymbolIcon::icon(QStringLiteral("repeat")));
    m_autoAdvance->setChecked(controller->autoAdvance());
    m_readout = new QLabel(this);
    m_rate = new QToolButton(this);
    m_rate->setAutoRaise(true);
    // A click opens the speed menu directly; the button's text shows the current speed, set in
    // refresh.
    m_rate->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_rate);
    for (float rate : rates())
        menu->addAction(rateText(rate), this, [this, rate] { m_controller->playback()->setRate(rate); });
    m_rate->setMenu(menu);
    m_reveal = SymbolIcon::toolButton(QStringLiteral("folder"), QStringLiteral("在文件管理器中显示"), this);
    m_trash = SymbolIcon::toolButton(QStringLiteral("trash"), QStringLiteral("把当前片段移入废纸篓"), this);

    // Navigation and continuation on the left, a stretch, then read-out, speed, reveal and trash
    // on the right.
    for (QWidget* w : {static_cast<QWidget*>(m_previous), static_cast<QWidget*>(m_back),
                       static_cast<QWidget*>(m_play), static_cast<QWidget*>(m_forward),
                       static_cast<QWidget*>(m_next), static_cast<QWidget*>(m_autoAdvance)})
        row->addWidget(w);
    row->addStretch(1);
    for (QWidget* w : {static_cast<QWidget*>(m_readout), static_cast<QWidget*>(m_rate),
                       static_cast<QWidget*>(m_reveal), static_cast<QWidget*>(m_trash)})
        row->addWidget(w);

    PlaybackViewModel* playback = controller->playback();
    connect(m_previous, &QToolButton::clicked, controller, &PlaybackController::playPrev);
    connect(m_next, &QToolButton::clicked, controller, &PlaybackController::playNext);
    // The bar passes position minus or plus 10 seconds to seek unchanged: at 4 s, back asks for
    // −6.
    connect(m_back, &QToolButton::clicked, playback, [playback] { playback->seek(playback->position() - 10); });
    connect(m_forward, &QToolButton::clicked, playback, [playback] { playback->seek(playback->position() + 10); });
    connect(m_play, &QToolButton::clicked, playback, &PlaybackViewModel::toggle);
    connect(m_autoAdvance, &QCheckBox::toggled, controller, &PlaybackController::setAutoAdvance);
    // Reveal and trash act on the clip current at the moment of the click, and do nothing without
    // one.
    connect(m_reveal, &QToolButton::clicked, this, [controller, playback] {
        if (const auto& current = playback->current())
            controller->reveal(current->id);
    });
    connect(m_trash, &QToolButton::clicked, controller, [controller, playback] {
        if (const auto& current = playback->current())
            controller->requestTrash(*current);
    });
    refresh();
}

void TransportBar::refresh()
{
    const PlaybackViewModel* playback = m_controller->playback();
    const bool hasClip = playback->current().has_value();
    // Without a clip these seven buttons go grey, which also makes ←, → and space do nothing; the
    // continuation box and speed button stay usable.
    for (QToolButton* b : {m_previous, m_back, m_play, m_forward, m_next, m_reveal, m_trash})
        b->setEnabled(hasClip);
    const QString symbol = playback->isPlaying() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
    m_play->setIcon(SymbolIcon::icon(symbol));
    // Records which symbol is shown, so it can be read back from the button.
    m_play->setProperty("symbol", symbol);
    m_play->setToolTip(playback->isPlaying() ? QStringLiteral("暂停") : QStringLiteral("播放"));
    m_autoAdvance->setChecked(m_controller->autoAdvance());
    m_rate->setText(rateText(playback->rate()));
    refreshTime();
}

void TransportBar::refreshTime()
{
    const PlaybackViewModel* playback = m_controller->playback();
    // Reads "position / duration", both formatted by the view model.
    m_readout->setText(PlaybackViewModel::timeText(playback->position()) + QStringLiteral(" / ") +
                       playback->durationText());
}
