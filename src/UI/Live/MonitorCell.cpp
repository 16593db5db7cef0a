/*
 * One live tile. It owns a player made by the environment, hands stream setup to a StreamStarter,
 * shows the picture in a TilePictureView with a StreamOverlay above it, and runs a
 * TilePictureTally while playing. The cell starts when the program shows it and stops when it is
 * hidden or destroyed; m_running makes a repeated stop do nothing. Player and starter signals all
 * end in refreshOverlay, which copies the starter's overlay state. After a sub-stream failure the
 * cell restarts once with m_fellBackToMain set, and a left-button release inside the tile calls
 * onOpen.
 */
#include "UI/Live/MonitorCell.h"

#include "Log/LogCenter.h"
#include "Player/PlayerViewModel.h"
#include "UI/Live/StreamOverlay.h"
#include "UI/Live/StreamStarter.h"
#include "UI/Live/TilePictureTally.h"
#include "UI/Live/TilePictureView.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

namespace {

const QString kCategory = QStringLiteral("监控");

}  // namespace

// The initialisers depend on each other: the starter and the picture view take m_player, and the
// tally takes m_display. Members initialise in declaration order, so that order must put these
// first. The tally reads the name through m_device on each call, so it sees later setDevice calls.
MonitorCell::MonitorCell(const CameraDevice& device, bool fill, bool useSubStream, std::function<void()> onOpen,
                         std::function<void()> onEdit, const LiveEnvironment& environment, QWidget* parent)
    : QFrame(parent)
    , m_device(device)
    , m_useSubStream(useSubStream)
    , m_onOpen(std::move(onOpen))
    , m_player(environment.makePlayer(this))
    , m_starter(new StreamStarter(m_player, LiveScreen::Tile, device, this))
    , m_display(new TilePictureView(m_player->displayLayer(), fill, this))
    , m_tally(new TilePictureTally(
          m_display, [this] { return m_device.displayName(); }, environment.scaledDelay(std::chrono::minutes(1)), this))
    , m_overlay(new StreamOverlay(LiveScreen::Tile, [this] { retry(); }, std::move(onEdit), this))
    , m_name(new QLabel(device.displayName(), this))
{
    setObjectName(QStringLiteral("monitorCell"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#monitorCell { background: black; }"
                                 "#tileName { color: white; background: rgba(0,0,0,140); border-radius: 8px;"
                                 " padding: 2px 6px; font-size: 11px; }"));
    m_name->setObjectName(QStringLiteral("tileName"));
    m_name->setTextFormat(Qt::PlainText);
    // The name is drawn by the picture from an image of this label, made when the name
    // or the width changes; the label itself stays hidden, so a picture repaints only
    // the picture. The picture also draws the tile's border.
    m_name->hide();

    // Only state changes go through playerStateChanged, which handles the fallback. Waiting-time
    // and first-frame changes only redraw the overlay, and the first frame is also logged with how
    // long it waited.
    connect(m_player, &PlayerViewModel::stateChanged, this, &MonitorCell::playerStateChanged);
    connect(m_player, &PlayerViewModel::waitingSecondsChanged, this, &MonitorCell::refreshOverlay);
    connect(m_player, &PlayerViewModel::hasFirstFrameChanged, this, [this] {
        refreshOverlay();
        if (m_player->hasFirstFrame())
            LogCenter::shared().info(kCategory, m_device.displayName() + QStringLiteral(" 已出画面（连接后等待 ")
                                                    + QString::number(m_player->waitingSeconds()) + QStringLiteral("s）"));
    });
    connect(m_starter, &StreamStarter::resolveErrorChanged, this, &MonitorCell::refreshOverlay);
    // Draws the initial overlay before any signal has arrived.
    refreshOverlay();
}

MonitorCell::~MonitorCell()
{
    // stop() returns at once for a cell that never started.
    stop();
}

void MonitorCell::setDevice(const CameraDevice& device)
{
    m_device = device;
    m_starter->setDevice(device);
    m_name->setText(device.displayName());
    // The picture draws the name from an image of the label, so the image must be rebuilt after
    // the label's text changes.
    refreshCaption();
}

std::optional<QString> MonitorCell::failureReason() const
{
    return m_starter->failureReason();
}

void MonitorCell::start()
{
    // Unlike stop, start has no m_running check; this is what lets retry() and the fallback start
    // the stream again while the cell runs.
    m_running = true;
    m_tally->start();
    m_starter->start(wantsSubStream());
}

void MonitorCell::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_tally->stop();
    m_starter->abandon();
    m_player->stop();
}

void MonitorCell::retry()
{
    // Clears the last resolve error before starting again.
    m_starter->clearResolveError();
    start();
}

void MonitorCell::playerStateChanged()
{
    const PlayerViewModel::PlaybackState& state = m_player->state();
    // Only the first failure of a sub-stream, and only on a device with a distinct sub-stream,
    // triggers the fallback; later failures only refresh the overlay.
    if (m_useSubStream && !m_fellBackToMain && state.kind == PlayerViewModel::PlaybackState::Kind::failed
        && m_device.hasDistinctSubStream()) {
        m_fellBackToMain = true;
        LogCenter::shared().warn(kCategory, m_device.displayName() + QStringLiteral(" 子码流不可用（") + state.message
                                                + QStringLiteral("），回退主码流"));
        m_starter->clearResolveError();
        // The player is still inside its failure report; start once it has returned.
        QTimer::singleShot(0, this, [this] {
            if (m_running)
                start();
        });
    }
    refreshOverlay();
}

void MonitorCell::refreshOverlay()
{
    m_overlay->setState(m_starter->overlayState());
}

void MonitorCell::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Spontaneous show and hide events come from the window system, such as a minimised window, so
    // they neither start nor stop playback; only the program showing or hiding the cell does.
    if (!event->spontaneous() && !m_running)
        start();
}

void MonitorCell::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (!event->spontaneous())
        stop();
}

void MonitorCell::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    m_display->setGeometry(rect());
    m_overlay->setGeometry(rect());
    refreshCaption();
}

void MonitorCell::refreshCaption()
{
    // Limits the label to the tile width less 8, matching the 4-pixel caption offset on each side,
    // so the rendered badge fits inside the tile.
    m_name->setMaximumWidth(std::max(0, width() - 8));
    m_display->setCaption(VideoDisplayView::renderBadge(*m_name), QPoint(4, 4));
}

void MonitorCell::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release, and only while the pointer is still inside the tile, so a press dragged off
    // the tile opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
        m_onOpen();
}
