/*
 * Builds the refresh bar's widgets once in the constructor and keeps pointers to every part that
 * changes. refresh() then reads the AnalysisModel and sets text, visibility, enabled state and
 * tint on those parts, so it can follow any model change. The controls call back into the model:
 * the retry and update buttons ask for a new brief, the refresh link runs a forced tick, and the
 * checkbox turns automatic briefs on or off.
 */
#include "UI/Analysis/RefreshBar.h"

#include "Analysis/AnalysisRefresh.h"
#include "UI/Analysis/AnalysisModel.h"
#include "UI/Analysis/AnalysisPieces.h"
#include "UI/Common/BusySpinner.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Media/EventPanels.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace AnalysisPieces;

namespace {

// Returns a label holding the named symbol at 12 pixels in the given tint, used as the small
// leading icon of a row.
QLabel* symbol(const QString& name, const QColor& tint, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcon::tinted(name, 12, tint));
    return label;
}

// With a value the label shows its text; with nullopt the text is cleared and the label hidden, so
// no stale text appears when it is shown later.
void setShown(QLabel* label, const std::optional<QString>& value)
{
    label->setText(value.value_or(QString()));
    label->setVisible(value.has_value());
}

}  // namespace

RefreshBar::RefreshBar(AnalysisModel& model, QWidget* parent)
    : QFrame(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("refreshBar"));
    setStyleSheet(QStringLiteral("#refreshBar { background: rgba(110,110,115,0.06); border-radius: 6px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(9, 9, 9, 9);
    column->setSpacing(8);

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(symbol(QStringLiteral("arrow.triangle.2.circlepath"), secondary(), this));
    m_status = text({}, 11, this, secondary());
    m_status->setObjectName(QStringLiteral("pollStatus"));
    first->addWidget(m_status);
    m_spinner = new BusySpinner(12, this);
    first->addWidget(m_spinner);
    m_lastChecked = new MetaChip({}, secondary(), this);
    first->addWidget(m_lastChecked);
    m_newest = new MetaChip({}, secondary(), this);
    first->addWidget(m_newest);
    first->addStretch();
    // The static_cast takes linkButton's widget as a QPushButton. Retry asks for the brief again
    // with loadReport(false), the same call the notice's update button makes.
    m_retry = static_cast<QPushButton*>(linkButton(QStringLiteral("重试简报"), QStringLiteral("arrow.clockwise.circle"), this));
    m_retry->setObjectName(QStringLiteral("retryBrief"));
    m_retry->setToolTip(QStringLiteral("再试一次生成简报（会调一次大模型）"));
    connect(m_retry, &QPushButton::clicked, this, [this] { m_model.loadReport(false); });
    first->addWidget(m_retry);
    m_refresh = static_cast<QPushButton*>(linkButton(QStringLiteral("刷新时间轴"), QStringLiteral("arrow.clockwise"), this));
    m_refresh->setObjectName(QStringLiteral("refreshTimeline"));
    m_refresh->setToolTip(QStringLiteral("只重取事件列表（查库，不花钱）。简报要花钱，所以不在这里。"));
    // tick(true) only refetches the event list, which the tooltip describes as a free database
    // query, unlike a brief.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model.tick(true); });
    first->addWidget(m_refresh);
    column->addLayout(first);

    m_errorRow = new QWidget(this);
    auto* errorRow = new QHBoxLayout(m_errorRow);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(6);
    errorRow->addWidget(symbol(QStringLiteral("exclamationmark.triangle.fill"), orange(), m_errorRow), 0, Qt::AlignTop);
    m_error = text({}, 11, m_errorRow, orange());
    m_error->setObjectName(QStringLiteral("pollError"));
    m_error->setWordWrap(true);
    errorRow->addWidget(m_error, 1);
    column->addWidget(m_errorRow);

    m_notice = buildNotice();
    column->addWidget(m_notice);

    auto* last = new QHBoxLayout;
    last->setSpacing(8);
    m_autoBrief = new QCheckBox(QStringLiteral("有新事件时自动更新简报"), this);
    m_autoBrief->setObjectName(QStringLiteral("autoBrief"));
    QFont small = m_autoBrief->font();
    small.setPointSize(11);
    m_autoBrief->setFont(small);
    // The spacing constant is in seconds and is shown in whole minutes by integer division, so 600
    // shows as 10 and 90 would show as 1.
    m_autoBrief->setToolTip(QStringLiteral("打开后：检测到新事件就自动重算简报（每次约 ¥0.02）。\n为防不清醒地花钱，最短间隔 %1 分钟、每日最多 %2 次。\n默认关闭。")
                                .arg(AnalysisModel::kAutoBriefSpacingSeconds / 60)
                                .arg(AnalysisModel::kAutoBriefCap));
    // Each user toggle goes straight to the model; refresh() later sets the box back from the
    // model with its signals blocked.
    connect(m_autoBrief, &QCheckBox::toggled, this, [this](bool on) { m_model.setAutoBriefEnabled(on); });
    last->addWidget(m_autoBrief);
    m_autoCount = new MetaChip({}, secondary(), this);
    last->addWidget(m_autoCount);
    m_autoNote = text({}, 10, this, secondary());
    m_autoNote->setObjectName(QStringLiteral("autoBriefNote"));
    m_autoNote->setWordWrap(true);
    last->addWidget(m_autoNote, 1);
    last->addStretch();
    column->addLayout(last);
}

// Builds the orange new-events notice and hands it to the caller to place in the column. refresh()
// fills m_noticeText and the update button's tooltip, and shows the notice only when there are new
// events.
QWidget* RefreshBar::buildNotice()
{
    auto* notice = new QFrame(this);
    notice->setObjectName(QStringLiteral("newEvents"));
    notice->setStyleSheet(QStringLiteral("#newEvents { background: rgba(255,149,0,0.12); border-radius: 6px; }"));
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(symbol(QStringLiteral("bell.badge"), orange(), notice), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_noticeText = text({}, 11, notice);
    m_noticeText->setObjectName(QStringLiteral("newEventsText"));
    m_noticeText->setWordWrap(true);
    texts->addWidget(m_noticeText);
    QLabel* help = text(QStringLiteral("时间轴已含这些新事件（查库，免费）。要让简报也归纳它们，就得再调一次大模型（约 ¥0.02）—— 所以由你点。"),
                        10, notice, secondary());
    help->setWordWrap(true);
    texts->addWidget(help);
    row->addLayout(texts, 1);
    m_update = new QPushButton(QStringLiteral("更新简报"), notice);
    m_update->setObjectName(QStringLiteral("updateBrief"));
    connect(m_update, &QPushButton::clicked, this, [this] { m_model.loadReport(false); });
    row->addWidget(m_update, 0, Qt::AlignTop);
    return notice;
}

// Reads every value fresh from the model and keeps no state of its own, so two calls in a row
// leave the same result.
void RefreshBar::refresh()
{
    const std::optional<AIReport>& report = m_model.report();
    // With no report the event list is empty, which hides the newest-event chip.
    const QList<AIEvent> events = report ? report->events : QList<AIEvent>{};
    // While polling is active the status gives the poll period; otherwise it names the picked day
    // as a past date that gets no more events.
    m_status->setText(m_model.pollingActive()
                          ? QStringLiteral("时间轴自动更新 · 每 %1 秒").arg(AnalysisModel::kPollSeconds)
                          : QStringLiteral("历史日期（") + m_model.pickedDayKey() + QStringLiteral("）不会再有新事件，自动更新已停用"));
    m_spinner->setVisible(m_model.pollBusy());
    // The last check is shown in local time as HH:mm:ss; for example, a check at 14:05:09 local
    // time reads 上次检查 14:05:09. Before any check the chip is hidden.
    setShown(m_lastChecked, m_model.lastCheckedAt() ? std::optional<QString>(QStringLiteral("上次检查 ") +
                                                                            m_model.lastCheckedAt()->toLocalTime().toString(
                                                                                QStringLiteral("HH:mm:ss")))
                                                    : std::nullopt);
    setShown(m_newest, events.isEmpty() ? std::nullopt
                                        : std::optional<QString>(QStringLiteral("最新事件 ") + AnalysisRefresh::newestText(events)));
    // Retry appears only for a report marked timeline-only, and stays visible but disabled while a
    // report is loading.
    m_retry->setVisible(report && report->timelineOnly);
    m_retry->setEnabled(!m_model.reportBusy());
    // Refresh needs both an idle poll and a logged-in gateway.
    m_refresh->setEnabled(!m_model.pollBusy() && m_model.gateway().isLoggedIn());

    // The message is rewritten only when there is an error; without one the row is hidden, so an
    // old message is never seen.
    if (m_model.pollError())
        m_error->setText(QStringLiteral("自动更新失败：") + *m_model.pollError() +
                         QStringLiteral("（界面保留上一次取到的列表，不代表没有新事件）"));
    m_errorRow->setVisible(m_model.pollError().has_value());

    // The notice shows for one or more new events. For example, newCount 3 says three events
    // arrived after the brief's generation time, and an empty time reads 未知时间.
    const qint64 fresh = m_model.newCount();
    m_notice->setVisible(fresh >= 1);
    if (fresh >= 1) {
        const QString generated = report->generatedAt.isEmpty() ? QStringLiteral("未知时间") : report->generatedAt;
        m_noticeText->setText(QStringLiteral("简报生成于 %1，其后新增 %2 条事件，简报里还没有它们。").arg(generated, QString::number(fresh)));
        m_update->setToolTip(QStringLiteral("重算一次简报，把这 %1 条新事件也归纳进去（约 ¥0.02）").arg(fresh));
        m_update->setEnabled(!m_model.reportBusy());
    }

    // Blocks toggled while the box is set from the model, so this update does not call
    // setAutoBriefEnabled back. The blocker lasts to the end of refresh().
    const QSignalBlocker quiet(m_autoBrief);
    m_autoBrief->setChecked(m_model.autoBriefEnabled());
    const int autoCount = m_model.autoBriefCountToday();
    // The daily counter shows only while automatic briefs are on and at least one ran today. It
    // turns red once the count reaches kAutoBriefCap; for example, with a cap of 5 it reads 今日自动更新
    // 5/5 in red.
    m_autoCount->setVisible(m_model.autoBriefEnabled() && autoCount >= 1);
    m_autoCount->setText(QStringLiteral("今日自动更新 %1/%2").arg(autoCount).arg(AnalysisModel::kAutoBriefCap));
    m_autoCount->setTint(autoCount >= AnalysisModel::kAutoBriefCap ? red() : secondary());
    // The model's note, when it has one, shows under the switch; without one the label hides.
    setShown(m_autoNote, m_model.autoBriefNote());
}
