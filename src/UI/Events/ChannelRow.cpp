/*
 * Builds and updates one device's line in the channel status panel: a phase symbol and coloured
 * chip, the device name, counters, a fault detail, a menu of declared topics and a resubscribe
 * button. present() runs again on every state change and updates the existing widgets; it re-tints
 * the symbol and restyles the chip only when their look changes, and it rebuilds the topics menu
 * only when the list differs. ChannelElidedLabel keeps the full text and cuts it again on each
 * resize, so the name and the detail shrink with the row.
 */
#include "UI/Events/ChannelRow.h"

#include "UI/Common/SheetStyle.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Events/EventLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using EventLook::Style;
using State = EventMonitor::SubscriptionState;

// The detail may carry a camera's fault text; the tooltip shows it whole up to this.
constexpr qsizetype kDetailLimit = 300;

// One line at most: the text is cut with "…" to the room the row gives it.
class ChannelElidedLabel : public QLabel {
public:
    explicit ChannelElidedLabel(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        // The 20-pixel minimum lets the layout squeeze the label far below its text width, and the
        // fixed vertical policy keeps the row one line tall.
        setMinimumWidth(20);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QString fullText() const { return m_full; }
    void setFullText(const QString& text)
    {
        // Equal text returns early, so a repeated present() with the same name costs no relayout.
        if (text == m_full)
            return;
        m_full = text;
        setToolTip(m_full);
        // Not laid out yet: the whole text, cut once the row gives it its room.
        QLabel::setText(testAttribute(Qt::WA_Resized) ? fontMetrics().elidedText(m_full, Qt::ElideRight, width()) : m_full);
        updateGeometry();
    }
    // The hint asks for the whole text plus 2 pixels: the label shows everything when the row has
    // room and is cut only when it does not.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Each resize cuts the full text again to the new width, e.g. a name 400 pixels wide in a
        // 150-pixel label shows its start followed by "…".
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString m_full;
};

namespace {

QLabel* captionLabel(const char* name, Style style, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(EventLook::font(style, parent->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The text colour goes into the style sheet too: once a sheet is set, a later palette
// change would be undone by the sheet's repolish.
void paintChip(QLabel* label, const QColor& color)
{
    QColor fill = color;
    // The chip is the phase colour at 15% opacity behind text in the full colour; 0.15 of 255
    // gives an alpha of 38 in the rgba() below.
    fill.setAlphaF(0.15);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 7px;"
                                        " padding: 1px 5px; }")
                             .arg(color.name())
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alpha()));
}

// An empty text hides the label.
void showText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

}  // namespace

ChannelRow::ChannelRow(QWidget* parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_name(new ChannelElidedLabel(this))
    , m_phase(captionLabel("phaseChip", Style::Caption2, EventLook::secondary(), this))
    , m_received(captionLabel("received", Style::Caption2, EventLook::secondary(), this))
    , m_reconnects(captionLabel("reconnects", Style::Caption2, SheetStyle::kOrange, this))
    , m_detail(new ChannelElidedLabel(this))
    , m_topicsButton(new QToolButton(this))
    , m_resubscribe(new QPushButton(QStringLiteral("重订阅"), this))
{
    setObjectName(QStringLiteral("channelRow"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    m_symbol->setObjectName(QStringLiteral("phaseSymbol"));
    m_symbol->setFixedWidth(14);
    m_symbol->setAlignment(Qt::AlignCenter);
    line->addWidget(m_symbol);

    m_name->setObjectName(QStringLiteral("deviceName"));
    m_name->setFont(EventLook::font(Style::Caption, font()));
    line->addWidget(m_name);
    line->addWidget(m_phase);
    line->addWidget(m_received);
    line->addWidget(m_reconnects);

    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setFont(EventLook::font(Style::Caption2, font()));
    QPalette dim = m_detail->palette();
    dim.setColor(QPalette::WindowText, EventLook::secondary());
    m_detail->setPalette(dim);
    line->addWidget(m_detail, 1);
    line->addStretch(1);

    m_topicsButton->setObjectName(QStringLiteral("topicsMenu"));
    m_topicsButton->setAutoRaise(true);
    m_topicsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_topicsButton->setIcon(SymbolIcon::icon(QStringLiteral("list.bullet")));
    m_topicsButton->setFont(EventLook::font(Style::Caption2, font()));
    m_topicsButton->setToolTip(QStringLiteral("查看设备声明的事件主题清单"));
    m_topicsButton->setPopupMode(QToolButton::InstantPopup);
    m_topicsButton->setMenu(new QMenu(m_topicsButton));
    m_topicsButton->hide();
    line->addWidget(m_topicsButton);

    m_resubscribe->setObjectName(QStringLiteral("resubscribe"));
    m_resubscribe->setFont(EventLook::font(Style::Caption, font()));
    connect(m_resubscribe, &QPushButton::clicked, this, [this] { emit resubscribeRequested(m_device); });
    line->addWidget(m_resubscribe);
}

void ChannelRow::present(const CameraDevice& device, const State& state, const QStringList& topics)
{
    m_device = device;
    setProperty("deviceID", device.id);
    const EventLook::PhaseLook look = EventLook::phaseLook(state.phase);
    // The symbol and colour are kept as properties so the pixmap is re-tinted only when one of
    // them changes, not on every state update.
    if (m_symbol->property("symbol").toString() != look.symbol || m_symbol->property("color").value<QColor>() != look.color) {
        m_symbol->setPixmap(SymbolIcon::tinted(look.symbol, 12, look.color));
        m_symbol->setProperty("symbol", look.symbol);
        m_symbol->setProperty("color", look.color);
    }
    m_name->setFullText(device.displayName());
    // Setting a style sheet repolishes the label, so the chip is restyled only when the phase
    // colour changes.
    if (m_phase->property("color").value<QColor>() != look.color) {
        paintChip(m_phase, look.color);
        m_phase->setProperty("color", look.color);
    }
    m_phase->setText(State::phaseLabel(state.phase));
    // Zero counters hide their labels; three messages received show "累计 3 条".
    showText(m_received, state.received >= 1 ? QStringLiteral("累计 %1 条").arg(state.received) : QString());
    showText(m_reconnects, state.reconnects >= 1 ? QStringLiteral("重连 %1 次").arg(state.reconnects) : QString());
    // The text is capped at kDetailLimit before the label elides it, so the tooltip holds at most
    // that many characters; visibility follows the uncut detail.
    m_detail->setFullText(state.detail.left(kDetailLimit));
    m_detail->setVisible(!state.detail.isEmpty());
    showTopics(topics);
}

void ChannelRow::showTopics(const QStringList& topics)
{
    // Visibility is set before the equality check, so it is right even on calls that change
    // nothing else.
    m_topicsButton->setVisible(!topics.isEmpty());
    if (topics == m_topics)
        return;  // an open menu stays open
    m_topics = topics;
    m_topicsButton->setText(QStringLiteral("%1 类").arg(topics.size()));
    QMenu* menu = m_topicsButton->menu();
    // The menu is rebuilt from scratch: a disabled heading, a separator and one action per topic;
    // the button counts the topics, e.g. five read "5 类".
    menu->clear();
    menu->addAction(QStringLiteral("设备声明支持以下事件类型"))->setEnabled(false);
    menu->addSeparator();
    for (const QString& topic : topics) {
        // "&" would otherwise mark a shortcut: the topic is shown as the camera sent it.
        QString text = topic;
        menu->addAction(text.replace(u'&', QStringLiteral("&&")));
    }
}
