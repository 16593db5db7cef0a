/*
 * Builds the event dialog's text column inside one content widget, which rebuild deletes and
 * recreates whenever the event, the transcript store's data or its loading state changes.
 * addSummary adds chips, moment, camera, the optional snapshot and the model-written details;
 * addTranscript adds the speech section. Transcript lines go into boxes a batch per event-loop
 * turn through addLineBoxes and m_pendingLines. The snapshot's URL is kept so a matching
 * imageLoaded can redraw it, and the load itself is asked for only while the pane is visible or as
 * it is shown.
 */
#include "UI/EventDetail/EventTextPane.h"

#include "Core/TextTrim.h"
#include "Playback/TranscriptStore.h"
#include "UI/Common/BusySpinner.h"
#include "UI/Media/EventPanels.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/EventDetail/DetailDivider.h"
#include "UI/Media/ThumbLoader.h"
#include "UI/EventDetail/LLMFieldParser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kSecondary(0x6e, 0x6e, 0x6e);
const QColor kAccent(0x0a, 0x84, 0xff);

// Seconds of the transcript window around the moment.
constexpr double kBefore = 120;
constexpr double kAfter = 300;

// Every label made here is plain text, so event and transcript strings are never read as markup;
// scale multiplies the point size (0.85 on a 12 pt font gives 10.2 pt) and secondary turns the
// text grey.
QLabel* text(const QString& content, QWidget* parent, double scale = 1.0, bool secondary = false)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (scale != 1.0) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * scale);
        label->setFont(font);
    }
    if (secondary)
        label->setStyleSheet(QStringLiteral("color: %1;").arg(kSecondary.name()));
    return label;
}

QLabel* selectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Fixed texts with phrases in bold: the bold parts and the outside tail are escaped.
QLabel* emphasized(const QString& before, const QString& bold, const QString& after, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // Only the three pieces are escaped while the b tags stay markup, so a "<" in any piece is
    // shown as a literal character.
    label->setText(before.toHtmlEscaped() + QStringLiteral("<b>") + bold.toHtmlEscaped() + QStringLiteral("</b>") +
                   after.toHtmlEscaped());
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.75);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kSecondary.name()));
    return label;
}

// A box on a rounded rectangle of a colour at a low opacity.
class TintedBox : public QWidget {
public:
    // alpha is a fraction from 0 to 1 laid onto the fill colour, so 0.07 of kSecondary gives a
    // faint grey panel behind the content.
    TintedBox(const QColor& color, double alpha, QWidget* parent)
        : QWidget(parent)
        , m_fill(color)
    {
        m_fill.setAlphaF(alpha);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The 6 px corner radius matches the border-radius given to the snapshot box.
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, m_fill);
    }

private:
    QColor m_fill;
};

}  // namespace

const QString EventTextPane::kNoSessionNote = QStringLiteral("未登录网关，快照要登录后才能看");

EventTextPane::EventTextPane(TranscriptStore* transcripts, ThumbLoader* thumbs, FrameURL frameURL, QWidget* parent)
    : QWidget(parent)
    , m_transcripts(transcripts)
    , m_thumbs(thumbs)
    , m_frameURL(std::move(frameURL))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both signals rebuild everything, so the spinner and the transcript body follow the store
    // without any copy of its state kept here.
    connect(transcripts, &TranscriptStore::changed, this, &EventTextPane::rebuild);
    connect(transcripts, &TranscriptStore::loadingChanged, this, &EventTextPane::rebuild);
    if (thumbs) {
        // The loader signals for every image it finishes; only the key equal to the current
        // snapshot URL, in the same fully encoded form used by cached, redraws the box.
        connect(thumbs, &ThumbLoader::imageLoaded, this, [this](const QString& key) {
            if (m_snapshotURL && key == m_snapshotURL->toString(QUrl::FullyEncoded))
                refreshSnapshot();
        });
    }
    // Built once here so the pane shows its no-event text before any setEvent call.
    rebuild();
}

QString EventTextPane::severityText(const QString& severity)
{
    // Matching ignores case only, so "CRITICAL" gives 高 while an unknown word such as "info" comes
    // back unchanged.
    const QString word = severity.toLower();
    if (word == u"high" || word == u"critical")
        return QStringLiteral("高");
    if (word == u"medium" || word == u"warning")
        return QStringLiteral("中");
    if (word == u"low")
        return QStringLiteral("低");
    return severity;
}

QColor EventTextPane::severityTint(const QString& severity)
{
    // The same word groups as severityText, so a chip's text and colour always agree; unknown
    // words fall to grey.
    const QString word = severity.toLower();
    if (word == u"high" || word == u"critical")
        return Qt::red;
    if (word == u"medium" || word == u"warning")
        return QColor(255, 149, 0);
    if (word == u"low")
        return QColor(52, 199, 89);
    return kSecondary;
}

void EventTextPane::setEvent(const std::optional<AIEvent>& event)
{
    m_event = event;
    rebuild();
}

void EventTextPane::rebuild()
{
    // The boxes still to come belong to the content going now.
    m_pendingLines.clear();
    m_lineBoxes = nullptr;
    // Deleting the old content also drops a queued addLineBoxes call, because that call's context
    // object is m_content.
    delete m_content;
    // The snapshot label died with the content; addSummary sets both again only when the new event
    // has a snapshot address and a session.
    m_snapshot = nullptr;
    m_snapshotURL.reset();
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);
    if (!m_event) {
        column->addWidget(text(QStringLiteral("没有可显示的事件"), m_content, 1.0, true));
    } else {
        addSummary(column, *m_event);
        column->addWidget(detailDivider(m_content));
        addTranscript(column, *m_event);
    }
    column->addStretch(1);
    layout()->addWidget(m_content);
    m_content->show();  // a layout would only show it on the next turn of the event loop
    // Loads only while visible; a hidden pane asks in showEvent instead, so content built in a
    // hidden dialog fetches nothing until it appears.
    if (m_snapshotURL && isVisible() && m_thumbs)
        m_thumbs->load(*m_snapshotURL);
}

void EventTextPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show asks for the current snapshot, covering content that was built while the pane was
    // hidden.
    if (m_snapshotURL && m_thumbs)
        m_thumbs->load(*m_snapshotURL);
}

void EventTextPane::addSummary(QVBoxLayout* column, const AIEvent& event)
{
    auto* block = new QVBoxLayout;
    block->setSpacing(10);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    if (!event.label.isEmpty())
        chips->addWidget(new MetaChip(event.label, kAccent, m_content));
    if (!event.type.isEmpty())
        chips->addWidget(new MetaChip(event.type, kSecondary, m_content));
    if (!event.severity.isEmpty())
        chips->addWidget(new MetaChip(severityText(event.severity), severityTint(event.severity), m_content));
    // A confidence chip appears only from 1 %, so a percentage of 0 shows none.
    if (event.confidencePercent() >= 1)
        chips->addWidget(
            new MetaChip(QStringLiteral("置信 %1%").arg(event.confidencePercent()), kSecondary, m_content));
    chips->addStretch(1);
    block->addLayout(chips);

    auto* when = new QHBoxLayout;
    when->setSpacing(6);
    when->addWidget(SymbolIcon::tintedLabel(QStringLiteral("clock"), 11, kSecondary, m_content));
    QLabel* moment = text(event.dateText() + u' ' + event.timeText(), m_content, 0.85, true);
    moment->setWordWrap(false);  // a wrapping label takes a narrow share of the row
    when->addWidget(moment);
    when->addWidget(SymbolIcon::tintedLabel(QStringLiteral("video"), 11, kSecondary, m_content));
    // Stretch 1 gives the camera name the rest of the row's width.
    when->addWidget(text(event.cameraName, m_content, 0.85, true), 1);
    block->addLayout(when);

    // A snapshot box exists only when a frameURL callback was given and it turns the path into an
    // address.
    if (const auto address = m_frameURL ? m_frameURL(event.snapshotPath) : std::nullopt) {
        m_snapshot = new QLabel(m_content);
        m_snapshot->setFixedHeight(130);
        m_snapshot->setAlignment(Qt::AlignCenter);
        m_snapshot->setStyleSheet(QStringLiteral("background: rgba(110,110,110,31); border-radius: 6px;"));
        // With no session check set the address is always used; when the check says no,
        // m_snapshotURL stays empty, so neither showEvent, rebuild nor imageLoaded ever fetches
        // it.
        if (!m_signedIn || m_signedIn()) {
            m_snapshotURL = address;
            refreshSnapshot();
        } else {
            m_snapshot->setTextFormat(Qt::PlainText);
            m_snapshot->setText(kNoSessionNote);
            // Appended to the existing style sheet so the background and rounded corners stay.
            m_snapshot->setStyleSheet(m_snapshot->styleSheet() + QStringLiteral("color: #6e6e73;"));
        }
        block->addWidget(m_snapshot);
    }

    block->addWidget(selectable(text(event.displayText(), m_content)));
    addModelDetails(block, event);
    column->addLayout(block);
}

void EventTextPane::refreshSnapshot()
{
    if (!m_snapshot || !m_snapshotURL)
        return;
    // Looks only in the loader's cache; on a miss the photo symbol stays until imageLoaded for
    // this key calls back here.
    const auto image = m_thumbs ? m_thumbs->cached(m_snapshotURL->toString(QUrl::FullyEncoded)) : std::nullopt;
    if (image) {
        // The width floor of 320 covers a label not yet laid out; a 1920×1080 image in a 400×130
        // box, for example, scales to about 231×130.
        const QSize box(qMax(m_snapshot->width(), 320), 130);
        m_snapshot->setPixmap(QPixmap::fromImage(image->scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        // The symbol property is emptied when a picture is shown and set to photo for the
        // placeholder, so the label tells which one it holds.
        m_snapshot->setProperty("symbol", QString());
    } else {
        m_snapshot->setPixmap(SymbolIcon::tinted(QStringLiteral("photo"), 28, kSecondary));
        m_snapshot->setProperty("symbol", QStringLiteral("photo"));
    }
}

void EventTextPane::addModelDetails(QVBoxLayout* column, const AIEvent& event)
{
    const QList<LLMField> fields = LLMFieldParser::parse(event.llmSummary);
    // Three outcomes: no fields and no raw text adds nothing; raw text that yields no fields is
    // shown whole under the raw heading; otherwise one row per parsed field.
    if (fields.isEmpty() && event.llmSummary.isEmpty())
        return;
    auto* box = new TintedBox(kSecondary, 0.07, m_content);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(9, 9, 9, 9);
    QLabel* heading = text(fields.isEmpty() ? QStringLiteral("二级理解原文") : QStringLiteral("二级理解"), box, 0.85, true);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    inner->addWidget(heading);
    if (fields.isEmpty()) {
        inner->setSpacing(4);
        inner->addWidget(selectable(text(event.llmSummary, box, 0.85)));
    } else {
        inner->setSpacing(5);
        for (const LLMField& field : fields) {
            auto* row = new QHBoxLayout;
            row->setSpacing(5);
            QLabel* name = text(field.label, box, 0.85, true);
            // A fixed 56 px name column lines up every field value.
            name->setFixedWidth(56);
            row->addWidget(name, 0, Qt::AlignTop);
            row->addWidget(selectable(text(field.value, box, 0.85)), 1, Qt::AlignTop);
            inner->addLayout(row);
        }
    }
    column->addWidget(box);
}

void EventTextPane::addTranscript(QVBoxLayout* column, const AIEvent& event)
{
    auto* block = new QVBoxLayout;
    block->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(SymbolIcon::tintedLabel(QStringLiteral("waveform"), 14, kAccent, m_content));
    QLabel* title = text(QStringLiteral("现场语音"), m_content);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    // The spinner is added only at build time; loadingChanged triggers a rebuild that adds or
    // drops it.
    if (m_transcripts->loading())
        header->addWidget(new BusySpinner(12, m_content));
    block->addLayout(header);
    addTranscriptBody(block, event);
    block->addWidget(emphasized(QStringLiteral("语音来自摄像头麦克风的实时流，"), QStringLiteral("录像文件本身不含音轨"),
                                QStringLiteral(" —— 所以右上角播放器没有声音，说话内容看这里。"), m_content));
    column->addLayout(block);
}

void EventTextPane::addTranscriptBody(QVBoxLayout* column, const AIEvent& event)
{
    const QString& camera = event.cameraName;
    // Checked in order: a read error, then no day file, then no timestamp, then lines in the
    // window, then speech elsewhere that day, then none at all.
    if (const auto& error = m_transcripts->errorText()) {
        column->addWidget(new ErrorBox(QStringLiteral("语音记录读不出来"), *error, m_content));
        return;
    }
    if (!m_transcripts->dayFileExists()) {
        column->addWidget(text(QStringLiteral("这一天还没有任何语音记录。"), m_content, 0.85, true));
        QLabel* why = new QLabel(m_content);
        why->setTextFormat(Qt::RichText);
        why->setWordWrap(true);
        why->setText(QStringLiteral("语音由本机 ASR 实时识别摄像头麦克风写入，只覆盖<b>已开麦的房间</b>，"
                                    "且只在<b>有人说话</b>时才产生记录。今天有语音的房间：") +
                     capText(m_transcripts->speechCameraListText(), kMaxProseTextChars).toHtmlEscaped());
        QFont small = why->font();
        small.setPointSizeF(small.pointSizeF() * 0.75);
        why->setFont(small);
        why->setStyleSheet(QStringLiteral("color: %1;").arg(kSecondary.name()));
        column->addWidget(why);
        return;
    }
    if (!event.timestamp) {
        column->addWidget(text(QStringLiteral("这条事件没有时间戳，无法对应语音记录。"), m_content, 0.85, true));
        return;
    }
    // For an event at 10:00:00 the window asked for runs from 09:58:00 to 10:05:00.
    QList<TranscriptLine> lines = m_transcripts->near(camera, *event.timestamp, kBefore, kAfter);
    if (!lines.isEmpty()) {
        m_lineBoxes = new QVBoxLayout;
        m_lineBoxes->setSpacing(8);
        column->addLayout(m_lineBoxes);
        // The count is taken before the move, as lines is empty afterwards.
        const qsizetype count = lines.size();
        m_pendingLines = std::move(lines);
        addLineBoxes();
        column->addWidget(text(QStringLiteral("共 %1 段 · 时间窗 事发前 2 分钟 ~ 后 5 分钟").arg(count), m_content,
                               0.75, true));
        return;
    }
    if (m_transcripts->hasAnySpeech(camera)) {
        column->addWidget(
            text(QStringLiteral("事发前后 2~5 分钟内，「%1」没有说话声。").arg(camera), m_content, 0.85, true));
        return;
    }
    column->addWidget(text(QStringLiteral("「%1」这一天没有任何语音记录 —— 该房间的麦克风可能没开，或它不在语音采集名单里。")
                               .arg(camera),
                           m_content, 0.85, true));
    column->addWidget(
        text(QStringLiteral("今天有语音的房间：") + capText(m_transcripts->speechCameraListText(), kMaxProseTextChars),
             m_content, 0.75, true));
}

void EventTextPane::addLineBoxes()
{
    // Laying out text takes time in proportion to its length: a turn of the event loop
    // takes boxes up to a page of text, and the rest follow in later turns.
    qsizetype laidOut = 0;
    qsizetype next = 0;
    // The first box always goes in, even when its text alone passes the budget, so each turn makes
    // progress; with a budget of 1000 and lines counting 600 characters, a turn adds two boxes and
    // stops.
    for (; next < m_pendingLines.size() && (next == 0 || laidOut < kMaxProseTextChars); ++next) {
        const TranscriptLine& line = m_pendingLines.at(next);
        auto* box = new TintedBox(kAccent, 0.08, m_content);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(8, 8, 8, 8);
        inner->setSpacing(2);
        auto* head = new QHBoxLayout;
        head->setSpacing(6);
        head->addWidget(text(line.clockText(), box, 0.75, true));
        head->addWidget(text(QString::asprintf("%.1fs", line.durationS), box, 0.75, true));
        head->addStretch(1);
        inner->addLayout(head);
        inner->addWidget(selectable(text(line.text, box)));
        m_lineBoxes->addWidget(box);
        // Shown by hand because the content is already visible, and a box added to it now would
        // otherwise wait for the layout.
        box->show();
        // Counts the clock text and the speech text; the duration label is not counted.
        laidOut += line.text.size() + line.clockText().size();
    }
    // Drops the lines just boxed, so the next turn starts at the first line still unboxed.
    m_pendingLines.remove(0, next);
    if (!m_pendingLines.isEmpty()) {
        // Queued with m_content as context, so a rebuild that deletes the content cancels the
        // rest.
        QTimer::singleShot(0, m_content, [this] { addLineBoxes(); });
    } else {
        // Cleared once all lines are boxed, so no pointer into the content outlives the work.
        m_lineBoxes = nullptr;
    }
}

QStringList EventTextPane::shownTexts() const
{
    QStringList texts;
    if (!m_content)
        return texts;
    // findChildren searches the whole tree, so texts inside the tinted boxes are included; labels
    // holding only a pixmap, such as the snapshot once its picture is set, have empty text and are
    // skipped.
    for (const QLabel* label : m_content->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}
