/*
 * Shows the log centre's filtered history in a list view whose rows are drawn by LogRowDelegate.
 * The toolbar's level buttons and text field write the filter into LogCenter, and its
 * entriesChanged and filterChanged signals call reload. reload fetches the filtered entries into
 * m_shown and hands them to LogRowsModel, which updates by row inserts and removals where it can,
 * so the reader's place is kept or the newest line is followed. m_shown also feeds copySelection
 * and the status counts.
 */
#include "UI/LogViewer/LogView.h"

#include "Log/LogCenter.h"
#include "UI/Common/Divider.h"
#include "UI/Common/KeyedRows.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/LogViewer/LogRowDelegate.h"

#include <QAbstractListModel>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

// The filtered history as list rows; the delegate draws them.
class LogRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // New lines come in as rows and lines trimmed or filtered away go as rows, so the
    // selection and the current row of the lines that stay are kept.
    void setRows(const QList<LogEntry>& wanted)
    {
        // syncKeyedRows edits m_rows toward wanted and wraps each change in the begin/end remove
        // and insert hooks; the last hook is passed empty.
        syncKeyedRows(m_rows, wanted,
                      {[this](int first, int last) { beginRemoveRows({}, first, last); }, [this] { endRemoveRows(); },
                       [this](int first, int last) { beginInsertRows({}, first, last); }, [this] { endInsertRows(); },
                       {}});
        // If the result still differs from wanted, the whole model is reset. That loses the
        // selection but makes the rows equal wanted.
        if (m_rows != wanted) {  // not one order after all
            beginResetModel();
            m_rows = wanted;
            endResetModel();
        }
    }

    // The list is flat: only the invisible root has rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // An out-of-range row gives an empty variant instead of reading past the list.
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const LogEntry& entry = m_rows[index.row()];
        if (role == LogRowDelegate::kEntryRole)
            return QVariant::fromValue(entry);
        // DisplayRole carries the entry in its formatted log-line form.
        if (role == Qt::DisplayRole)
            return formatLogLine(entry);
        return {};
    }

private:
    QList<LogEntry> m_rows;
};

namespace {

QString countText(qsizetype count)
{
    // qsizetype is converted to long long so that an existing QString::number overload takes it.
    return QString::number(static_cast<long long>(count));
}

}  // namespace

LogView::LogView(QWidget* window)
    : QDialog(window)
{
    setWindowTitle(QStringLiteral("日志"));
    // Window-modal, so it blocks only the window it was opened over.
    setWindowModality(Qt::WindowModal);
    // The dialog is deleted on close, so each opening builds a fresh view that reads the current
    // filters from LogCenter.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(760, 480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());
    column->addWidget(horizontalDivider(this));

    m_model = new LogRowsModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("logList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new LogRowDelegate(m_list));
    m_list->setUniformItemSizes(false);  // a message is shown whole, over as many lines as it needs
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* copy = new QAction(QStringLiteral("复制"), m_list);
    copy->setObjectName(QStringLiteral("copyAction"));
    copy->setShortcut(QKeySequence::Copy);
    // The copy shortcut is active only while the list or one of its children has focus.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &LogView::copySelection);
    m_list->addAction(copy);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    // With the bar shown at all times, the viewport width does not change as rows come and go, so
    // the delegate's cached heights stay valid.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // 85 % of the size of the system fixed-width font.
    mono.setPointSizeF(mono.pointSizeF() * 0.85);
    m_list->setFont(mono);
    column->addWidget(m_list, 1);
    column->addWidget(horizontalDivider(this));
    column->addWidget(buildStatusBar());

    LogCenter& log = LogCenter::shared();
    connect(&log, &LogCenter::entriesChanged, this, &LogView::reload);
    connect(&log, &LogCenter::filterChanged, this, &LogView::reload);
    // The first fill bypasses reload, so no scroll position is restored or followed.
    m_shown = log.filteredEntries();
    m_model->setRows(m_shown);
    refreshStatus();
}

QWidget* LogView::buildToolbar()
{
    LogCenter& log = LogCenter::shared();
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("实时日志"), bar);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    row->addWidget(title);

    // The level picker: "全部", then one segment per level.
    auto* segments = new QWidget(bar);
    segments->setFixedWidth(240);
    segments->setToolTip(QStringLiteral("级别"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_levels = new QButtonGroup(this);
    m_levels->setExclusive(true);
    auto addSegment = [&](const QString& text, int id) {
        auto* button = new QToolButton(segments);
        button->setText(text);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_levels->addButton(button, id);
        segmentRow->addWidget(button);
    };
    // Segment 0 is "全部"; segment n is the level n - 1.
    addSegment(QStringLiteral("全部"), 0);
    for (LogLevel level : kAllLogLevels)
        addSegment(logLevelRawValue(level).toUpper(), static_cast<int>(level) + 1);
    const std::optional<LogLevel> current = log.filterLevel();
    // Checks the segment that matches the filter already held in LogCenter; for example, a Warn
    // filter checks id int(Warn) + 1.
    m_levels->button(current ? static_cast<int>(*current) + 1 : 0)->setChecked(true);
    connect(m_levels, &QButtonGroup::idClicked, this, [](int id) {
        // The filter lives in LogCenter; this view keeps no copy of its own and only reacts to
        // LogCenter's signals.
        LogCenter::shared().setFilterLevel(id == 0 ? std::nullopt : std::optional(static_cast<LogLevel>(id - 1)));
    });
    row->addWidget(segments);

    m_filterText = new QLineEdit(log.filterText(), bar);
    m_filterText->setObjectName(QStringLiteral("filterText"));
    m_filterText->setPlaceholderText(QStringLiteral("过滤关键词…"));
    m_filterText->setMaximumWidth(200);
    // Every edit updates LogCenter's filter text straight away.
    connect(m_filterText, &QLineEdit::textChanged, this, [](const QString& text) { LogCenter::shared().setFilterText(text); });
    row->addWidget(m_filterText);

    m_autoScroll = new QCheckBox(QStringLiteral("自动滚动"), bar);
    m_autoScroll->setObjectName(QStringLiteral("autoScroll"));
    m_autoScroll->setChecked(true);
    m_autoScroll->setIcon(SymbolIcon::icon(QStringLiteral("arrow.down.to.line")));
    row->addWidget(m_autoScroll);
    row->addStretch(1);

    auto* clear = new QPushButton(SymbolIcon::icon(QStringLiteral("trash")), QStringLiteral("清空"), bar);
    clear->setObjectName(QStringLiteral("clearButton"));
    clear->setAutoDefault(false);
    // Clears LogCenter's history itself, not just this view.
    connect(clear, &QPushButton::clicked, this, [] { LogCenter::shared().clear(); });
    row->addWidget(clear);

    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("closeButton"));
    QColor secondary = close->palette().color(QPalette::WindowText);
    secondary.setAlpha(160);
    close->setIcon(QIcon(SymbolIcon::tinted(QStringLiteral("xmark.circle.fill"), 20, secondary)));
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("关闭日志面板"));
    // Closes by rejecting; with WA_DeleteOnClose set, the dialog is then deleted.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return bar;
}

QWidget* LogView::buildStatusBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    m_total = new QLabel(bar);
    m_total->setObjectName(QStringLiteral("totalLabel"));
    m_filtered = new QLabel(bar);
    m_filtered->setObjectName(QStringLiteral("filteredLabel"));
    auto* note = new QLabel(QStringLiteral("日志仅保留最近 2000 条"), bar);
    QFont small = note->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    note->setFont(small);
    for (QLabel* label : {m_total, m_filtered, note}) {
        QPalette palette = label->palette();
        QColor colour = palette.color(QPalette::WindowText);
        // The counts use alpha 160 and the note a fainter 110.
        colour.setAlpha(label == note ? 110 : 160);
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    row->addWidget(m_total);
    row->addWidget(m_filtered);
    row->addStretch(1);
    row->addWidget(note);
    return bar;
}

void LogView::reload()
{
    QList<LogEntry> shown = LogCenter::shared().filteredEntries();
    // A full history keeps its count while its newest line changes: that is news too.
    const bool changed = shown.size() != m_shown.size()
                         || (!shown.isEmpty() && !m_shown.isEmpty() && shown.last().id != m_shown.last().id);
    // Only a reader at the newest line is taken along; one who scrolled up stays.
    QScrollBar* bar = m_list->verticalScrollBar();
    // This is measured before the model changes, because added rows raise the scroll bar's
    // maximum.
    const bool follow = changed && m_autoScroll->isChecked() && bar->value() >= bar->maximum();
    // Remembers the row at the viewport's top and its pixel offset, so that row can be put back in
    // place once rows above it are removed.
    const QPersistentModelIndex top = m_list->indexAt(QPoint(0, 0));
    const int topOffset = top.isValid() ? m_list->visualRect(top).top() : 0;
    m_shown = std::move(shown);
    m_model->setRows(m_shown);
    refreshStatus();
    if (follow) {
        m_list->scrollToBottom();
    } else if (top.isValid()) {
        // Lines trimmed above would otherwise pull the rows being read upwards.
        m_list->doItemsLayout();
        m_list->scrollTo(top, QAbstractItemView::PositionAtTop);
        // scrollTo puts the row's top at the viewport top; in per-pixel mode the remembered
        // partial offset is then restored. For example, a row that had 7 px hidden above the top
        // (offset −7) makes the bar move down 7 px, so it stays 7 px hidden.
        if (m_list->verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
            bar->setValue(bar->value() + m_list->visualRect(top).top() - topOffset);
    }
}

void LogView::copySelection()
{
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // selectedRows may come in any order, so sorting by row gives oldest first.
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (const QModelIndex& row : rows)
        lines << formatLogLine(m_shown.value(row.row()));
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void LogView::refreshStatus()
{
    const LogCenter& log = LogCenter::shared();
    // The total counts the whole history, not just the rows shown.
    m_total->setText(QStringLiteral("共 ") + countText(log.entries().size()) + QStringLiteral(" 条"));
    // The view counts as filtered when a level is chosen or the text is non-empty; only then is
    // the shown count displayed.
    const bool filtered = log.filterLevel().has_value() || !log.filterText().isEmpty();
    m_filtered->setVisible(filtered);
    m_filtered->setText(QStringLiteral("（已过滤，显示 ") + countText(m_shown.size()) + QStringLiteral(" 条）"));
}
