#include "UI/Analysis/ReadPane.h"

#include "Analysis/AnalysisRefresh.h"
#include "UI/Analysis/AnalysisModel.h"
#include "UI/Analysis/AnalysisPieces.h"
#include "UI/Analysis/EventRows.h"
#include "UI/Common/BusySpinner.h"
#include "UI/Common/Divider.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Media/EventPanels.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace AnalysisPieces;

namespace {

QFrame* panel(QWidget* parent, const QString& name, const QString& fill, int radius)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: %3px; }").arg(name, fill).arg(radius));
    return frame;
}

QLabel* symbol(const QString& name, const QColor& tint, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcon::tinted(name, 12, tint));
    return label;
}

}  // namespace

ReadPane::ReadPane(AnalysisModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scrollColumn(this, 14, column);
    outer->addWidget(scroll);
    QWidget* content = scroll->widget();
    m_top = new QVBoxLayout;
    m_top->setSpacing(14);
    column->addLayout(m_top);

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
    m_rows = new EventRows([&gateway = m_model.gateway()](const QString& path) { return gateway.frameURL(path); },
                           m_timeline);
    m_rows->setObjectName(QStringLiteral("timelineRows"));
    timeline->addWidget(m_rows);
    column->addWidget(m_timeline);
    column->addStretch();

    connect(m_rows, &EventRows::eventActivated, this,
            [this](int index) { m_model.openEvent(m_rows->events(), index); });
    connect(&m_model, &AnalysisModel::changed, this, &ReadPane::rebuild);
    connect(&m_model, &AnalysisModel::timelineChanged, this, &ReadPane::rebuildTimeline);
    rebuild();
    rebuildTimeline();
}

void ReadPane::rebuildTimeline()
{
    const QList<AIEvent> events = m_model.report() ? m_model.report()->events : QList<AIEvent>{};
    m_timelineCount->setText(QStringLiteral("（%1 条，按时间倒序；点一条弹出「录像 + 文字」详情）").arg(events.size()));
    m_timelineEmpty->setVisible(events.isEmpty());
    m_rows->setEvents(events);
}

void ReadPane::rebuild()
{
    clear(m_top);
    m_top->addWidget(refreshBar());
    if (m_model.reportError())
        m_top->addWidget(new ErrorBox(QStringLiteral("简报取不到"), *m_model.reportError(), this));
    if (m_model.reportBusy())
        m_top->addLayout(busyRow(QStringLiteral("正在归纳（首次约 10~20 秒，之后命中缓存秒回）"), this));
    const bool hasReport = m_model.report().has_value();
    if (hasReport) {
        if (m_model.report()->timelineOnly)
            m_top->addWidget(new ErrorBox(QStringLiteral("简报暂不可用（时间轴照常）"),
                                          m_model.reportError().value_or(QStringLiteral("简报生成失败")) +
                                              QStringLiteral(" —— 下面的事件列表来自数据库，不受影响。"),
                                          this));
        else
            m_top->addWidget(briefCard());
        m_top->addWidget(horizontalDivider(this));
    }
    m_timeline->setVisible(hasReport);
}

QWidget* ReadPane::refreshBar()
{
    QFrame* bar = panel(this, QStringLiteral("refreshBar"), QStringLiteral("rgba(110,110,115,0.06)"), 6);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(9, 9, 9, 9);
    column->setSpacing(8);
    const QList<AIEvent> events = m_model.report() ? m_model.report()->events : QList<AIEvent>{};

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(symbol(QStringLiteral("arrow.triangle.2.circlepath"), secondary(), bar));
    QLabel* status = text(m_model.pollingActive()
                              ? QStringLiteral("时间轴自动更新 · 每 %1 秒").arg(AnalysisModel::kPollSeconds)
                              : QStringLiteral("历史日期（%1）不会再有新事件，自动更新已停用").arg(m_model.pickedDayKey()),
                          11, bar, secondary());
    status->setObjectName(QStringLiteral("pollStatus"));
    first->addWidget(status);
    if (m_model.pollBusy())
        first->addWidget(new BusySpinner(12, bar));
    if (m_model.lastCheckedAt())
        first->addWidget(new MetaChip(
            QStringLiteral("上次检查 ") + m_model.lastCheckedAt()->toLocalTime().toString(QStringLiteral("HH:mm:ss")),
            secondary(), bar));
    if (!events.isEmpty())
        first->addWidget(
            new MetaChip(QStringLiteral("最新事件 ") + AnalysisRefresh::newestText(events), secondary(), bar));
    first->addStretch();
    if (m_model.report() && m_model.report()->timelineOnly) {
        QWidget* retry = linkButton(QStringLiteral("重试简报"), QStringLiteral("arrow.clockwise.circle"), bar);
        retry->setObjectName(QStringLiteral("retryBrief"));
        retry->setToolTip(QStringLiteral("再试一次生成简报（会调一次大模型）"));
        retry->setEnabled(!m_model.reportBusy());
        connect(static_cast<QPushButton*>(retry), &QPushButton::clicked, this, [this] { m_model.loadReport(false); });
        first->addWidget(retry);
    }
    QWidget* refresh = linkButton(QStringLiteral("刷新时间轴"), QStringLiteral("arrow.clockwise"), bar);
    refresh->setObjectName(QStringLiteral("refreshTimeline"));
    refresh->setToolTip(QStringLiteral("只重取事件列表（查库，不花钱）。简报要花钱，所以不在这里。"));
    refresh->setEnabled(!m_model.pollBusy() && m_model.gateway().isLoggedIn());
    connect(static_cast<QPushButton*>(refresh), &QPushButton::clicked, this, [this] { m_model.tick(true); });
    first->addWidget(refresh);
    column->addLayout(first);

    if (m_model.pollError()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(symbol(QStringLiteral("exclamationmark.triangle.fill"), orange(), bar), 0, Qt::AlignTop);
        QLabel* line = text(QStringLiteral("自动更新失败：") + *m_model.pollError() +
                                QStringLiteral("（界面保留上一次取到的列表，不代表没有新事件）"),
                            11, bar, orange());
        line->setObjectName(QStringLiteral("pollError"));
        line->setWordWrap(true);
        row->addWidget(line, 1);
        column->addLayout(row);
    }

    const qint64 fresh = m_model.newCount();
    if (fresh >= 1) {
        QFrame* notice = panel(bar, QStringLiteral("newEvents"), QStringLiteral("rgba(255,149,0,0.12)"), 6);
        auto* row = new QHBoxLayout(notice);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
        row->addWidget(symbol(QStringLiteral("bell.badge"), orange(), notice), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        const QString generated = m_model.report()->generatedAt.isEmpty() ? QStringLiteral("未知时间")
                                                                          : m_model.report()->generatedAt;
        QLabel* head = text(QStringLiteral("简报生成于 %1，其后新增 %2 条事件，简报里还没有它们。").arg(generated, QString::number(fresh)),
                            11, notice);
        head->setObjectName(QStringLiteral("newEventsText"));
        head->setWordWrap(true);
        texts->addWidget(head);
        QLabel* help = text(QStringLiteral("时间轴已含这些新事件（查库，免费）。要让简报也归纳它们，就得再调一次大模型（约 ¥0.02）—— 所以由你点。"),
                            10, notice, secondary());
        help->setWordWrap(true);
        texts->addWidget(help);
        row->addLayout(texts, 1);
        auto* update = new QPushButton(QStringLiteral("更新简报"), notice);
        update->setObjectName(QStringLiteral("updateBrief"));
        update->setToolTip(QStringLiteral("重算一次简报，把这 %1 条新事件也归纳进去（约 ¥0.02）").arg(fresh));
        update->setEnabled(!m_model.reportBusy());
        connect(update, &QPushButton::clicked, this, [this] { m_model.loadReport(false); });
        row->addWidget(update, 0, Qt::AlignTop);
        column->addWidget(notice);
    }

    auto* last = new QHBoxLayout;
    last->setSpacing(8);
    auto* toggle = new QCheckBox(QStringLiteral("有新事件时自动更新简报"), bar);
    toggle->setObjectName(QStringLiteral("autoBrief"));
    QFont small = toggle->font();
    small.setPointSize(11);
    toggle->setFont(small);
    toggle->setChecked(m_model.autoBriefEnabled());
    toggle->setToolTip(QStringLiteral("打开后：检测到新事件就自动重算简报（每次约 ¥0.02）。\n为防不清醒地花钱，最短间隔 %1 分钟、每日最多 %2 次。\n默认关闭。")
                           .arg(AnalysisModel::kAutoBriefSpacingSeconds / 60)
                           .arg(AnalysisModel::kAutoBriefCap));
    connect(toggle, &QCheckBox::toggled, this, [this](bool on) {
        QMetaObject::invokeMethod(this, [this, on] { m_model.setAutoBriefEnabled(on); }, Qt::QueuedConnection);
    });
    last->addWidget(toggle);
    if (m_model.autoBriefEnabled() && m_model.autoBriefCountToday() >= 1)
        last->addWidget(new MetaChip(
            QStringLiteral("今日自动更新 %1/%2").arg(m_model.autoBriefCountToday()).arg(AnalysisModel::kAutoBriefCap),
            m_model.autoBriefCountToday() >= AnalysisModel::kAutoBriefCap ? red() : secondary(), bar));
    if (m_model.autoBriefNote()) {
        QLabel* note = text(*m_model.autoBriefNote(), 10, bar, secondary());
        note->setObjectName(QStringLiteral("autoBriefNote"));
        note->setWordWrap(true);
        last->addWidget(note, 1);
    }
    last->addStretch();
    column->addLayout(last);
    return bar;
}

QWidget* ReadPane::briefCard()
{
    const AIReport& report = *m_model.report();
    QFrame* card = panel(this, QStringLiteral("briefCard"), QStringLiteral("rgba(110,110,115,0.07)"), 8);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    QLabel* headline = text(report.headline, 15, card, {}, true);
    headline->setObjectName(QStringLiteral("headline"));
    headline->setWordWrap(true);
    column->addWidget(headline);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    const QString scope = report.scope.dateLabel.isEmpty() ? report.scope.date : report.scope.dateLabel;
    chips->addWidget(
        new MetaChip(QStringLiteral("%1 · %2 条事件").arg(scope, QString::number(report.scope.eventCount)), secondary(), card));
    if (!report.scope.cameraNames.isEmpty())
        chips->addWidget(new MetaChip(report.scope.cameraNames.join(QStringLiteral("、")), secondary(), card));
    chips->addWidget(new MetaChip(report.cached ? QStringLiteral("缓存") : QStringLiteral("新生成"),
                                  report.cached ? secondary() : accent(), card));
    if (!report.model.isEmpty())
        chips->addWidget(new MetaChip(report.model, secondary(), card));
    if (report.usage.reasoningTokens >= 1)
        chips->addWidget(new MetaChip(QStringLiteral("思维链 %1").arg(report.usage.reasoningTokens), orange(), card));
    if (report.cost.estimatedYuan > 0)
        chips->addWidget(new MetaChip(QString::asprintf("¥%.4f", report.cost.estimatedYuan), secondary(), card));
    if (!report.generatedAt.isEmpty())
        chips->addWidget(new MetaChip(report.generatedAt, secondary(), card));
    chips->addStretch();
    const int remaining = m_model.regenRemaining();
    auto* regenerate = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")),
                                       remaining > 0 ? QStringLiteral("重新生成") : QStringLiteral("已达上限"), card);
    regenerate->setObjectName(QStringLiteral("regenerate"));
    regenerate->setEnabled(!m_model.reportBusy() && remaining > 0);
    regenerate->setToolTip(remaining > 0
                               ? QStringLiteral("绕过缓存重算一次（会再花一次大模型的钱，今日剩余 %1 次）").arg(remaining)
                               : QStringLiteral("今日已用满 %1 次，明天归零").arg(AnalysisModel::kRegenerateCap));
    connect(regenerate, &QPushButton::clicked, this, [this] { m_model.loadReport(true); });
    chips->addWidget(regenerate);
    if (m_model.regenCountToday() >= 1) {
        QLabel* count = new MetaChip(
            QStringLiteral("今日重算 %1/%2").arg(m_model.regenCountToday()).arg(AnalysisModel::kRegenerateCap),
            remaining > 0 ? secondary() : red(), card);
        count->setObjectName(QStringLiteral("regenCount"));
        chips->addWidget(count);
    }
    column->addLayout(chips);

    if (!report.error.isEmpty()) {
        column->addWidget(new ErrorBox(QStringLiteral("本次未能归纳"), report.error, card));
    } else if (!report.brief.isEmpty()) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        const QString none = QStringLiteral("本次范围内没有");
        grid->addWidget(new BriefSection(QStringLiteral("人员"), QStringLiteral("person.2"), report.brief.people, none,
                                         accent(), card),
                        0, 0, Qt::AlignTop);
        grid->addWidget(new BriefSection(QStringLiteral("活动"), QStringLiteral("figure.walk"), report.brief.activity,
                                         none, QColor(0x34, 0xc7, 0x59), card),
                        0, 1, Qt::AlignTop);
        grid->addWidget(new BriefSection(QStringLiteral("异常"), QStringLiteral("exclamationmark.triangle"),
                                         report.brief.anomaly, none, orange(), card),
                        1, 0, Qt::AlignTop);
        grid->addWidget(new BriefSection(QStringLiteral("规律"), QStringLiteral("chart.line.uptrend.xyaxis"),
                                         report.brief.pattern, none, QColor(0xaf, 0x52, 0xde), card),
                        1, 1, Qt::AlignTop);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        column->addLayout(grid);
    } else {
        column->addWidget(text(QStringLiteral("本次范围内没有可归纳的事件"), 12, card, secondary()));
    }
    return card;
}
