/*
 * Shows the model's current report as a card: a headline, a row of chips about the report, a
 * regenerate button with the day's regeneration count, and a body holding the report's error, four
 * brief sections in a two-column grid, or a plain note. The constructor builds the fixed frame
 * once. Callers drive the card through refresh(), which runs showReport() only when the model's
 * report version differs from m_shownVersion. The button, its tooltip and the count chip are
 * updated on every refresh() call.
 */
#include "UI/Analysis/BriefCard.h"

#include "UI/Analysis/AnalysisModel.h"
#include "UI/Analysis/AnalysisPieces.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Media/EventPanels.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace AnalysisPieces;

BriefCard::BriefCard(AnalysisModel& model, QWidget* parent)
    : QFrame(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("briefCard"));
    // The "#briefCard" selector matches only this object name, so child widgets do not pick up the
    // tinted, rounded background.
    setStyleSheet(QStringLiteral("#briefCard { background: rgba(110,110,115,0.07); border-radius: 8px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    // Starts empty; showReport() fills it with the report's headline.
    m_headline = text({}, 15, this, {}, true);
    m_headline->setObjectName(QStringLiteral("headline"));
    m_headline->setWordWrap(true);
    column->addWidget(m_headline);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // Nested inside the chip row so each rebuild can empty just the report chips while the
    // stretch, button and count chip stay in place.
    m_reportChips = new QHBoxLayout;
    m_reportChips->setSpacing(8);
    chips->addLayout(m_reportChips);
    chips->addStretch();
    m_regenerate = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")), {}, this);
    m_regenerate->setObjectName(QStringLiteral("regenerate"));
    // refresh() disables the button while the model is busy or no tries remain, so clicks reach
    // this only when a regeneration is allowed.
    connect(m_regenerate, &QPushButton::clicked, this, [this] { m_model.loadReport(true); });
    chips->addWidget(m_regenerate);
    // Its text, tint and visibility are all set in refresh().
    m_regenCount = new MetaChip({}, secondary(), this);
    m_regenCount->setObjectName(QStringLiteral("regenCount"));
    chips->addWidget(m_regenCount);
    column->addLayout(chips);

    // A separate layout so showReport() can empty and refill the body without touching the
    // headline or the chip row.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_body);
}

void BriefCard::refresh()
{
    // showReport() dereferences the report, so this guard is required. m_shownVersion is left as
    // it is, so the first real report is still shown on a later call.
    if (!m_model.report() || m_model.report()->timelineOnly)
        return;
    // m_shownVersion starts at 0. If the model reports version 3, the parts are rebuilt once;
    // later calls at version 3 only update the button and count.
    if (m_shownVersion != m_model.reportVersion()) {
        m_shownVersion = m_model.reportVersion();
        showReport();
    }
    const int remaining = m_model.regenRemaining();
    m_regenerate->setText(remaining > 0 ? QStringLiteral("重新生成") : QStringLiteral("已达上限"));
    // For example, with 2 tries left and no load running the button is enabled; with 0 left it
    // stays disabled even when idle.
    const bool enabled = !m_model.reportBusy() && remaining > 0;
    // A disabled focus holder hands the focus on down the tab, and the scroll area would
    // follow it there: the card keeps the focus meanwhile and gives it back.
    if (!enabled && m_regenerate->hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_regenerate->setEnabled(enabled);
    if (enabled && hasFocus())
        m_regenerate->setFocus(Qt::OtherFocusReason);
    m_regenerate->setToolTip(remaining > 0
                                 ? QStringLiteral("绕过缓存重算一次（会再花一次大模型的钱，今日剩余 %1 次）").arg(remaining)
                                 : QStringLiteral("今日已用满 %1 次，明天归零").arg(AnalysisModel::kRegenerateCap));
    // Hidden until the first regeneration of the day. The text is still written so it is current
    // once the chip shows.
    m_regenCount->setVisible(m_model.regenCountToday() >= 1);
    m_regenCount->setText(QStringLiteral("今日重算 %1/%2").arg(m_model.regenCountToday()).arg(AnalysisModel::kRegenerateCap));
    // Turns red once the day's cap is used up, matching the button's cap-reached label.
    m_regenCount->setTint(remaining > 0 ? secondary() : red());
}

void BriefCard::showReport()
{
    // Valid only after refresh() has checked that a report exists.
    const AIReport& report = *m_model.report();
    m_headline->setText(report.headline);

    // Emptied first because every rebuild adds a fresh set of chips to the same layout.
    clear(m_reportChips);
    // Prefers the human date label and falls back to the raw date when the label is empty.
    const QString scope = report.scope.dateLabel.isEmpty() ? report.scope.date : report.scope.dateLabel;
    m_reportChips->addWidget(
        new MetaChip(QStringLiteral("%1 · %2 条事件").arg(scope, QString::number(report.scope.eventCount)), secondary(), this));
    if (!report.scope.cameraNames.isEmpty())
        m_reportChips->addWidget(new MetaChip(report.scope.cameraNames.join(QStringLiteral("、")), secondary(), this));
    // A freshly generated report gets the accent tint so it stands apart from a cached one.
    m_reportChips->addWidget(new MetaChip(report.cached ? QStringLiteral("缓存") : QStringLiteral("新生成"),
                                          report.cached ? secondary() : accent(), this));
    if (!report.model.isEmpty())
        m_reportChips->addWidget(new MetaChip(report.model, secondary(), this));
    // Shown only when the report used at least one reasoning token.
    if (report.usage.reasoningTokens >= 1)
        m_reportChips->addWidget(new MetaChip(QStringLiteral("思维链 %1").arg(report.usage.reasoningTokens), orange(), this));
    // Four decimals keep small costs visible, e.g. 0.0123 shows as ¥0.0123. The chip is skipped
    // when the cost is zero or negative.
    if (report.cost.estimatedYuan > 0)
        m_reportChips->addWidget(new MetaChip(QString::asprintf("¥%.4f", report.cost.estimatedYuan), secondary(), this));
    if (!report.generatedAt.isEmpty())
        m_reportChips->addWidget(new MetaChip(report.generatedAt, secondary(), this));

    clear(m_body);
    // An error takes the body even if the report also carries a brief. With neither an error nor a
    // brief, the plain note is shown instead.
    if (!report.error.isEmpty()) {
        m_body->addWidget(new ErrorBox(QStringLiteral("本次未能归纳"), report.error, this));
    } else if (!report.brief.isEmpty()) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        const QString none = QStringLiteral("本次范围内没有");
        // Each entry's items refers into the model's report, which stays alive while this function
        // builds the sections.
        const struct {
            const char16_t* title;
            const char* symbol;
            const QStringList& items;
            QColor tint;
        } sections[] = {
            {u"人员", "person.2", report.brief.people, accent()},
            {u"活动", "figure.walk", report.brief.activity, QColor(0x34, 0xc7, 0x59)},
            {u"异常", "exclamationmark.triangle", report.brief.anomaly, orange()},
            {u"规律", "chart.line.uptrend.xyaxis", report.brief.pattern, QColor(0xaf, 0x52, 0xde)},
        };
        // cell / 2 gives the row and cell % 2 the column, so the four sections land at (0,0),
        // (0,1), (1,0) and (1,1).
        int cell = 0;
        for (const auto& s : sections) {
            // Top-aligned: a short section keeps its own height beside a long one.
            grid->addWidget(new BriefSection(QString::fromUtf16(s.title), QString::fromLatin1(s.symbol), s.items, none,
                                             s.tint, this),
                            cell / 2, cell % 2, Qt::AlignTop);
            ++cell;
        }
        // Equal stretch makes the two columns share the width evenly, whatever the sections hold.
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        m_body->addLayout(grid);
    } else {
        m_body->addWidget(text(QStringLiteral("本次范围内没有可归纳的事件"), 12, this, secondary()));
    }
}
