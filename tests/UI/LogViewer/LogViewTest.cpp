// The log viewer over the shared log centre: filters, the status line, the 2000-entry
// cap, and following new lines once the history is full.
#include "Log/LogCenter.h"
#include "UI/LogViewer/LogView.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// LogCenter is one shared instance for the whole process, and the view's level and text filters
// live in it. The filters are therefore reset before and after each test. Each test logs under a
// category with a fresh UUID, so a text filter can pick out its own lines from everything else in
// the shared history.
class LogViewTest : public ::testing::Test {
protected:
    void SetUp() override { resetFilters(); }
    void TearDown() override { resetFilters(); }

    static void resetFilters()
    {
        LogCenter::shared().setFilterLevel(std::nullopt);
        LogCenter::shared().setFilterText(QString());
    }

    // Logs the lines and waits until the history holds the last one.
    static void logAndWait(const QList<std::pair<LogLevel, QString>>& lines, const QString& category)
    {
        // Logging may reach the history later. The helper waits until the history's newest entry
        // is the last message logged, then processes events so the views have taken in the change.
        for (const auto& [level, message] : lines)
            LogCenter::shared().log(level, category, message);
        const QString last = lines.last().second;
        ASSERT_TRUE(vtltest::waitUntil([&] {
            const auto& entries = LogCenter::shared().entries();
            return !entries.isEmpty() && entries.last().message == last;
        }));
        QCoreApplication::processEvents();
    }

    // Finds a label by object name and returns its text.
    static QString label(const LogView& view, const char* name)
    {
        return view.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    // The level buttons have no object names, so they are found by their visible text. The first
    // button whose text matches is clicked. FAIL only ends this helper, so the calling test goes
    // on.
    static void pickLevel(LogView& view, const QString& title)
    {
        for (QAbstractButton* button : view.findChildren<QAbstractButton*>()) {
            if (button->text() == title)
                return button->click();
        }
        FAIL() << title.toStdString();
    }

    // The line at the top of the list's view.
    static QString topMessage(const LogView& view)
    {
        // indexAt works in viewport coordinates, so (0, 0) is the row at the top edge of what is
        // visible. An empty string means no row is there.
        const QModelIndex top = view.list()->indexAt(QPoint(0, 0));
        // shownEntries is indexed like the list's rows, so a row number maps straight to its
        // entry.
        return top.isValid() ? view.shownEntries().value(top.row()).message : QString();
    }

    static QStringList shownMessages(const LogView& view)
    {
        QStringList messages;
        for (const LogEntry& entry : view.shownEntries())
            messages << entry.message;
        return messages;
    }
};

}  // namespace

TEST_F(LogViewTest, LevelAndTextFiltersWithTheStatusLine)
{
    // Filtering on this category narrows the shared history to exactly the five lines logged here.
    const QString category = QStringLiteral("Viewer-") + QUuid::createUuid().toString(QUuid::Id128);
    logAndWait({{LogLevel::Debug, "d1"}, {LogLevel::Info, "i1 Camera"}, {LogLevel::Warn, "w1"}, {LogLevel::Error, "e1"},
                {LogLevel::Warn, "w2 camera"}},
               category);
    LogView view(nullptr);
    view.show();
    auto* text = view.findChild<QLineEdit*>("filterText");
    // Without any filter the filtered note is hidden. The total counts every entry in the log
    // centre at that moment, lines of other tests included.
    EXPECT_FALSE(view.findChild<QLabel*>("filteredLabel")->isVisibleTo(&view));
    EXPECT_EQ(label(view, "totalLabel"),
              QStringLiteral("共 %1 条").arg(LogCenter::shared().entries().size()));

    struct Case {
        const char* what;
        QString level;
        QString text;
        QStringList shown;
    };
    // The text filter matches the category in any case. The WARN level keeps warnings only, not
    // errors above them. Appending an x to the category matches nothing.
    const QList<Case> cases{
        {"category matches in any case", "全部", category.toLower(), {"d1", "i1 Camera", "w1", "e1", "w2 camera"}},
        {"WARN keeps warnings, not errors", "WARN", category, {"w1", "w2 camera"}},
        {"message text in either case", "全部", category + "x", {}},
        {"ERROR", "ERROR", category, {"e1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pickLevel(view, c.level);
        text->setText(c.text);
        QCoreApplication::processEvents();
        EXPECT_EQ(shownMessages(view), c.shown);
        // With any filter on, the note shows and gives the number of lines shown, which is zero
        // for the no-match case.
        EXPECT_TRUE(view.findChild<QLabel*>("filteredLabel")->isVisibleTo(&view));
        EXPECT_EQ(label(view, "filteredLabel"), QStringLiteral("（已过滤，显示 %1 条）").arg(c.shown.size()));
    }
    // Other tests' lines may also contain the text, so only the presence of this test's two lines
    // is checked. Their differing capitals show the match ignores case.
    text->setText("camera");
    pickLevel(view, "全部");
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownMessages(view).contains("i1 Camera"));
    EXPECT_TRUE(shownMessages(view).contains("w2 camera"));

    // Only spaces: nothing is filtered out, yet the note shows.
    text->setText("   ");
    QCoreApplication::processEvents();
    EXPECT_EQ(view.shownEntries().size(), LogCenter::shared().entries().size());
    EXPECT_EQ(label(view, "filteredLabel"),
              QStringLiteral("（已过滤，显示 %1 条）").arg(LogCenter::shared().entries().size()));

    // The filters live in the log centre: a new viewer shows them again.
    pickLevel(view, "WARN");
    LogView reopened(nullptr);
    EXPECT_EQ(reopened.findChild<QLineEdit*>("filterText")->text(), QStringLiteral("   "));
    EXPECT_TRUE(reopened.findChild<QCheckBox*>("autoScroll")->isChecked());
    for (QAbstractButton* button : reopened.findChildren<QAbstractButton*>()) {
        if (button->text() == "WARN") {
            EXPECT_TRUE(button->isChecked());
        }
    }
}

TEST_F(LogViewTest, AFullHistoryKeepsFollowingNewLines)
{
    const QString category = QStringLiteral("Cap-") + QUuid::createUuid().toString(QUuid::Id128);
    QList<std::pair<LogLevel, QString>> lines;
    for (int i = 0; i < LogCenter::kHistoryLimit + 100; ++i)
        lines.append({LogLevel::Info, QStringLiteral("line %1").arg(i)});
    logAndWait(lines, category);

    LogView view(nullptr);
    view.resize(800, 500);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(label(view, "totalLabel"), QStringLiteral("共 2000 条"));
    EXPECT_EQ(view.shownEntries().size(), LogCenter::kHistoryLimit);
    EXPECT_EQ(view.shownEntries().first().message, QStringLiteral("line 100"));
    QScrollBar* bar = view.list()->verticalScrollBar();
    // Opening the viewer starts at the top of the list, without jumping to the newest line.
    EXPECT_EQ(bar->value(), 0);  // nothing scrolls when the viewer opens

    // Only a reader at the newest line is taken along.
    struct Case {
        const char* what;
        bool autoScroll;
        bool startAtBottom;
        bool endAtBottom;
    };
    // Only the first case ends at the bottom: auto-scroll follows a new line only when the reader
    // is already at the newest line.
    const Case cases[] = {{"auto-scroll on, at the newest line: a new line at the cap scrolls", true, true, true},
                          {"auto-scroll on, scrolled up: the reader stays", true, false, false},
                          {"auto-scroll off: the reader stays", false, true, false}};
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.findChild<QCheckBox*>("autoScroll")->setChecked(c.autoScroll);
        // Puts the reader at the bottom, or halfway down to be clearly away from the newest line.
        bar->setValue(c.startAtBottom ? bar->maximum() : bar->maximum() / 2);
        const QString top = topMessage(view);
        // At the cap, each new line pushes the oldest one out, so the shown count stays at the
        // limit while the last line is the new one.
        logAndWait({{LogLevel::Info, QStringLiteral("newer %1").arg(next++)}}, category);
        ASSERT_EQ(view.shownEntries().size(), LogCenter::kHistoryLimit);
        EXPECT_EQ(view.shownEntries().last().message, QStringLiteral("newer %1").arg(next - 1));
        // The list must be scrollable at all, or checking for the bottom position would prove
        // nothing.
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value() == bar->maximum(), c.endAtBottom);
        // A reader who stays keeps the same top line, even though the rows above it shifted when
        // the oldest line left.
        if (!c.endAtBottom)
            EXPECT_EQ(topMessage(view), top);
    }

    // Clearing goes through the log centre, which is why the test waits for it. The total then
    // reads zero, so the centre's history is emptied, not just the view.
    view.findChild<QAbstractButton*>("clearButton")->click();
    ASSERT_TRUE(vtltest::waitUntil([&] { return view.shownEntries().isEmpty(); }));
    EXPECT_EQ(label(view, "totalLabel"), QStringLiteral("共 0 条"));
    logAndWait({{LogLevel::Info, "after clear"}}, category);
    // After a clear, only lines logged later come back; none of the old ones return.
    EXPECT_EQ(shownMessages(view), QStringList{"after clear"});
}

TEST_F(LogViewTest, MultiLineAndLongMessagesShowWholeAndSelectedRowsCopy)
{
    const QString category = QStringLiteral("Rows-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString twoLines = QStringLiteral("第一行：连接失败\n第二行：请检查地址");
    // A single line of over 120 characters, wider than the list at 760 pixels, so it has to wrap.
    const QString longLine = QStringLiteral("很长的一行") + QString(120, u'长') + QStringLiteral("结尾");
    logAndWait({{LogLevel::Info, "one line"}, {LogLevel::Error, twoLines}, {LogLevel::Warn, longLine}}, category);
    // The filter is set in the centre before the view opens, so the new view shows exactly these
    // three lines.
    LogCenter::shared().setFilterText(category);

    LogView view(nullptr);
    view.resize(760, 480);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(shownMessages(view), (QStringList{"one line", twoLines, longLine}));
    QListView* list = view.list();
    const auto rowHeight = [&](int row) { return list->visualRect(list->model()->index(row, 0)).height(); };
    // Rows are measured against one line's spacing. A plain line takes under two line spacings;
    // the two-line message and the wrapped long line each take at least two.
    const int lineHeight = list->fontMetrics().lineSpacing();
    EXPECT_LT(rowHeight(0), 2 * lineHeight);
    EXPECT_GE(rowHeight(1), 2 * lineHeight) << "the second line of the message is cut";
    EXPECT_GE(rowHeight(2), 2 * lineHeight) << "a line wider than the list is cut, not wrapped";

    // Wider: the long line takes fewer lines.
    const int narrow = rowHeight(2);
    view.resize(1400, 480);
    QCoreApplication::processEvents();
    EXPECT_LT(rowHeight(2), narrow);

    // Row 2 is selected before row 1, yet the copy lists them oldest first, that is in row order.
    list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
    QAction* copy = list->findChild<QAction*>("copyAction");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QStringLiteral("复制"));
    copy->trigger();
    // The copy has one text line per selected row. The message's embedded newline is written as a
    // backslash-n, so the two-line message stays on one line of the clipboard.
    const QStringList copied = QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(copied.size(), 2);  // one line each, oldest first, as in vtl.log
    // Each copied line ends with the level in brackets, the category in brackets and the message.
    EXPECT_TRUE(copied[0].endsWith(QStringLiteral("[ERROR] [") + category + QStringLiteral("] 第一行：连接失败\\n第二行：请检查地址")))
        << copied[0].toStdString();
    EXPECT_TRUE(copied[1].endsWith(longLine)) << copied[1].toStdString();
}

// Lines arriving while the reader selects lines to copy: they come in as rows and the
// oldest lines go as rows (the history is full), so the selection, the lines in view and
// the copy stay the reader's.
TEST_F(LogViewTest, NewLinesKeepTheSelectionThePlaceAndTheCopy)
{
    const QString category = QStringLiteral("Select-") + QUuid::createUuid().toString(QUuid::Id128);
    QList<std::pair<LogLevel, QString>> lines;
    for (int i = 0; i < LogCenter::kHistoryLimit + 10; ++i)
        lines.append({LogLevel::Info, QStringLiteral("kept %1").arg(i)});
    // Logs ten lines over the cap, so the history is full and every new line afterwards drops the
    // oldest one.
    logAndWait(lines, category);

    LogView view(nullptr);
    view.resize(800, 500);
    view.show();
    QCoreApplication::processEvents();
    QListView* list = view.list();
    QScrollBar* bar = list->verticalScrollBar();
    // Scrolls halfway so the reader is away from the newest line and auto-scroll leaves the view
    // where it is.
    bar->setValue(bar->maximum() / 2);
    int resets = 0;
    // Counts model resets. New lines must come in as inserted and removed rows, because a reset
    // would lose the selection and the scroll place.
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, &view, [&] { ++resets; });

    // Selects the three rows just below the top visible row and makes the last of them current,
    // without changing the selection.
    const int top = list->indexAt(QPoint(0, 0)).row();
    list->selectionModel()->select(QItemSelection(list->model()->index(top + 1, 0), list->model()->index(top + 3, 0)),
                                   QItemSelectionModel::Select);
    list->selectionModel()->setCurrentIndex(list->model()->index(top + 3, 0), QItemSelectionModel::NoUpdate);
    // Selected rows are sorted by row number, so the messages come out oldest first.
    const auto selectedMessages = [&] {
        QModelIndexList rows = list->selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end());
        QStringList messages;
        for (const QModelIndex& row : rows)
            messages << view.shownEntries().value(row.row()).message;
        return messages;
    };
    const QStringList selected = selectedMessages();
    ASSERT_EQ(selected.size(), 3);
    const QString topLine = topMessage(view);

    // Cameras retrying: batch after batch, each pushing the oldest lines out.
    for (int batch = 0; batch < 4; ++batch) {
        SCOPED_TRACE(batch);
        logAndWait({{LogLevel::Warn, QStringLiteral("retry %1a").arg(batch)}, {LogLevel::Warn, QStringLiteral("retry %1b").arg(batch)}},
                   category);
        ASSERT_EQ(view.shownEntries().last().message, QStringLiteral("retry %1b").arg(batch));
        // Each batch adds two lines and drops the two oldest. The initial 2010 lines had already
        // dropped kept 0 to 9, so after batch 0 the first shown line is kept 12, and after batch 3
        // it is kept 18.
        EXPECT_EQ(view.shownEntries().first().message, QStringLiteral("kept %1").arg(10 + 2 * (batch + 1)));
        // The row numbers shift up by two per batch, yet the selection, the current row and the
        // top visible line all still point at the same entries.
        EXPECT_EQ(selectedMessages(), selected);
        EXPECT_EQ(view.shownEntries().value(list->currentIndex().row()).message, selected.last());
        EXPECT_EQ(topMessage(view), topLine);
    }
    EXPECT_EQ(resets, 0);
    if (qEnvironmentVariableIsSet("VTL_SHOT_DIR"))
        view.grab().save(qEnvironmentVariable("VTL_SHOT_DIR") + QStringLiteral("/log-viewer-selection.png"));

    // The copy still gives the three selected lines in order, each ending with its message after
    // the closing bracket.
    view.copySelection();
    QStringList copied = QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(copied.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(copied[i].endsWith(QStringLiteral("] ") + selected[i])) << copied[i].toStdString();
}
