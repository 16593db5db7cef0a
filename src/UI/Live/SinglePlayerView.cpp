/*
 * Shows one device full size: a picture area with the video, a status overlay and, while the PTZ
 * controller reports enabled, a PTZ pad in the bottom-right corner, above an info bar. The stream
 * starts through StreamStarter on the first real show. leave stops it on a real hide or on
 * destruction, and m_running keeps starts and stops paired. The PTZ controller is prepared by a
 * delay timer after the show. Player and starter signals all lead to refresh, which redraws the
 * overlay state and the bar labels.
 */
#include "UI/Live/SinglePlayerView.h"

#include "Devices/DeviceStore.h"
#include "Ptz/PTZController.h"
#include "UI/Live/PTZPadView.h"
#include "UI/Live/StreamOverlay.h"
#include "UI/Live/StreamStarter.h"
#include "Player/PlayerViewModel.h"
#include "Video/VideoDisplayView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Distance in pixels between the PTZ pad and the picture's right and bottom edges.
constexpr int kPadMargin = 12;

QLabel* barLabel(const QString& style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

QString shownText(const QLabel* label)
{
    // A hidden label reads as empty, so barTexts reports only what is on screen.
    return label->isHidden() ? QString() : label->text();
}

}  // namespace

QString resolutionBarText(int width, int height)
{
    // A width below 1 means no resolution yet, and gives empty text. 1920 × 1080 gives 1920×1080.
    if (width < 1)
        return {};
    return QStringLiteral("%1×%2").arg(width).arg(height);
}

QString fpsBarText(double fps)
{
    // The rate is rounded to a whole number, so 24.6 gives 25 fps.
    return QString::asprintf("%.0f", fps) + QStringLiteral(" fps");
}

SinglePlayerView::SinglePlayerView(const CameraDevice& device, DeviceStore* store, std::function<void()> onEdit,
                                   const LiveEnvironment& environment, QWidget* parent)
    : QWidget(parent)
    , m_device(device)
    , m_store(store)
    , m_onEdit(std::move(onEdit))
    , m_env(environment)
    , m_player(environment.makePlayer(this))
    , m_ptz(environment.makePTZ(device, this))
    , m_starter(new StreamStarter(m_player, LiveScreen::Single, device, this))
    , m_picture(new QWidget(this))
    , m_display(new VideoDisplayView(m_player->displayLayer(), false, m_picture))
    , m_overlay(new StreamOverlay(LiveScreen::Single, [this] { retry(); }, m_onEdit, m_picture))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_picture->setObjectName(QStringLiteral("picture"));
    m_picture->setAttribute(Qt::WA_StyledBackground);
    m_picture->setStyleSheet(QStringLiteral("#picture { background: black; }"));
    m_picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // m_picture has no layout, so its resizes are caught here to re-place the display, overlay and
    // pad.
    m_picture->installEventFilter(this);
    column->addWidget(m_picture, 1);

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setSpacing(16);
    m_name = barLabel(QStringLiteral("font-weight: 600;"), bar);
    m_protocol = barLabel(QStringLiteral("font-size: 10px; color: palette(mid); background: rgba(128,128,128,46);"
                                         " border-radius: 7px; padding: 2px 6px;"),
                          bar);
    m_credentials = barLabel(QStringLiteral("color: orange; font-size: 11px;"), bar);
    m_credentials->setToolTip(QStringLiteral("摄像头通常要求认证，点右侧「编辑」补录"));
    m_resolution = barLabel(QStringLiteral("color: palette(mid);"), bar);
    m_fps = barLabel(QStringLiteral("color: palette(mid);"), bar);
    m_live = barLabel(QStringLiteral("color: #34c759; font-size: 11px;"), bar);
    m_live->setText(QStringLiteral("● 实时"));
    for (QWidget* item : {m_name, m_protocol, m_credentials, m_resolution, m_fps})
        row->addWidget(item);
    row->addStretch();
    row->addWidget(m_live);
    // The edit button exists only when an edit callback was given; barTexts reports whether it is
    // there.
    if (m_onEdit) {
        m_edit = new QPushButton(QStringLiteral("⚙ 编辑"), bar);
        m_edit->setToolTip(QStringLiteral("修改名称、账号密码、取流地址"));
        connect(m_edit, &QPushButton::clicked, this, [this] { m_onEdit(); });
        row->addWidget(m_edit);
    }
    m_stop = new QPushButton(QStringLiteral("停止"), bar);
    // Stopping also drops a lookup under way: nothing restarts the stream on this screen.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_starter->abandon();
        m_player->stop();
    });
    row->addWidget(m_stop);
    column->addWidget(bar);

    m_ptzDelay.setSingleShot(true);
    // The PTZ preparation delay also goes through the environment's scaledDelay.
    m_ptzDelay.setInterval(m_env.scaledDelay(kPTZPrepareDelay));
    connect(&m_ptzDelay, &QTimer::timeout, this, [this] { m_ptz->prepare(); });
    connect(m_ptz, &PTZController::enabledChanged, this, &SinglePlayerView::ptzEnabledChanged);

    for (auto signal : {&PlayerViewModel::stateChanged, &PlayerViewModel::resolutionChanged,
                        &PlayerViewModel::fpsChanged, &PlayerViewModel::hasFirstFrameChanged,
                        &PlayerViewModel::waitingSecondsChanged})
        connect(m_player, signal, this, &SinglePlayerView::refresh);
    connect(m_starter, &StreamStarter::resolveErrorChanged, this, &SinglePlayerView::refresh);
    // Passes the device to the starter and draws the bar for the first time.
    setDevice(device);
}

SinglePlayerView::~SinglePlayerView()
{
    leave();
}

void SinglePlayerView::setDevice(const CameraDevice& device)
{
    m_device = device;
    m_starter->setDevice(device);
    refresh();
}

std::optional<QString> SinglePlayerView::failureReason() const
{
    return m_starter->failureReason();
}

SinglePlayerView::BarTexts SinglePlayerView::barTexts() const
{
    return {shownText(m_name),       shownText(m_protocol), shownText(m_credentials), shownText(m_resolution),
            shownText(m_fps),        shownText(m_live),     m_edit != nullptr};
}

void SinglePlayerView::start()
{
    m_running = true;
    m_starter->start(false);
}

void SinglePlayerView::leave()
{
    m_ptzDelay.stop();
    // The PTZ timer is stopped in every case. The rest runs only while running, so a second leave
    // does nothing.
    if (!m_running)
        return;
    m_running = false;
    m_starter->abandon();
    m_player->stop();
    m_ptz->stopMove();
}

void SinglePlayerView::retry()
{
    // The old resolve error is cleared before the new start, so the overlay does not keep showing
    // it.
    m_starter->clearResolveError();
    start();
}

void SinglePlayerView::refresh()
{
    m_overlay->setState(m_starter->overlayState());

    m_name->setText(m_device.displayName());
    m_protocol->setText(CameraDevice::protocolRawValue(m_device.protocolType).toUpper());
    m_credentials->setText(QStringLiteral("⚠ 未配置账号密码"));
    // The warning appears when either the username or the password is empty.
    m_credentials->setVisible(m_device.username.isEmpty() || m_device.password.isEmpty());
    const QSize resolution = m_player->resolution();
    m_resolution->setText(resolutionBarText(resolution.width(), resolution.height()));
    m_resolution->setVisible(resolution.width() >= 1);
    m_fps->setText(fpsBarText(m_player->fps()));
    // The live mark needs both a playing state and a first frame, so it does not appear while the
    // player is still waiting.
    m_live->setVisible(m_player->state().kind == PlayerViewModel::PlaybackState::Kind::playing
                       && m_player->hasFirstFrame());
}

void SinglePlayerView::ptzEnabledChanged()
{
    // The pad is created when PTZ becomes enabled and deleted when it is disabled. m_ptzExpanded
    // keeps the fold state across re-creations.
    if (m_ptz->enabled() && !m_pad) {
        m_pad = new PTZPadView(m_ptz, m_ptzExpanded, m_picture);
        connect(m_pad, &PTZPadView::expandedChanged, this, [this](bool expanded) { m_ptzExpanded = expanded; });
        connect(m_pad, &PTZPadView::sizeChanged, this, &SinglePlayerView::placePictureLayers);
        m_pad->show();
    } else if (!m_ptz->enabled() && m_pad) {
        delete m_pad;
        m_pad = nullptr;
    }
    placePictureLayers();
}

void SinglePlayerView::placePictureLayers()
{
    const QRect area = m_picture->rect();
    m_display->setGeometry(area);
    m_overlay->setGeometry(area);
    if (m_pad) {
        m_pad->adjustSize();
        // Keeps the pad's bottom-right corner kPadMargin pixels inside the picture. In an 800-wide
        // picture a 156-wide pad goes at x = 800 − 12 − 156 = 632.
        m_pad->move(area.right() + 1 - kPadMargin - m_pad->width(), area.bottom() + 1 - kPadMargin - m_pad->height());
        m_pad->raise();
    }
}

bool SinglePlayerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_picture && event->type() == QEvent::Resize)
        placePictureLayers();
    return QWidget::eventFilter(watched, event);
}

void SinglePlayerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring a minimised window, or a show while already running, does not restart the stream
    // or the PTZ preparation.
    if (event->spontaneous() || m_running)
        return;
    start();
    m_ptzDelay.start();
}

void SinglePlayerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        leave();
}
