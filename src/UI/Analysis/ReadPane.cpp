/*
 * Lays out the analysis read view in one scrolling column: the refresh bar, the brief error box, a
 * busy row, a timeline-only notice, the brief card, a divider and the event timeline. It keeps no
 * report state of its own. refresh() runs on the model's changed signal and sets each part's
 * visibility and text from the model's report, error and busy flags. refreshTimeline() runs on
 * timelineChanged and hands the report's events to EventRows. Clicking a row passes the whole
 * event list and the row's index to the model's openEvent().
 */
#include "UI/Analysis/ReadPane.h"

#include "UI/Analysis/AnalysisModel.h"
#include "UI/Analysis/AnalysisPieces.h"
#include "UI/Analysis/BriefCard.h"
#include "UI/Analysis/EventRows.h"
#include "UI/Analysis/RefreshBar.h"
#include "UI/Common/Divider.h"
#include "UI/Media/EventPanels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace AnalysisPieces;

ReadPane::ReadPane(AnalysisModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    // scrollColumn() fills column, which every later part is added to.
    QScrollArea* scroll = scrollColumn(this, 14, column);
    outer->addWidget(scroll);
    QWidget* content = scroll->widget();

    m_bar = new RefreshBar(m_model, content);
    column->addWidget(m_bar);
    m_briefError = new ErrorBox(QStringLiteral("简报取不到"), {}, content);
    column->addWidget(m_briefError);
    m_busy = busyRow(QStringLiteral("正在归纳（首次约 10~20 秒，之后命中缓存秒回）"), content);
    column->addWidget(m_busy);
    m_timelineOnly = new ErrorBox(QStringLiteral("简报暂不可用（时间轴照常）"), {}, content);
    column->addWidget(m_timelineOnly);
    m_card = new BriefCard(m_model, content);
    column->addWidget(m_card);
    m_divider = horizontalDivider(content);
    column->addWidget(m_divider);

    m_timeline = new QWidget(content);
    auto* timeline = new QVBoxLayout(m_timeline);
    timeline->setContentsMargins(0, 0, 0, 0);
    timeline->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(text(QStringLiteral("事件时间轴"), 13, m_timeline, {}, true));
    m_timelineCount = text({}, 11, m_timeline, secondary());
    m_timelineCount->setObjectName(QStringLiteral("timelineCount"));
    header->addWidget(m_timelineCount);
    header->addStretch();
    timeline->addLayout(header);
    m_timelineEmpty = text(QStringLiteral("该范围内没有事件记录"), 12, m_timeline, secondary());
    timeline->addWidget(m_timelineEmpty);
    // Captures the model's gateway by reference and maps each snapshot path through its
    // frameURL().
    m_rows = new EventRows([&gateway = m_model.gateway()](const QString& path) { return gateway.frameURL(path); },
                           m_timeline);
    m_rows->setObjectName(QStringLiteral("timelineRows"));
    timeline->addWidget(m_rows);
    column->addWidget(m_timeline);
    column->addStretch();

    connect(m_rows, &EventRows::eventActivated, this,
            [this](int index) { m_model.openEvent(m_rows->events(), index); });
    connect(&m_model, &AnalysisModel::changed, this, &ReadPane::refresh);
    connect(&m_model, &AnalysisModel::timelineChanged, this, &ReadPane::refreshTimeline);
    // Both run once so the view matches the model before any signal arrives.
    refresh();
    refreshTimeline();
}

void ReadPane::refreshTimeline()
{
    // With no report, the list is empty: the count shows 0 and the empty note appears.
    const QList<AIEvent> events = m_model.report() ? m_model.report()->events : QList<AIEvent>{};
    m_timelineCount->setText(QStringLiteral("（%1 条，按时间倒序；点一条弹出「录像 + 文字」详情）").arg(events.size()));
    m_timelineEmpty->setVisible(events.isEmpty());
    m_rows->setEvents(events);
}

void ReadPane::refresh()
{
    m_bar->refresh();
    const std::optional<QString>& error = m_model.reportError();
    m_briefError->messageLabel()->setText(error.value_or(QString()));
    // The error box shows only while the model holds a report error.
    m_briefError->setVisible(error.has_value());
    m_busy->setVisible(m_model.reportBusy());
    const std::optional<AIReport>& report = m_model.report();
    const bool timelineOnly = report && report->timelineOnly;
    m_timelineOnly->setVisible(timelineOnly);
    // The notice shows the model's error when there is one, else a fallback, and adds that the
    // event list below is unaffected.
    if (timelineOnly)
        m_timelineOnly->messageLabel()->setText(error.value_or(QStringLiteral("简报生成失败")) +
                                                QStringLiteral(" —— 下面的事件列表来自数据库，不受影响。"));
    // The card shows only for a full report; a timeline-only report hides it.
    m_card->setVisible(report && !timelineOnly);
    // Called even while hidden; the card's own guard returns early without a full report.
    m_card->refresh();
    // The divider and timeline show for any report, including a timeline-only one.
    m_divider->setVisible(report.has_value());
    m_timeline->setVisible(report.has_value());
}
