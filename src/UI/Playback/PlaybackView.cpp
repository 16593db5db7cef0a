/*
 * Builds the playback screen around a view model and a controller it owns, stacking header, notice
 * bar, clip list, video surface, transport bar, scrubber and day timeline, then routes the
 * controller's and view model's signals to the refresh each part needs. Selection and day-clip
 * changes rebuild every part through refreshAll, while position reports go through
 * RefreshWithNextPicture and touch only the time-dependent parts. Showing the screen installs an
 * application-wide key filter and calls the controller's appear; hiding removes the filter and
 * calls disappear, and a spontaneous show or hide skips both. A seek request reaches the
 * controller at once after it has initialised, otherwise through appear.
 */
#include "UI/Playback/PlaybackView.h"

#include "Playback/PlaybackViewModel.h"
#include "Playback/RecordingLibrary.h"
#include "UI/Media/RefreshWithNextPicture.h"
#include "UI/Media/ScrubBar.h"
#include "UI/Playback/ClipListPanel.h"
#include "UI/Playback/DayTimelinePanel.h"
#include "UI/Playback/PlaybackController.h"
#include "UI/Playback/PlaybackHeader.h"
#include "UI/Playback/TransportBar.h"
#include "UI/Playback/VideoSurface.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Thin plain grey rule between the screen's sections: horizontal by default, vertical between the
// clip list and the player column.
QFrame* divider(QWidget* parent, QFrame::Shape shape = QFrame::HLine)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: #6e6e6e;"));
    return line;
}

}  // namespace

// m_playback is declared before m_controller, so the view model exists when the controller's
// constructor takes it; both are parented to this widget and live as long as the screen.
PlaybackView::PlaybackView(DeviceStore* store, RecordingLibrary* library,
                           const std::optional<PlaybackSeekRequest>& seekRequest, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_library(library)
    , m_playback(new PlaybackViewModel(this))
    , m_controller(new PlaybackController(library, m_playback, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new PlaybackHeader(m_controller, store, this);
    column->addWidget(m_header);
    column->addWidget(divider(this));
    m_noticeBar = new PlaybackNoticeBar(m_controller, this);
    column->addWidget(m_noticeBar);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    m_clipList = new ClipListPanel(m_controller, this);
    // The clip list keeps 296 pixels; the player column, added with stretch 1, takes all remaining
    // width.
    m_clipList->setFixedWidth(296);
    body->addWidget(m_clipList);
    body->addWidget(divider(this, QFrame::VLine));

    auto* player = new QVBoxLayout;
    player->setSpacing(0);
    m_surface = new VideoSurface(m_controller, this);
    // Stretch 1 gives the picture all spare height; the rows below keep their own heights.
    player->addWidget(m_surface, 1);
    player->addWidget(divider(this));
    m_transport = new TransportBar(m_controller, this);
    player->addWidget(m_transport);
    player->addWidget(divider(this));
    auto* scrubRow = new QHBoxLayout;
    scrubRow->setContentsMargins(14, 6, 14, 6);
    m_scrubber = new ScrubBar(this);
    m_scrubber->setFixedHeight(18);
    m_scrubber->onBegan = [this] { m_controller->scrubBegan(); };
    m_scrubber->onChanged = [this](double x) { m_controller->scrubChanged(x); };
    m_scrubber->onEnded = [this](double x) { m_controller->scrubEnded(x); };
    // The scrubber works in fractions of the clip: at 0.5 of a 120-second clip the label shows
    // timeText(60).
    m_scrubber->label = [this](double x) { return PlaybackViewModel::timeText(x * m_playback->duration()); };
    scrubRow->addWidget(m_scrubber);
    player->addLayout(scrubRow);
    player->addWidget(divider(this));
    m_timeline = new DayTimelinePanel(m_controller, this);
    player->addWidget(m_timeline);
    body->addLayout(player, 1);
    column->addLayout(body, 1);

    // Broad changes rebuild every part; the narrower signals below each refresh only the part they
    // affect.
    connect(m_controller, &PlaybackController::selectionChanged, this, &PlaybackView::refreshAll);
    connect(m_controller, &PlaybackController::dayClipsChanged, this, &PlaybackView::refreshAll);
    connect(m_controller, &PlaybackController::noticeChanged, m_noticeBar, &PlaybackNoticeBar::refresh);
    connect(m_controller, &PlaybackController::locatingChanged, m_surface, &VideoSurface::refresh);
    connect(m_controller, &PlaybackController::autoAdvanceChanged, m_transport, &TransportBar::refresh);
    connect(m_controller, &PlaybackController::readoutChanged, m_timeline, &DayTimelinePanel::refreshPosition);
    connect(m_controller, &PlaybackController::pendingTrashChanged, this, &PlaybackView::askTrash);
    // A finished library scan changes the header's status items, so only the header refreshes.
    connect(m_library, &RecordingLibrary::scanFinished, m_header, &PlaybackHeader::refresh);
    // Position reports come ten times a second: they touch only cursor, read-outs,
    // scrubber and the current row, painted with the next picture.
    m_positionRefresh = new RefreshWithNextPicture(
        m_playback->player()->frameSlot(), [this] { return m_playback->isPlaying() && !m_playback->isScrubbing(); },
        [this] { refreshPosition(); }, this);
    connect(m_playback, &PlaybackViewModel::positionChanged, m_positionRefresh, &RefreshWithNextPicture::request);
    // A new duration changes the read-out's total and whether the scrubber is enabled, so it
    // refreshes at once rather than waiting for a picture.
    connect(m_playback, &PlaybackViewModel::durationChanged, this, &PlaybackView::refreshPosition);
    connect(m_playback, &PlaybackViewModel::isPlayingChanged, this, [this] {
        m_transport->refresh();
        m_clipList->refreshCurrentRow();
    });
    connect(m_playback, &PlaybackViewModel::rateChanged, m_transport, &TransportBar::refresh);
    connect(m_playback, &PlaybackViewModel::errorTextChanged, m_surface, &VideoSurface::refresh);
    // A new current clip changes the surface's page, the transport buttons, the list's selection
    // and every position read-out.
    connect(m_playback, &PlaybackViewModel::currentChanged, this, [this] {
        m_surface->refresh();
        m_transport->refresh();
        m_clipList->refreshSelection();
        refreshPosition();
    });

    // At construction m_request is still empty, so a non-empty request is stored and announced; if
    // the controller has not initialised it waits for showEvent.
    setSeekRequest(seekRequest);
    refreshAll();
}

PlaybackView::~PlaybackView()
{
    // Mirrors hideEvent for a screen destroyed while shown, and clears the view model's onEnded
    // callback.
    qApp->removeEventFilter(this);
    m_playback->onEnded = nullptr;
}

void PlaybackView::setSeekRequest(const std::optional<PlaybackSeekRequest>& request)
{
    // An identical request is ignored, so sending it again neither re-emits seekRequestApplied nor
    // seeks again; an empty request clears m_request but keeps m_applied.
    if (request == m_request)
        return;
    m_request = request;
    if (!request)
        return;
    m_applied = request;
    emit seekRequestApplied(*request);
    if (m_controller->didInit())
        m_controller->applySeek(*request);
}

void PlaybackView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;  // a window restored from the task bar: the screen was never hidden
    qApp->installEventFilter(this);
    // The first appearance passes the stored request; after initialisation requests are applied in
    // setSeekRequest, so later appearances pass none.
    m_controller->appear(m_controller->didInit() ? std::nullopt : m_request);
    refreshAll();
}

void PlaybackView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;  // minimised: playback goes on
    qApp->removeEventFilter(this);
    m_controller->disappear();
}

bool PlaybackView::eventFilter(QObject* watched, QEvent* event)
{
    // Events other than key presses, and keys while the screen is hidden, take the default path.
    if (event->type() != QEvent::KeyPress || !isVisible())
        return QWidget::eventFilter(watched, event);
    // Keys for this window only: a dialog, a menu or a popup list keeps its own.
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver || receiver->window() != window())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Only unmodified keys count; the keypad flag is ignored, so keypad arrows act too, while
    // Shift+Space passes through.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QToolButton* target = nullptr;
    switch (key->key()) {
    case Qt::Key_Left:
        target = m_transport->backButton();
        break;
    case Qt::Key_Right:
        target = m_transport->forwardButton();
        break;
    case Qt::Key_Space:
        target = m_transport->playButton();
        break;
    default:
        return false;
    }
    // Checked only for the three handled keys, after the switch, so a field the user types in
    // keeps them.
    if (isTypingField(receiver))
        return false;
    // The key is consumed even when its button is disabled: Space with no clip does nothing and
    // reaches no other widget.
    if (target->isEnabled())
        target->click();
    return true;
}

bool PlaybackView::isTypingField(const QWidget* widget)
{
    // A date or number field is set with its arrows or popup; keys in it drive the player.
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly() && !qobject_cast<const QAbstractSpinBox*>(line->parentWidget());
    // Read-only editors and every other widget type hand the keys to the player.
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    return false;
}

void PlaybackView::refreshAll()
{
    m_header->refresh();
    m_noticeBar->refresh();
    // Unlike refreshPosition, this rebuilds the whole clip list and the timeline's clips.
    m_clipList->rebuild();
    m_surface->refresh();
    m_transport->refresh();
    m_timeline->refreshClips();
    refreshScrubber();
}

// Only the time-dependent parts, so it stays light enough for ten calls a second.
void PlaybackView::refreshPosition()
{
    m_transport->refreshTime();
    m_timeline->refreshPosition();
    m_clipList->refreshCurrentRow();
    refreshScrubber();
}

void PlaybackView::refreshScrubber()
{
    // Enabled only with a current clip and a positive duration.
    m_scrubber->setEnabled(m_playback->current().has_value() && m_playback->duration() > 0);
    m_scrubber->setProgress(m_playback->progress());
}

void PlaybackView::askTrash()
{
    const auto& pending = m_controller->pendingTrash();
    // Nothing to ask when the pending trash is gone, and no second dialog while one is open.
    if (!pending || m_confirmation)
        return;
    const QString question = QStringLiteral("移入废纸篓？");
    // Window managers may not show a dialog's title: the question opens the text too. One
    // plain label keeps each line whole and a folder name shows as named.
    m_confirmation = new QMessageBox(QMessageBox::Warning, question,
                                     question + QStringLiteral("\n\n片段会进废纸篓（可恢复），源文件不会被直接删除。\n") +
                                         pending->camera + QStringLiteral(" / ") + pending->fileName(),
                                     QMessageBox::NoButton, this);
    m_confirmation->setTextFormat(Qt::PlainText);
    // Window-modal blocks only this window, and open() returns at once; the answer arrives through
    // finished.
    m_confirmation->setWindowModality(Qt::WindowModal);
    QPushButton* cancel = m_confirmation->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    QPushButton* move = m_confirmation->addButton(QStringLiteral("移入废纸篓"), QMessageBox::DestructiveRole);
    // Return and Esc both keep the clip; only a deliberate press of the button moves it.
    m_confirmation->setDefaultButton(cancel);
    m_confirmation->setEscapeButton(cancel);
    move->setAutoDefault(false);
    // Any ending other than a press of move, including Esc or closing the dialog, cancels;
    // m_confirmation is cleared first so the next request can open a new dialog.
    connect(m_confirmation, &QMessageBox::finished, this, [this, move] {
        const bool confirmed = m_confirmation->clickedButton() == move;
        m_confirmation->deleteLater();
        m_confirmation = nullptr;
        if (confirmed)
            m_controller->confirmTrash();
        else
            m_controller->cancelTrash();
    });
    m_confirmation->open();
}
