/*
 * Builds the search tab's widgets once and keeps two update paths. refresh() follows every model
 * change for the field, button, example prompts, error and busy row. showOutcome() runs only when
 * the search results change, and rebuilds the parsed-query hints, the summary and the result rows.
 * The field, button, prompt links and rows pass user actions to the model, which owns the query
 * and the results.
 */
#include "UI/Analysis/SearchPane.h"

#include "UI/Analysis/AnalysisModel.h"
#include "UI/Analysis/AnalysisPieces.h"
#include "UI/Analysis/EventRows.h"
#include "UI/Common/Divider.h"
#include "UI/Media/EventPanels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace AnalysisPieces;

SearchPane::SearchPane(AnalysisModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(14, 14, 14, 14);
    bar->setSpacing(8);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("query"));
    m_field->setPlaceholderText(QStringLiteral("例如：玄关都有谁出现过 / 今天有没有人拿快递"));
    m_button = new QPushButton(QStringLiteral("检索"), this);
    m_button->setObjectName(QStringLiteral("searchButton"));
    m_button->setDefault(true);
    bar->addWidget(m_field, 1);
    bar->addWidget(m_button);
    column->addLayout(bar);

    m_prompts = new QWidget(this);
    m_promptRow = new QHBoxLayout(m_prompts);
    m_promptRow->setContentsMargins(14, 0, 14, 8);
    m_promptRow->setSpacing(6);
    column->addWidget(m_prompts);
    column->addWidget(horizontalDivider(this));

    // scrollColumn sets inner to the layout inside the scroll area, so the widgets below go into
    // the scrolled content rather than into this pane.
    QVBoxLayout* inner = nullptr;
    QScrollArea* scroll = scrollColumn(this, 12, inner);
    QWidget* content = scroll->widget();
    m_error = new ErrorBox(QStringLiteral("检索失败"), {}, content);
    inner->addWidget(m_error);
    m_busy = busyRow(QStringLiteral("检索中…"), content);
    inner->addWidget(m_busy);
    m_hints = new QVBoxLayout;
    m_hints->setContentsMargins(0, 0, 0, 0);
    inner->addLayout(m_hints);
    m_summary = text({}, 12, content);
    m_summary->setObjectName(QStringLiteral("searchSummary"));
    QFont medium = m_summary->font();
    medium.setWeight(QFont::Medium);
    m_summary->setFont(medium);
    m_summary->setWordWrap(true);
    inner->addWidget(m_summary);
    m_noMatches = text(QStringLiteral("没有匹配的事件"), 12, content, secondary());
    m_noMatches->setObjectName(QStringLiteral("noMatches"));
    inner->addWidget(m_noMatches);
    // Rows turn each frame path into a URL through the model's gateway, which the lambda captures
    // by reference, so the gateway must outlive the rows.
    m_rows =
        new EventRows([&gateway = m_model.gateway()](const QString& path) { return gateway.frameURL(path); }, content);
    m_rows->setObjectName(QStringLiteral("resultRows"));
    inner->addWidget(m_rows);
    inner->addStretch();
    column->addWidget(scroll, 1);

    // textEdited fires only for user edits, not for setText. So when refresh() copies the model's
    // query into the field, it does not loop back into setQuery.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setQuery(text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_model.runSearch(); });
    connect(m_button, &QPushButton::clicked, this, [this] { m_model.runSearch(); });
    // The index points into the rows' current list, so that list is passed along with it.
    connect(m_rows, &EventRows::eventActivated, this,
            [this](int index) { m_model.openEvent(m_rows->events(), index); });
    connect(&m_model, &AnalysisModel::changed, this, &SearchPane::refresh);
    connect(&m_model, &AnalysisModel::searchResultsChanged, this, &SearchPane::showOutcome);
    // Fills the answer area from any outcome the model already holds. showOutcome ends with
    // refresh(), so the refresh() after it only repeats that step.
    showOutcome();
    refresh();
}

void SearchPane::refresh()
{
    // Writes the field only when the text differs, so the cursor and selection are not reset while
    // the user types.
    if (m_field->text() != m_model.query())
        m_field->setText(m_model.query());
    m_button->setText(m_model.searchBusy() ? QStringLiteral("…") : QStringLiteral("检索"));
    // A query that is empty after trimBlanks leaves the button disabled. While busy, the button
    // shows an ellipsis and is also disabled.
    m_button->setEnabled(!m_model.searchBusy() && !AnalysisModel::trimBlanks(m_model.query()).isEmpty());

    // The prompt links are rebuilt only when the model's list differs from the one last shown;
    // each link captures its own prompt by value.
    if (m_shownPrompts != m_model.examplePrompts()) {
        m_shownPrompts = m_model.examplePrompts();
        clear(m_promptRow);
        for (const QString& prompt : m_shownPrompts) {
            QWidget* link = linkButton(prompt, {}, m_prompts);
            connect(static_cast<QPushButton*>(link), &QPushButton::clicked, this,
                    [this, prompt] { m_model.useExamplePrompt(prompt); });
            m_promptRow->addWidget(link);
        }
        m_promptRow->addStretch();
    }
    // Example prompts hide once an answer is shown, and also when there are none.
    m_prompts->setVisible(!m_shownPrompts.isEmpty() && !m_model.outcome());

    m_error->messageLabel()->setText(m_model.searchError().value_or(QString()));
    m_error->setVisible(m_model.searchError().has_value());
    m_busy->setVisible(m_model.searchBusy());
}

// The hints are cleared and rebuilt for each new outcome. With no outcome, every part of the
// answer is hidden and the rows are emptied.
void SearchPane::showOutcome()
{
    const std::optional<SearchOutcome>& outcome = m_model.outcome();
    clear(m_hints);
    if (outcome && outcome->parsed)
        m_hints->addWidget(parsedHints());
    m_summary->setVisible(outcome.has_value());
    // An empty summary is replaced by a note saying the gateway gave no conclusion sentence.
    if (outcome)
        m_summary->setText(outcome->summary.isEmpty() ? QStringLiteral("（网关没有给出结论句）") : outcome->summary);
    m_noMatches->setVisible(outcome && outcome->events.isEmpty());
    m_rows->setEvents(outcome ? outcome->events : QList<AIEvent>{});
    m_rows->setVisible(outcome && !outcome->events.isEmpty());
    refresh();
}

// Requires an outcome with parsed data, which showOutcome checks before calling. The returned row
// has this pane as parent and sits in m_hints until the next clear.
QWidget* SearchPane::parsedHints()
{
    const SearchOutcome& outcome = *m_model.outcome();
    const ParsedQuery& p = *outcome.parsed;
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("parsedHints"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(text(QStringLiteral("理解成了"), 11, line, secondary()));
    const QColor blue(0x00, 0x7a, 0xff);
    // A time or camera chip needs both its flag and a non-empty label.
    if (p.hadTime && !p.timeLabel.isEmpty())
        row->addWidget(new MetaChip(p.timeLabel, blue, line));
    if (p.hadCamera && !p.cameraNames.isEmpty())
        row->addWidget(new MetaChip(p.cameraNames.join(QStringLiteral("、")), blue, line));
    // The vertical separator follows whenever either flag is set, even if that chip was skipped
    // because its label was empty.
    if (p.hadTime || p.hadCamera) {
        auto* bar = new QFrame(line);
        bar->setObjectName(QStringLiteral("hintDivider"));
        bar->setFrameShape(QFrame::VLine);
        bar->setFixedSize(1, 12);
        row->addWidget(bar);
    }
    // Three cases. With no keywords, the note says recent events were returned. When keywordHits
    // has exactly one count per keyword, each keyword shows its own count. Otherwise the keywords
    // are joined with no hit judgement.
    if (p.keywords.isEmpty()) {
        row->addWidget(text(QStringLiteral("（未识别到关键词，按最近事件返回）"), 11, line, secondary()));
    } else if (outcome.keywordHits && outcome.keywordHits->size() == p.keywords.size()) {
        // For keywords A and B with hits 2 and 0, A shows as A·2 in grey, and B as B·0 in orange,
        // struck out, with a tooltip saying it matched nothing.
        for (qsizetype i = 0; i < p.keywords.size(); ++i) {
            const QString& keyword = p.keywords[i];
            const qint64 hits = outcome.keywordHits->at(i);
            QLabel* word = text(QStringLiteral("%1·%2").arg(keyword, QString::number(hits)), 11, line, hits == 0 ? orange() : secondary());
            word->setObjectName(QStringLiteral("keyword"));
            if (hits == 0) {
                QFont struck = word->font();
                struck.setStrikeOut(true);
                word->setFont(struck);
                word->setToolTip(plainTip(QStringLiteral("「%1」在本次结果里一条都没命中").arg(keyword)));
            } else {
                word->setToolTip(plainTip(QStringLiteral("「%1」命中 %2 条").arg(keyword, QString::number(hits))));
            }
            row->addWidget(word);
        }
    } else {
        QLabel* words = text(p.keywords.join(QStringLiteral("、")), 11, line, secondary());
        words->setObjectName(QStringLiteral("keyword"));
        words->setToolTip(QStringLiteral("网关未返回逐词命中数，此处不做命中/未命中的判断"));
        row->addWidget(words);
    }
    row->addStretch();
    return line;
}
