/*
 * Builds the placeholder that replaces the event list when no row passes the filters: a bell
 * symbol, a headline, a tinted guidance box of three numbered steps and a button that asks for the
 * channel status panel. The constructor only lays the widgets out. present() later picks the
 * headline text and decides whether the box and the button show. The button's click is forwarded
 * as showPanelRequested for the owner to act on.
 */
#include "UI/Events/EventEmptyState.h"

#include "UI/Common/SymbolIcon.h"
#include "UI/Events/EventLook.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using EventLook::Style;

// Makes a dimmed, smaller caption. Plain text format keeps any markup-like characters in the text
// from being read as rich text.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);  // short lines; wrapping inside the centred box miscounts their height
    label->setFont(EventLook::font(Style::Caption, parent->font()));
    QPalette dim = label->palette();
    dim.setColor(QPalette::WindowText, EventLook::secondary());
    label->setPalette(dim);
    return label;
}

// One guidance line: a size-12 tinted symbol beside a caption. Top alignment keeps the symbol
// level with the text's first line, and the caption's stretch of 1 gives it all the spare width.
QWidget* numbered(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(line);
    icon->setPixmap(SymbolIcon::tinted(symbol, 12, EventLook::secondary()));
    icon->setProperty("symbol", symbol);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(caption(text, line), 1);
    return line;
}

}  // namespace

EventEmptyState::EventEmptyState(QWidget* parent)
    : QWidget(parent)
    , m_headline(new QLabel(this))
    , m_guidance(new QFrame(this))
    , m_showPanel(new QPushButton(QStringLiteral("查看订阅通道状态"), this))
{
    setObjectName(QStringLiteral("eventEmptyState"));
    auto* outer = new QVBoxLayout(this);
    // Equal stretches above and below the column centre it vertically, however tall the view is.
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    column->setAlignment(Qt::AlignHCenter);

    auto* bell = new QLabel(this);
    bell->setPixmap(SymbolIcon::tinted(QStringLiteral("bell.slash"), 34, EventLook::secondary()));
    bell->setProperty("symbol", QStringLiteral("bell.slash"));
    column->addWidget(bell, 0, Qt::AlignHCenter);

    m_headline->setObjectName(QStringLiteral("emptyHeadline"));
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setFont(EventLook::font(Style::Headline, font()));
    column->addWidget(m_headline, 0, Qt::AlignHCenter);

    m_guidance->setObjectName(QStringLiteral("guidanceBox"));
    QColor fill = palette().color(QPalette::Mid);
    // 0.4 × 0.5 = 0.2, which alpha() later reports as 51 on the 0–255 scale that the style sheet's
    // rgba() receives.
    fill.setAlphaF(0.4 * 0.5);  // a quaternary fill at 40 %
    m_guidance->setStyleSheet(QStringLiteral("#guidanceBox { background: rgba(%1,%2,%3,%4); border-radius: 8px; }")
                                  .arg(fill.red())
                                  .arg(fill.green())
                                  .arg(fill.blue())
                                  .arg(fill.alpha()));
    auto* lines = new QVBoxLayout(m_guidance);
    lines->setContentsMargins(12, 12, 12, 12);
    lines->setSpacing(6);
    lines->addWidget(caption(QStringLiteral("事件由设备侧的规则引擎产生，需要在摄像头自己那边开启："), m_guidance));
    lines->addWidget(numbered(QStringLiteral("1.circle"),
                              QStringLiteral("在 TP-Link 客户端 / Web 里开启「移动侦测」或「智能事件」并保存"), m_guidance));
    lines->addWidget(numbered(QStringLiteral("2.circle"),
                              QStringLiteral("确保告警接收方式已开启（部分固件要求至少有一种推送方式）"), m_guidance));
    lines->addWidget(numbered(QStringLiteral("3.circle"), QStringLiteral("之后有人经过镜头，这里就会出现记录"),
                              m_guidance));
    column->addWidget(m_guidance, 0, Qt::AlignHCenter);

    m_showPanel->setObjectName(QStringLiteral("showPanel"));
    connect(m_showPanel, &QPushButton::clicked, this, &EventEmptyState::showPanelRequested);
    column->addWidget(m_showPanel, 0, Qt::AlignHCenter);

    outer->addLayout(column);
    outer->addStretch(1);
}

// When historyEmpty is true, the headline reads "暂无事件" and the guidance box shows. When it is
// false, events exist but the filters hide them, so the box goes. The button shows only while the
// panel is hidden.
void EventEmptyState::present(bool historyEmpty, bool panelShown)
{
    m_headline->setText(historyEmpty ? QStringLiteral("暂无事件") : QStringLiteral("当前过滤条件下没有事件"));
    m_guidance->setVisible(historyEmpty);
    m_showPanel->setVisible(!panelShown);
}
