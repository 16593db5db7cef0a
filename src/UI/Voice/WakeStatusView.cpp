#include "UI/Voice/WakeStatusView.h"

#include "HotKey/HotKeyCenter.h"
#include "Voice/WakeWordDetector.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMaxWidth = 360;

QColor toneColor(WakeStatusView::Tone tone, const QPalette& palette)
{
    switch (tone) {
    case WakeStatusView::Tone::Primary:
        return palette.color(QPalette::WindowText);
    case WakeStatusView::Tone::Secondary:
        return palette.color(QPalette::PlaceholderText);
    case WakeStatusView::Tone::Orange:
        return QColor(255, 149, 0);
    case WakeStatusView::Tone::Green:
        return QColor(52, 168, 83);
    }
    return palette.color(QPalette::WindowText);
}

}  // namespace

WakeStatusView::WakeStatusView(WakeWordDetector& wake, QWidget* parent)
    : QWidget(parent)
    , m_wake(wake)
    , m_first(new QLabel(this))
    , m_second(new QLabel(this))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(6, 0, 6, 0);
    stack->setSpacing(2);
    for (QLabel* label : {m_first, m_second}) {
        // The view cuts the texts to its own width, so the labels ask for none.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // In the toolbar a label would draw with the button text colour and ignore the tone.
        label->setForegroundRole(QPalette::WindowText);
        label->setTextFormat(Qt::PlainText);  // recognized speech and replies are outside text
        stack->addWidget(label);
    }
    setMaximumWidth(kMaxWidth);
    connect(&m_wake, &WakeWordDetector::changed, this, &WakeStatusView::refresh);
    refresh();
}

WakeStatusView::Line WakeStatusView::firstLine(bool listening, const QString& lastTranscript, bool hotKeyReady)
{
    if (!lastTranscript.isEmpty())
        return {QStringLiteral("识别：") + lastTranscript, listening ? Tone::Primary : Tone::Secondary, false, true};
    if (listening)
        return {QStringLiteral("正在听…请说指令"), Tone::Orange, true, false};
    if (hotKeyReady)
        return {QStringLiteral("按 ") + QString::fromUtf16(HotKeyCenter::kKeyText) + QStringLiteral(" 唤起语音"), Tone::Secondary,
                false, false};
    return {QStringLiteral("点麦克风唤起语音"), Tone::Secondary, false, false};
}

WakeStatusView::Line WakeStatusView::secondLine(bool listening, const QString& replyText)
{
    if (listening)
        return {QStringLiteral("说完停顿一下，静音 6 秒自动关闭"), Tone::Orange, false, true};
    if (!replyText.isEmpty())
        return {QStringLiteral("回复：") + replyText, Tone::Green, false, true};
    return {QStringLiteral("待机中 · 麦克风未开启"), Tone::Secondary, false, false};
}

void WakeStatusView::refresh()
{
    m_firstLine = firstLine(m_wake.isListening(), m_wake.lastTranscript(), m_wake.hotKeyReady());
    m_secondLine = secondLine(m_wake.isListening(), m_wake.replyText());
    applyLine(m_first, m_firstLine, 12);
    applyLine(m_second, m_secondLine, 11);
}

void WakeStatusView::applyLine(QLabel* label, const Line& line, int pointSize)
{
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setWeight(line.medium ? QFont::Medium : QFont::Normal);
    label->setFont(font);
    // The view's own colours, never the label's: a label still holds the previous line's tone.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toneColor(line.tone, this->palette()));
    label->setPalette(palette);
    const int room = std::max(0, std::min(kMaxWidth, width()) - 12);
    // The full text stays available as the label's tool tip when it is cut.
    label->setText(line.oneLine ? QFontMetrics(font).elidedText(line.text, Qt::ElideRight, room) : line.text);
}

QSize WakeStatusView::sizeHint() const
{
    // Always the full width the lines may take, so a longer text never waits for the
    // toolbar to lay itself out again.
    return QSize(kMaxWidth, QWidget::sizeHint().height());
}

void WakeStatusView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLine(m_first, m_firstLine, 12);
    applyLine(m_second, m_secondLine, 11);
}
