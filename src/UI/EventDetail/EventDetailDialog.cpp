/*
 * Shows one event of a list in a dialog and keeps three things in step with the current index: the
 * header labels, the text pane and the player. The constructor builds the widgets and sets the
 * text pane, but the recording lookup and the transcript load wait until showEvent runs the first
 * time. From then on, stepEvent repeats both for each new event. A serial number discards lookup
 * answers that arrive after the event changed or the dialog was hidden, and every non-spontaneous
 * hide stops the player.
 */
#include "UI/EventDetail/EventDetailDialog.h"

#include "Backend/GatewayClient.h"
#include "Playback/PlaybackViewModel.h"
#include "Playback/RecordingLibrary.h"
#include "Playback/TranscriptStore.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Media/ThumbLoader.h"
#include "UI/EventDetail/DetailDivider.h"
#include "UI/EventDetail/EventRecordingLookup.h"
#include "UI/EventDetail/EventTextPane.h"
#include "UI/EventDetail/EventVideoPane.h"
#include "UI/EventDetail/KeyButton.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QColor kAccent(0x0a, 0x84, 0xff);

// Header buttons never take keyboard focus; the arrow keys reach previous and next through
// clickOnKey instead.
QToolButton* headerButton(QWidget* parent, const QString& symbol, const QString& help)
{
    QToolButton* b = SymbolIcon::toolButton(symbol, help, parent);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

// m_index is clamped into the list: index 7 with 3 events gives 2, and an empty list gives 0, for
// which event() returns nullptr.
EventDetailDialog::EventDetailDialog(const QList<AIEvent>& events, int index, RecordingLibrary* library,
                                     OpenInPlayback onOpenInPlayback, QWidget* parent, EventDetailParts parts)
    : QDialog(parent)
    , m_events(events)
    , m_library(library)
    , m_onOpenInPlayback(std::move(onOpenInPlayback))
    , m_playback(parts.playback ? std::move(parts.playback) : std::make_unique<PlaybackViewModel>())
    , m_transcripts(new TranscriptStore(
          parts.transcriptRoot.isEmpty() ? TranscriptStore::defaultRoot() : parts.transcriptRoot, this))
    , m_index(std::clamp(index, 0, std::max(int(events.size()) - 1, 0)))
{
    setWindowTitle(QStringLiteral("AI 事件详情"));
    setMinimumSize(940, 580);

    auto frameURL = parts.frameURL;
    auto signedIn = parts.signedIn;
    // The gateway's session check is the default only together with the gateway's frameURL. A
    // caller that supplies frameURL but no signedIn hands the text pane an empty check.
    if (!frameURL) {
        frameURL = [](const QString& path) { return GatewayClient::shared().frameURL(path); };
        if (!signedIn)
            signedIn = [] { return GatewayClient::shared().isLoggedIn(); };
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(detailDivider(this));
    auto* work = new QHBoxLayout;
    work->setSpacing(0);
    m_video = new EventVideoPane(m_playback.get(), this);
    m_video->setMinimumWidth(460);
    m_video->onNoticeClosed = [this] { setNotice(std::nullopt); };
    work->addWidget(m_video, 1);
    work->addWidget(detailDivider(this, Qt::Vertical));
    auto* scroll = new QScrollArea(this);
    scroll->setFixedWidth(348);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text = new EventTextPane(m_transcripts, parts.thumbs ? parts.thumbs : &ThumbLoader::shared(), frameURL, scroll);
    m_text->setSessionCheck(std::move(signedIn));
    scroll->setWidget(m_text);
    work->addWidget(scroll);
    column->addLayout(work, 1);

    // The text pane gets the event now, so the details show before the dialog appears; playback
    // and transcripts start in showEvent.
    m_text->setEvent(event() ? std::optional<AIEvent>(*event()) : std::nullopt);
    refreshHeader();
}

EventDetailDialog::~EventDetailDialog()
{
    // The player is stopped before the unique_ptr destroys it, whichever way the dialog ends.
    m_playback->stop();
}

// The dialog is window-modal but show() does not block. With WA_DeleteOnClose, the returned
// pointer is valid only until the dialog closes.
EventDetailDialog* EventDetailDialog::open(QWidget* parent, const QList<AIEvent>& events, int index,
                                           RecordingLibrary* library, OpenInPlayback onOpenInPlayback)
{
    auto* dialog = new EventDetailDialog(events, index, library, std::move(onOpenInPlayback),
                                         parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    return dialog;
}

const AIEvent* EventDetailDialog::event() const
{
    return m_index >= 0 && m_index < m_events.size() ? &m_events[m_index] : nullptr;
}

QDateTime EventDetailDialog::transcriptDay() const
{
    const AIEvent* shown = event();
    // An event without a timestamp falls back to the current time, so the transcripts of today are
    // loaded.
    const QDateTime moment = shown && shown->timestamp ? *shown->timestamp : QDateTime::currentDateTime();
    const QTimeZone zone = TranscriptStore::zone();
    // The day is taken in the transcript store's zone, not the local one. An event shortly after
    // midnight in that zone gets that day's 00:00, even where local time still shows the previous
    // date.
    return moment.toTimeZone(zone).date().startOfDay(zone);
}

QWidget* EventDetailDialog::makeHeader()
{
    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(SymbolIcon::tintedLabel(QStringLiteral("sparkles"), 16, kAccent, header));
    auto* title = new QLabel(QStringLiteral("AI 事件详情"), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    row->addWidget(title);
    m_cameraChip = new QLabel(header);
    // Camera names are shown as plain text, so markup in a name is not rendered.
    m_cameraChip->setTextFormat(Qt::PlainText);
    m_cameraChip->setStyleSheet(QStringLiteral("background: rgba(10,132,255,41); border-radius: 8px; padding: 1px 6px;"));
    row->addWidget(m_cameraChip);
    m_when = new QLabel(header);
    m_when->setTextFormat(Qt::PlainText);
    m_when->setStyleSheet(QStringLiteral("color: #6e6e6e;"));
    row->addWidget(m_when);
    row->addStretch(1);

    m_navigation = new QWidget(header);
    auto* navigation = new QHBoxLayout(m_navigation);
    navigation->setContentsMargins(0, 0, 0, 0);
    m_previous = headerButton(m_navigation, QStringLiteral("chevron.up"), QStringLiteral("上一条事件（↑）"));
    clickOnKey(m_previous, QKeySequence(Qt::Key_Up));
    m_position = new QLabel(m_navigation);
    m_position->setStyleSheet(QStringLiteral("color: #6e6e6e;"));
    m_next = headerButton(m_navigation, QStringLiteral("chevron.down"), QStringLiteral("下一条事件（↓）"));
    clickOnKey(m_next, QKeySequence(Qt::Key_Down));
    navigation->addWidget(m_previous);
    navigation->addWidget(m_position);
    navigation->addWidget(m_next);
    row->addWidget(m_navigation);
    connect(m_previous, &QToolButton::clicked, this, [this] { stepEvent(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { stepEvent(1); });

    m_handOver = headerButton(header, QStringLiteral("arrow.up.forward.app"),
                              QStringLiteral("跳到完整回放页（可按设备按日期翻其它录像）"));
    m_handOver->setText(QStringLiteral("在回放页打开"));
    m_handOver->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->addWidget(m_handOver);
    connect(m_handOver, &QToolButton::clicked, this, [this] {
        const AIEvent* shown = event();
        // The same three conditions make refreshHeader hide this button, so the guard only matters
        // for a click that comes some other way.
        if (!shown || !shown->timestamp || !m_onOpenInPlayback)
            return;
        // The event's own camera name: the playback screen matches folders itself.
        m_onOpenInPlayback(shown->cameraName, *shown->timestamp);
        // accept() closes the dialog, and the hide stops the player before the playback screen
        // takes over.
        accept();
    });

    m_close = headerButton(header, QStringLiteral("xmark"), QStringLiteral("关闭（Esc）"));
    m_close->setText(QStringLiteral("关闭"));
    m_close->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->addWidget(m_close);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    return header;
}

void EventDetailDialog::refreshHeader()
{
    const AIEvent* shown = event();
    m_cameraChip->setVisible(shown);
    m_when->setVisible(shown);
    if (shown) {
        m_cameraChip->setText(shown->cameraName);
        m_when->setText(shown->dateText() + u' ' + shown->timeText());
    }
    const int count = int(m_events.size());
    // With fewer than two events the navigation is hidden. Its "1 / 0" text for an empty list is
    // therefore never seen.
    m_navigation->setVisible(count >= 2);
    m_previous->setEnabled(count >= 2 && m_index > 0);
    m_next->setEnabled(count >= 2 && m_index < count - 1);
    m_position->setText(QStringLiteral("%1 / %2").arg(m_index + 1).arg(count));
    m_handOver->setVisible(shown && shown->timestamp && m_onOpenInPlayback);
}

void EventDetailDialog::stepEvent(int step)
{
    const int next = m_index + step;
    // A step of zero, or one leading past either end, changes nothing; there is no wrap-around.
    if (next < 0 || next >= m_events.size() || next == m_index)
        return;
    m_index = next;
    refreshHeader();
    // Dereferencing is valid here because next was just checked to lie inside the list.
    m_text->setEvent(*event());
    // Before the first show only the header and text follow the index. showEvent then loads
    // whichever event is current.
    if (m_didInit) {
        loadCurrentEvent();
        loadTranscriptsIfDayChanged();
    }
}

void EventDetailDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Showing the dialog again after a hide does not reload. The first show rescans the library so
    // the lookup sees current recordings.
    if (m_didInit)
        return;
    m_didInit = true;
    if (m_library)
        m_library->rescan();
    // A clip played to its end stays on its last frame.
    m_playback->onEnded = nullptr;
    loadCurrentEvent();
    loadTranscriptsIfDayChanged();
}

void EventDetailDialog::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    // Only hides the program makes itself (close, accept, reject, hide()) bump the serial and stop
    // playback. Spontaneous ones from the window system leave the clip playing.
    if (!e->spontaneous()) {
        ++m_lookupSerial;
        m_playback->stop();
    }
}

void EventDetailDialog::loadCurrentEvent()
{
    setNotice(std::nullopt);
    // Without a library there is no lookup and no notice; the player just stops.
    if (!m_library) {
        m_playback->stop();
        return;
    }
    const quint64 serial = ++m_lookupSerial;
    // The shared flag tells whether the lookup answered within the call. It stays alive on the
    // heap if the answer comes later.
    const auto answered = std::make_shared<bool>(false);
    lookUpEventRecording(*m_library, event(), this, [this, serial, answered](const EventRecording& found) {
        *answered = true;
        // Bumping the serial in stepEvent or hideEvent makes any older pending answer end here.
        if (serial != m_lookupSerial)
            return;  // another event was chosen, or the dialog closed, meanwhile
        if (found.clip)
            m_playback->load(*found.clip, found.offset, true);
        else
            m_playback->stop();
        setNotice(found.notice);
    });
    // Stopping only when the answer is still pending keeps a clip that was loaded synchronously.
    // The previous event's clip does not keep playing while the lookup runs.
    if (!*answered)
        m_playback->stop();  // the pane reads "正在定位录像…" until the clip is measured
}

void EventDetailDialog::loadTranscriptsIfDayChanged()
{
    const QDateTime day = transcriptDay();
    // The first call always loads, because the empty optional never equals a day. Stepping between
    // events of the same day does not reload the store.
    if (m_transcriptDayLoaded == day)
        return;
    m_transcriptDayLoaded = day;
    m_transcripts->load(day);
}

// notice() and the video pane always show the same value because both are set here.
void EventDetailDialog::setNotice(const std::optional<QString>& notice)
{
    m_notice = notice;
    m_video->setNotice(notice);
}
