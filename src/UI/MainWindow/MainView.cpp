#include "UI/MainWindow/MainView.h"

#include "Backend/BackendHealthMonitor.h"
#include "Events/EventMonitor.h"
#include "Events/EventStore.h"
#include "Voice/WakeWordDetector.h"
#include "Devices/DeviceStore.h"
#include "Playback/RecordingLibrary.h"
#include "UI/DeviceSheets/AddDeviceView.h"
#include "UI/MainWindow/AlertBannerTimer.h"
#include "UI/Analysis/AnalysisView.h"
#include "UI/EventDetail/EventDetailDialog.h"
#include "UI/MainWindow/BackendDegradedBar.h"
#include "UI/MainWindow/DeviceOverview.h"
#include "UI/Events/EventBannerView.h"
#include "UI/Events/EventListView.h"
#include "UI/Common/FullScreenController.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Common/WindowFit.h"
#include "UI/LogViewer/LogView.h"
#include "UI/Live/MultiPlayerView.h"
#include "UI/Playback/PlaybackView.h"
#include "UI/DeviceSheets/ScanView.h"
#include "UI/MainWindow/SidebarResizeHandle.h"
#include "UI/MainWindow/SidebarView.h"
#include "UI/Live/SinglePlayerView.h"
#include "UI/Voice/WakeIndicatorView.h"
#include "UI/Voice/WakeStatusView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QChildEvent>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kBannerTopPadding = 14;
constexpr int kBannerGap = 6;  // kept clear between the card and a control it avoids

const QString kAppTitle = QStringLiteral("Vistrel");

// What takes a click or a key: buttons, fields, pickers, sliders, tabs, and widgets of
// the screens' own that take the focus on a click. Lists, pictures and cards are
// content the alert card may float over.
bool isControl(const QWidget* widget)
{
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
        || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QTabBar*>(widget))
        return true;
    return (widget->focusPolicy() & Qt::ClickFocus) && !qobject_cast<const QAbstractScrollArea*>(widget)
           && !qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
}

struct ToolbarButton {
    const char16_t* title;
    const char* symbol;
    const char16_t* help;
    void (MainNavigation::*action)();
};

const ToolbarButton kToolbarButtons[] = {
    {u"多画面监控", "square.grid.2x2", u"切换单画面/4画面/6画面监控", &MainNavigation::monitorToggle},
    {u"事件告警", "bell.badge", u"查看摄像头事件与订阅通道状态", &MainNavigation::eventsAction},
    {u"录像回放", "play.rectangle.on.rectangle", u"按日期回看录像，可拖动时间轴定位", &MainNavigation::playbackAction},
    {u"AI 事件分析", "doc.text.magnifyingglass", u"读一天发生了什么，并按自然语言检索事件", &MainNavigation::analysisAction},
    {u"添加设备", "plus", nullptr, &MainNavigation::addAction},
    {u"扫描", "dot.radiowaves.left.and.right", nullptr, &MainNavigation::scanAction},
    {u"日志", "list.bullet.rectangle", u"查看实时运行日志", &MainNavigation::logAction},
};

// What makes a detail screen a new one: its kind and, for the single view, the device's
// connection settings; the overview is rebuilt whenever what its cards show changes.
QString detailIdentity(const DetailRoute& route, const QList<CameraDevice>& devices)
{
    QString identity = QString::number(static_cast<int>(route.screen));
    if (route.screen == DetailScreen::SingleDevice)
        identity += QLatin1Char('|') + route.device->connectionKey();
    if (route.screen == DetailScreen::Overview) {
        for (const CameraDevice& device : devices)
            identity += QLatin1Char('|') + device.id.toString() + device.displayName()
                        + CameraDevice::protocolRawValue(device.protocolType);
    }
    return identity;
}

bool sameIgnoringPasswords(const QList<CameraDevice>& a, const QList<CameraDevice>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        CameraDevice left = a[i];
        left.password = b[i].password;
        if (left != b[i])
            return false;
    }
    return true;
}

// The live screens' black, shown while the keyring is still being read.
QWidget* credentialsWait()
{
    auto* blank = new QWidget;
    blank->setObjectName(QStringLiteral("credentialsWait"));
    blank->setAttribute(Qt::WA_StyledBackground);
    blank->setStyleSheet(QStringLiteral("#credentialsWait { background: black; }"));
    return blank;
}

}  // namespace

MainView::MainView(DeviceStore* store, QWidget* parent)
    : QMainWindow(parent)
    , m_store(store ? store : new DeviceStore)
    , m_recordings(new RecordingLibrary(this))
    , m_fullscreen(new FullScreenController(this, this))
    , m_bannerTimer(new AlertBannerTimer(EventStore::shared(), this))
{
    m_store->setParent(this);
    setMinimumSize(900, 600);
    WindowFit::resizeOnScreen(this, QSize(1280, 800));
    setWindowTitle(kAppTitle);
    m_knownDevices = m_store->devices();

    buildToolbar();
    buildLayout();

    auto* newWindow = new QAction(this);
    newWindow->setShortcut(QKeySequence::New);
    connect(newWindow, &QAction::triggered, this, &MainView::newWindowRequested);
    addAction(newWindow);
    auto* closeWindow = new QAction(this);
    closeWindow->setShortcut(QKeySequence::Close);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    addAction(closeWindow);

    connect(m_store, &DeviceStore::devicesChanged, this, &MainView::devicesChanged);
    m_loadingCredentials = m_store->isLoadingCredentials();
    connect(m_store, &DeviceStore::credentialsLoaded, this, &MainView::credentialsLoaded);
    connect(m_recordings, &RecordingLibrary::clipsChanged, this, &MainView::refresh);
    connect(m_fullscreen, &FullScreenController::isFullScreenChanged, this, &MainView::refresh);
    connect(&EventStore::shared(), &EventStore::alertEventChanged, this, &MainView::refreshBanner);
    connect(&EventStore::shared(), &EventStore::eventsChanged, this, &MainView::refresh);
    connect(&BackendHealthMonitor::shared(), &BackendHealthMonitor::statusChanged, this,
            &MainView::refreshDegradedBar);
    refresh();
    refreshDegradedBar();
    refreshBanner();
}

MainView::~MainView() = default;

void MainView::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("工具栏"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->toggleViewAction()->setEnabled(false);

    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->setIconSize(QSize(16, 16));

    m_sidebarToggle = m_toolbar->addAction(SymbolIcon::icon(QStringLiteral("sidebar.leading")), QStringLiteral("设备列表"));
    connect(m_sidebarToggle, &QAction::triggered, this, [this] { navigate([](MainNavigation& n) { n.toggleSidebar(); }); });
    m_toolbar->addSeparator();

    auto* voice = new QWidget(m_toolbar);
    auto* voiceRow = new QHBoxLayout(voice);
    voiceRow->setContentsMargins(0, 0, 0, 0);
    voiceRow->setSpacing(10);
    voiceRow->addWidget(new WakeIndicatorView(WakeWordDetector::shared(), 5, voice));
    voiceRow->addWidget(new WakeStatusView(WakeWordDetector::shared(), voice));
    auto* leading = new QWidget(m_toolbar);
    leading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* trailing = new QWidget(m_toolbar);
    trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(leading);
    m_toolbar->addWidget(voice);
    m_toolbar->addWidget(trailing);

    for (const ToolbarButton& button : kToolbarButtons) {
        QAction* action = m_toolbar->addAction(SymbolIcon::icon(QString::fromLatin1(button.symbol)),
                                               QString::fromUtf16(button.title));
        if (button.help)
            action->setToolTip(QString::fromUtf16(button.help));
        connect(action, &QAction::triggered, this, [this, step = button.action] { navigate([step](MainNavigation& n) { (n.*step)(); }); });
        m_toolbarActions << action;
    }

    // The live grid's own item: shown only while the grid is the screen, in a place kept
    // for it on every screen, so the buttons before it never change places.
    m_fullScreenAction = new QAction(SymbolIcon::icon(QStringLiteral("arrow.up.left.and.arrow.down.right")),
                                     QStringLiteral("全屏"), this);
    m_fullScreenAction->setToolTip(QStringLiteral("进入全屏（ESC 退出）"));
    connect(m_fullScreenAction, &QAction::triggered, m_fullscreen, &FullScreenController::enterFullScreen);
    m_toolbarActions << m_fullScreenAction;
    auto* fullScreenPlace = new QWidget(m_toolbar);
    m_fullScreenButton = new QToolButton(fullScreenPlace);
    m_fullScreenButton->setAutoRaise(true);
    m_fullScreenButton->setToolButtonStyle(m_toolbar->toolButtonStyle());
    m_fullScreenButton->setIconSize(m_toolbar->iconSize());
    m_fullScreenButton->setDefaultAction(m_fullScreenAction);
    m_fullScreenButton->adjustSize();
    fullScreenPlace->setFixedSize(m_fullScreenButton->size());
    m_toolbar->addWidget(fullScreenPlace);
}

QAction* MainView::toolbarAction(const QString& title) const
{
    if (m_sidebarToggle->text() == title)
        return m_sidebarToggle;
    for (QAction* action : m_toolbarActions) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

void MainView::buildLayout()
{
    m_root = new QWidget(this);
    auto* column = new QVBoxLayout(m_root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_degradedSlot = new QVBoxLayout;
    m_degradedSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_degradedSlot);

    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    SidebarView::Actions actions;
    actions.monitor = [this] { navigate([](MainNavigation& n) { n.monitorAction(); }); };
    actions.events = [this] { navigate([](MainNavigation& n) { n.eventsAction(); }); };
    actions.playback = [this] { navigate([](MainNavigation& n) { n.playbackAction(); }); };
    actions.analysis = [this] { navigate([](MainNavigation& n) { n.analysisAction(); }); };
    actions.select = [this](const std::optional<QUuid>& id) { navigate([&](MainNavigation& n) { n.select(id); }); };
    actions.edit = [this](const CameraDevice& device) { navigate([&](MainNavigation& n) { n.editAction(device); }); };
    actions.scan = [this] { navigate([](MainNavigation& n) { n.scanAction(); }); };
    m_sidebar = new SidebarView(m_store, m_recordings, std::move(actions), m_root);
    m_handle = new SidebarResizeHandle(
        m_root, [this](int x) { navigate([x](MainNavigation& n) { n.dragSidebar(x); }); }, m_root);
    m_row->addWidget(m_sidebar);
    m_row->addWidget(m_handle);
    column->addLayout(m_row, 1);
    setCentralWidget(m_root);
}

void MainView::watchScreen(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool MainView::eventFilter(QObject* watched, QEvent* event)
{
    // Every widget of the screen is watched, and each one it makes later: whatever may
    // have moved one of its controls (the window or the degraded bar resizing the screen,
    // a bar or a form coming or going in it) has the card placed again.
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
            watchScreen(static_cast<QWidget*>(child));
        placeBannerLater();
        break;
    case QEvent::ChildRemoved:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        placeBannerLater();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainView::refresh()
{
    const NavigationState& s = m_navigation.state();
    const bool fullScreen = m_fullscreen->isFullScreen();
    m_toolbar->setVisible(!fullScreen);
    m_sidebarToggle->setToolTip(s.showSidebar ? QStringLiteral("隐藏设备列表") : QStringLiteral("显示设备列表"));
    const bool sidebarVisible = m_navigation.sidebarVisible(fullScreen);
    m_sidebar->setVisible(sidebarVisible);
    m_handle->setVisible(sidebarVisible);
    m_sidebar->setFixedWidth(s.sidebarWidth);
    m_sidebar->refresh(s);
    refreshDetail();
    m_fullScreenAction->setVisible(m_screen == DetailScreen::Monitor && !fullScreen);
    m_fullScreenButton->setVisible(m_fullScreenAction->isVisible());
    // The window takes the title of the screen it shows.
    setWindowTitle(m_detail->windowTitle().isEmpty() ? kAppTitle : m_detail->windowTitle());
    refreshSheets();
}

void MainView::refreshDetail()
{
    const NavigationState& s = m_navigation.state();
    const QList<CameraDevice>& devices = m_store->devices();
    const DetailRoute route = m_navigation.route(devices);
    // A live screen started before the keyring has answered would connect without the
    // password and warn of a missing one: it waits on a blank screen instead.
    const bool waitForCredentials = m_loadingCredentials
                                    && (route.screen == DetailScreen::Monitor || route.screen == DetailScreen::SingleDevice);
    const QString identity = waitForCredentials ? QStringLiteral("credentials") : detailIdentity(route, devices);
    if (m_detail && identity == m_detailIdentity) {
        if (auto* playback = qobject_cast<PlaybackView*>(m_detail))
            playback->setSeekRequest(s.playbackSeek);
        if (auto* single = qobject_cast<SinglePlayerView*>(m_detail))
            single->setDevice(*route.device);
        return;
    }

    QWidget* next = nullptr;
    switch (waitForCredentials ? DetailScreen::Overview : route.screen) {
    case DetailScreen::Events:
        next = new EventListView(
            m_store,
            [this](const CameraDevice& device, const QDateTime& time) {
                navigate([&](MainNavigation& n) { n.eventMomentAction(device, time); });
            },
            [this](const CameraDevice& device) { navigate([&](MainNavigation& n) { n.eventDeviceAction(device); }); });
        break;
    case DetailScreen::Playback:
        next = new PlaybackView(m_store, m_recordings, s.playbackSeek);
        break;
    case DetailScreen::Analysis:
    {
        auto* analysis = new AnalysisView(m_store, m_recordings, [this](const QString& camera, const QDateTime& time) {
            navigate([&](MainNavigation& n) { n.analysisMomentAction(camera, time); });
        });
        // Every opening is a new dialog over the window, handing moments on to playback.
        connect(analysis, &AnalysisView::eventOpened, this, [analysis](const QList<AIEvent>& events, int index) {
            EventDetailDialog::open(analysis, events, index, analysis->library(), analysis->openEventMoment());
        });
        next = analysis;
        break;
    }
    case DetailScreen::Monitor:
        next = new MultiPlayerView(
            m_store, m_fullscreen,
            [this](const CameraDevice& device) { navigate([&](MainNavigation& n) { n.tileOpenAction(device); }); },
            [this](const CameraDevice& device) { navigate([&](MainNavigation& n) { n.editAction(device); }); });
        break;
    case DetailScreen::SingleDevice: {
        const CameraDevice device = *route.device;
        next = new SinglePlayerView(device, m_store, [this, id = device.id] {
            for (const CameraDevice& current : m_store->devices()) {
                if (current.id == id)
                    return navigate([&](MainNavigation& n) { n.editAction(current); });
            }
        });
        break;
    }
    case DetailScreen::Overview: {
        if (waitForCredentials) {
            next = credentialsWait();
            break;
        }
        DeviceOverview::Actions actions;
        actions.openDevice = [this](const QUuid& id) { navigate([&](MainNavigation& n) { n.select(id); }); };
        actions.showMonitor = [this] { navigate([](MainNavigation& n) { n.overviewMonitorAction(); }); };
        actions.addDevice = [this] { navigate([](MainNavigation& n) { n.addAction(); }); };
        next = new DeviceOverview(devices, std::move(actions));
        break;
    }
    }
    if (m_detail) {
        m_row->removeWidget(m_detail);
        m_detail->deleteLater();
    }
    m_detail = next;
    m_screen = route.screen;
    m_detailIdentity = identity;
    m_row->addWidget(m_detail, 1);
    watchScreen(m_detail);
    if (m_banner) {
        m_banner->raise();
        placeBannerLater();
    }
}

void MainView::refreshSheets()
{
    const NavigationState& s = m_navigation.state();
    auto present = [this](QPointer<QDialog>& slot, QDialog* sheet, void (MainNavigation::*close)()) {
        slot = sheet;
        connect(sheet, &QDialog::finished, this, [this, close] { navigate([close](MainNavigation& n) { (n.*close)(); }); });
        sheet->open();
    };
    if (s.showAddSheet && !m_addSheet)
        present(m_addSheet, new AddDeviceView(m_store, std::nullopt, this), &MainNavigation::closeAddSheet);
    if (s.editingDevice && (!m_editSheet || m_editSheetDevice != s.editingDevice->id)) {
        if (m_editSheet)
            m_editSheet->disconnect(this), m_editSheet->close();
        m_editSheetDevice = s.editingDevice->id;
        present(m_editSheet, new AddDeviceView(m_store, s.editingDevice, this), &MainNavigation::closeEditSheet);
    }
    if (s.showScanSheet && !m_scanSheet)
        present(m_scanSheet, new ScanView(m_store, this), &MainNavigation::closeScanSheet);
    if (s.showLogSheet && !m_logSheet)
        present(m_logSheet, new LogView(this), &MainNavigation::closeLogSheet);
}

void MainView::devicesChanged()
{
    const QList<CameraDevice>& devices = m_store->devices();
    if (m_loadingCredentials) {
        // Passwords arriving from the keyring complete the loaded list; they are not a
        // change of the user's devices. Any other change waits for the end of the load.
        if (!sameIgnoringPasswords(devices, m_knownDevices))
            m_syncAfterLoad = true;
    } else if (devices != m_knownDevices) {
        EventMonitor::shared().sync(devices);
    }
    m_knownDevices = devices;
    refresh();
}

void MainView::credentialsLoaded()
{
    if (!m_loadingCredentials)
        return;
    m_loadingCredentials = false;
    m_knownDevices = m_store->devices();
    if (std::exchange(m_syncAfterLoad, false))
        EventMonitor::shared().sync(m_knownDevices);
    refresh();  // live screens start now, with every password in hand
}

void MainView::refreshDegradedBar()
{
    const BackendHealthMonitor::Status& status = BackendHealthMonitor::shared().status();
    // Later, not now: the status may change from inside the old bar's own retry click.
    if (m_degradedBar) {
        m_degradedBar->hide();
        m_degradedBar->deleteLater();
        m_degradedBar = nullptr;
    }
    if (!status.isTrouble())
        return;
    m_degradedBar = new BackendDegradedBar(status, [] { BackendHealthMonitor::shared().refresh(); }, m_root);
    m_degradedSlot->addWidget(m_degradedBar);
}

void MainView::refreshBanner()
{
    const auto& alert = EventStore::shared().alertEvent();
    if (m_banner && alert && m_banner->event().id == alert->id)
        return;
    if (m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (!alert)
        return;
    // Floats over the screen, in no layout: nothing under it moves as it comes and goes.
    m_banner = new EventBannerView(*alert, [this] { openBanner(); }, [this] { dismissBanner(); }, m_root);
    m_banner->show();
    m_banner->raise();
    placeBanner();
    placeBannerLater();
}

void MainView::placeBannerLater()
{
    // Once per turn of the event loop, queued behind the layout requests the change set
    // off, so the controls have their new places by then. The card is no widget of the
    // screen: its own moves ask for nothing.
    if (!m_banner || m_placementPending)
        return;
    m_placementPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_placementPending = false;
            placeBanner();
        },
        Qt::QueuedConnection);
}

void MainView::placeBanner()
{
    if (!m_banner)
        return;
    // Centred over the screen, not the sidebar, and so under the degraded bar, whose texts
    // and retry stay in sight; then down past every control of the screen it would cover.
    // Only the part of the screen inside the window counts: a screen may be cut off.
    const QRect detail = QRect(m_detail->mapTo(m_root, QPoint()), m_detail->size()) & m_root->rect();
    const QSize size(std::min({m_banner->sizeHint().width(), EventBannerView::kMaxWidth, detail.width()}),
                     m_banner->sizeHint().height());
    const int x = detail.x() + (detail.width() - size.width()) / 2;
    const int first = detail.y() + kBannerTopPadding;
    QList<QRect> controls;
    for (QWidget* widget : m_detail->findChildren<QWidget*>()) {
        // A dialog or popup the screen opened is a window of its own, not under the card.
        if (isControl(widget) && widget->window() == m_root->window() && widget->isVisibleTo(m_root))
            controls << QRect(widget->mapTo(m_root, QPoint()), widget->size());
    }
    QRect card(QPoint(x, first), size);
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect& control : controls) {
            if (card.adjusted(0, -kBannerGap, 0, kBannerGap).intersects(control)) {
                card.moveTop(control.bottom() + 1 + kBannerGap);
                moved = true;
            }
        }
    }
    // A screen covered in controls from top to bottom: the card keeps the top.
    if (card.bottom() > detail.bottom())
        card.moveTop(first);
    m_banner->setGeometry(card);
}

void MainView::openBanner()
{
    EventStore& events = EventStore::shared();
    const auto alert = events.alertEvent();
    if (!alert)
        return;
    std::optional<CameraDevice> device;
    for (const CameraDevice& candidate : m_store->devices()) {
        if (candidate.id == alert->deviceID) {
            device = candidate;
            break;
        }
    }
    navigate([&](MainNavigation& n) { n.bannerOpenAction(device, alert->timestamp); });
    events.setAlertEvent(std::nullopt);
}

void MainView::dismissBanner()
{
    EventStore::shared().setAlertEvent(std::nullopt);
}
