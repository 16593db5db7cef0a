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

    QVBoxLayout* inner = nullptr;
    QScrollArea* scroll = scrollColumn(this, 12, inner);
    QWidget* content = scroll->widget();
    m_top = new QVBoxLayout;
    m_top->setSpacing(12);
    inner->addLayout(m_top);
    m_rows =
        new EventRows([&gateway = m_model.gateway()](const QString& path) { return gateway.frameURL(path); }, content);
    m_rows->setObjectName(QStringLiteral("resultRows"));
    inner->addWidget(m_rows);
    inner->addStretch();
    column->addWidget(scroll, 1);

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setQuery(text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_model.runSearch(); });
    connect(m_button, &QPushButton::clicked, this, [this] { m_model.runSearch(); });
    connect(m_rows, &EventRows::eventActivated, this,
            [this](int index) { m_model.openEvent(m_rows->events(), index); });
    connect(&m_model, &AnalysisModel::changed, this, &SearchPane::rebuild);
    connect(&m_model, &AnalysisModel::searchResultsChanged, this, [this] {
        m_rows->setEvents(m_model.outcome() ? m_model.outcome()->events : QList<AIEvent>{});
    });
    rebuild();
}

void SearchPane::rebuild()
{
    if (m_field->text() != m_model.query())
        m_field->setText(m_model.query());
    m_button->setText(m_model.searchBusy() ? QStringLiteral("…") : QStringLiteral("检索"));
    m_button->setEnabled(!m_model.searchBusy() && !AnalysisModel::trimBlanks(m_model.query()).isEmpty());

    clear(m_promptRow);
    const bool showPrompts = !m_model.examplePrompts().isEmpty() && !m_model.outcome();
    m_prompts->setVisible(showPrompts);
    if (showPrompts) {
        for (const QString& prompt : m_model.examplePrompts()) {
            QWidget* link = linkButton(prompt, {}, m_prompts);
            connect(static_cast<QPushButton*>(link), &QPushButton::clicked, this,
                    [this, prompt] { m_model.useExamplePrompt(prompt); });
            m_promptRow->addWidget(link);
        }
        m_promptRow->addStretch();
    }

    clear(m_top);
    if (m_model.searchError())
        m_top->addWidget(new ErrorBox(QStringLiteral("检索失败"), *m_model.searchError(), this));
    if (m_model.searchBusy())
        m_top->addLayout(busyRow(QStringLiteral("检索中…"), this));
    const std::optional<SearchOutcome>& outcome = m_model.outcome();
    m_rows->setVisible(outcome && !outcome->events.isEmpty());
    if (!outcome)
        return;
    if (outcome->parsed)
        m_top->addWidget(parsedHints());
    QLabel* summary = text(outcome->summary.isEmpty() ? QStringLiteral("（网关没有给出结论句）") : outcome->summary, 12, this);
    summary->setObjectName(QStringLiteral("searchSummary"));
    QFont medium = summary->font();
    medium.setWeight(QFont::Medium);
    summary->setFont(medium);
    summary->setWordWrap(true);
    m_top->addWidget(summary);
    if (outcome->events.isEmpty()) {
        QLabel* none = text(QStringLiteral("没有匹配的事件"), 12, this, secondary());
        none->setObjectName(QStringLiteral("noMatches"));
        m_top->addWidget(none);
    }
}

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
    if (p.hadTime && !p.timeLabel.isEmpty())
        row->addWidget(new MetaChip(p.timeLabel, blue, line));
    if (p.hadCamera && !p.cameraNames.isEmpty())
        row->addWidget(new MetaChip(p.cameraNames.join(QStringLiteral("、")), blue, line));
    if (p.hadTime || p.hadCamera) {
        auto* bar = new QFrame(line);
        bar->setObjectName(QStringLiteral("hintDivider"));
        bar->setFrameShape(QFrame::VLine);
        bar->setFixedSize(1, 12);
        row->addWidget(bar);
    }
    if (p.keywords.isEmpty()) {
        row->addWidget(text(QStringLiteral("（未识别到关键词，按最近事件返回）"), 11, line, secondary()));
    } else if (outcome.keywordHits && outcome.keywordHits->size() == p.keywords.size()) {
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
