/*
 * Picks and shows the single status box drawn over a live picture. chooseStreamOverlay reduces the
 * player's flags and any failure reason to a StreamOverlayState, and setState applies that state.
 * setState refreshes every label, shows only the box that matches the kind, and hides the whole
 * widget for None. The constructor builds all three boxes once, styled for either the tile or the
 * single view.
 */
#include "UI/Live/StreamOverlay.h"

#include "UI/Common/BusySpinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Seconds of waiting for the first frame before the slow-start hint appears: at 11 there is no
// hint, at 12 there is one.
constexpr int kSlowStartSeconds = 12;

// Plain text format means a failure reason, which may contain a masked address, is shown literally
// and never read as rich text.
QLabel* makeLabel(const QString& style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

}  // namespace

StreamOverlayState chooseStreamOverlay(const std::optional<QString>& failureReason, bool connecting, bool playing,
                                       bool hasFirstFrame, int waitingSeconds)
{
    // Priority order matters: a failure wins even while the player reports connecting or playing.
    // For example, a reason with connecting set gives Failure with that reason and 0 seconds.
    if (failureReason)
        return {StreamOverlayState::Kind::Failure, *failureReason, 0};
    if (connecting)
        return {StreamOverlayState::Kind::Connecting, {}, 0};
    // Only a playing stream that has no first frame yet is waiting; the seconds travel with the
    // state so setState can redraw the counter and the hint. Playing with a frame falls through to
    // None.
    if (playing && !hasFirstFrame)
        return {StreamOverlayState::Kind::Waiting, {}, waitingSeconds};
    return {};
}

QString waitingText(int seconds)
{
    return QStringLiteral("已连接，等待首帧…%1s").arg(seconds);
}

std::optional<QString> slowStartHint(LiveScreen screen, int seconds)
{
    if (seconds < kSlowStartSeconds)
        return std::nullopt;
    if (screen == LiveScreen::Tile)
        return QStringLiteral("该设备启动较慢，请稍候");
    return QStringLiteral("该设备启动较慢，请稍候；若长时间无画面可点「编辑设备」核对取流地址");
}

StreamOverlay::StreamOverlay(LiveScreen screen, std::function<void()> onRetry, std::function<void()> onEdit,
                             QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    // Every size, spacing and style below depends on this flag, so one overlay serves both a small
    // grid cell and the large single picture.
    const bool tile = screen == LiveScreen::Tile;
    auto* centre = new QVBoxLayout(this);
    centre->setContentsMargins(8, 8, 8, 8);
    centre->setAlignment(Qt::AlignCenter);

    m_failureBox = new QWidget(this);
    m_failureBox->setObjectName(QStringLiteral("failureBox"));
    m_failureBox->setAttribute(Qt::WA_StyledBackground);
    m_failureBox->setStyleSheet(tile ? QStringLiteral("#failureBox { background: rgba(0,0,0,184); border-radius: 8px; }")
                                     : QString());
    auto* failure = new QVBoxLayout(m_failureBox);
    failure->setContentsMargins(10, 10, 10, 10);
    failure->setSpacing(tile ? 8 : 10);
    auto* mark = makeLabel(QStringLiteral("color: orange; font-size: %1px;").arg(tile ? 18 : 34), m_failureBox);
    mark->setText(QStringLiteral("⚠"));
    failure->addWidget(mark);
    m_failureLabel = makeLabel(tile ? QStringLiteral("color: rgba(255,255,255,230); font-size: 11px;")
                                    : QStringLiteral("color: rgba(235,235,245,153);"),
                               m_failureBox);
    if (tile) {
        // In a tile the reason is capped at four text lines plus 2 px, so a long reason cannot
        // push the buttons out of a small cell. The single view caps only the width.
        m_failureLabel->setMaximumHeight(m_failureLabel->fontMetrics().lineSpacing() * 4 + 2);
    } else {
        m_failureLabel->setMaximumWidth(420);
    }
    failure->addWidget(m_failureLabel);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(tile ? 6 : 8);
    buttons->addStretch();
    m_retry = new QPushButton(QStringLiteral("重试"), m_failureBox);
    connect(m_retry, &QPushButton::clicked, this, [onRetry] { onRetry(); });
    buttons->addWidget(m_retry);
    // Without an edit action no edit button is built, and editButton() stays null.
    if (onEdit) {
        m_edit = new QPushButton(tile ? QStringLiteral("编辑") : QStringLiteral("编辑设备"), m_failureBox);
        m_edit->setToolTip(QStringLiteral("补录账号密码或修正取流地址"));
        connect(m_edit, &QPushButton::clicked, this, [onEdit] { onEdit(); });
        buttons->addWidget(m_edit);
    }
    buttons->addStretch();
    failure->addLayout(buttons);
    centre->addWidget(m_failureBox, 0, Qt::AlignCenter);

    // This spinner stands alone for Connecting; the waiting box has a second spinner of its own.
    m_spinner = new BusySpinner(tile ? 16 : 32, this);
    centre->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_waitingBox = new QWidget(this);
    m_waitingBox->setObjectName(QStringLiteral("waitingBox"));
    m_waitingBox->setAttribute(Qt::WA_StyledBackground);
    m_waitingBox->setStyleSheet(QStringLiteral("#waitingBox { background: rgba(0,0,0,128); border-radius: %1px; }")
                                    .arg(tile ? 8 : 10));
    auto* waiting = new QVBoxLayout(m_waitingBox);
    const int margin = tile ? 10 : 14;
    waiting->setContentsMargins(margin, margin, margin, margin);
    waiting->setSpacing(tile ? 6 : 8);
    waiting->addWidget(new BusySpinner(tile ? 16 : 32, m_waitingBox), 0, Qt::AlignCenter);
    m_waitingLabel = makeLabel(QStringLiteral("color: rgba(255,255,255,217); font-size: %1px;").arg(tile ? 11 : 15),
                               m_waitingBox);
    waiting->addWidget(m_waitingLabel);
    m_hintLabel = makeLabel(QStringLiteral("color: rgba(255,255,255,153); font-size: %1px;").arg(tile ? 11 : 12),
                            m_waitingBox);
    waiting->addWidget(m_hintLabel);
    centre->addWidget(m_waitingBox, 0, Qt::AlignCenter);

    // Starts hidden, because the default state is None.
    setState({});
}

void StreamOverlay::setState(const StreamOverlayState& state)
{
    m_state = state;
    using Kind = StreamOverlayState::Kind;
    // Labels are refreshed whatever the kind; only visibility depends on it. The waiting label
    // therefore always holds a counter, for example the 0 s text in a Failure state.
    m_failureLabel->setText(state.failureReason);
    m_waitingLabel->setText(waitingText(state.waitingSeconds));
    const auto hint = slowStartHint(m_screen, state.waitingSeconds);
    m_hintLabel->setText(hint.value_or(QString()));
    // The hint is hidden, not just emptied, below the threshold so it takes no room in the waiting
    // box.
    m_hintLabel->setVisible(hint.has_value());
    m_failureBox->setVisible(state.kind == Kind::Failure);
    m_spinner->setVisible(state.kind == Kind::Connecting);
    m_waitingBox->setVisible(state.kind == Kind::Waiting);
    // With nothing to show the overlay is hidden, so the pictures under it repaint alone.
    setVisible(state.kind != Kind::None);
}

QString StreamOverlay::failureText() const
{
    // These getters return text only for the kind now shown, because a hidden label can still hold
    // text.
    return m_state.kind == StreamOverlayState::Kind::Failure ? m_failureLabel->text() : QString();
}

QString StreamOverlay::waitingLabelText() const
{
    return m_state.kind == StreamOverlayState::Kind::Waiting ? m_waitingLabel->text() : QString();
}

QString StreamOverlay::hintText() const
{
    return m_state.kind == StreamOverlayState::Kind::Waiting ? m_hintLabel->text() : QString();
}
