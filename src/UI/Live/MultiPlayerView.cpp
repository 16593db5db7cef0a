/*
 * Shows the store's devices one page at a time as a grid of MonitorCell tiles, with a floating
 * GridControlBar and, in full screen, an ESC hint. Layout choice, paging and store changes all end
 * in rebuildTiles. It does nothing until the first real show. After that it reuses tiles whose key
 * is still on the page, creates the missing ones, and hides and defers deletion of those that
 * left. There is no layout manager: placeTiles and placeOverlays position every child by hand on
 * each rebuild and resize. Mouse activity and full-screen changes fade the bar in. In full screen
 * one single-shot timer fades the bar out again and a second one hides the hint.
 */
#include "UI/Live/MultiPlayerView.h"

#include "Devices/DeviceStore.h"
#include "UI/Common/FullScreenController.h"
#include "UI/Live/GridControlBar.h"
#include "UI/Live/MonitorCell.h"
#include "UI/Common/MouseActivityMonitor.h"
#include "UI/Common/PlaceholderView.h"
#include "UI/Common/SymbolIcon.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Gap in pixels between the bar's bottom edge and the view's bottom edge, used by placeOverlays.
constexpr int kBarBottomSpace = 16;
// Distance in pixels from the view's top edge to the ESC hint.
constexpr int kHintTopSpace = 44;

}  // namespace

// m_deviceCount starts at the store's current count, so the first devicesChanged can tell whether
// the count really changed. The bar starts fully opaque and m_controlsVisible starts true, so an
// early setControlsVisible(true) does nothing.
MultiPlayerView::MultiPlayerView(DeviceStore* store, FullScreenController* fullscreen, DeviceAction onOpenDevice,
                                 DeviceAction onEditDevice, const LiveEnvironment& environment, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_fullscreen(fullscreen)
    , m_onOpenDevice(std::move(onOpenDevice))
    , m_onEditDevice(std::move(onEditDevice))
    , m_env(environment)
    , m_deviceCount(int(store->devices().size()))
    , m_mouse(new MouseActivityMonitor(this))
    , m_empty(new QWidget(this))
    , m_escHint(new QLabel(QStringLiteral("按 ESC 退出全屏"), this))
    , m_escHintOpacity(new QGraphicsOpacityEffect(m_escHint))
    , m_bar(new GridControlBar(this))
    , m_barOpacity(new QGraphicsOpacityEffect(m_bar))
    , m_barFade(new QPropertyAnimation(m_barOpacity, "opacity", this))
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("multiPlayerView"));
    setWindowTitle(QStringLiteral("多画面监控"));  // the main window takes its screen's title
    setStyleSheet(QStringLiteral("#multiPlayerView { background: black; }"
                                 "#escHint { color: white; font-size: 13px; font-weight: 500;"
                                 " background: rgba(0,0,0,153); border: 1px solid rgba(255,255,255,51);"
                                 " border-radius: 15px; padding: 8px 14px; }"));

    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(12);
    emptyColumn->setAlignment(Qt::AlignCenter);
    QLabel* note = centredNote(QStringLiteral("暂无设备，请先添加摄像机"), m_empty);
    // The empty-state symbol takes the note's disabled text colour, so both read as secondary
    // text.
    const QColor secondary = note->palette().color(QPalette::Disabled, QPalette::WindowText);
    QLabel* symbol = SymbolIcon::tintedLabel(QStringLiteral("video.slash"), 48, secondary, m_empty);
    symbol->setObjectName(QStringLiteral("emptySymbol"));
    symbol->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(symbol);
    emptyColumn->addWidget(note);

    m_escHint->setObjectName(QStringLiteral("escHint"));
    // The hint lets mouse events through, so it never blocks clicks on the tiles beneath it.
    m_escHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_escHint->setGraphicsEffect(m_escHintOpacity);
    m_escHint->hide();

    m_bar->setGraphicsEffect(m_barOpacity);
    m_barOpacity->setOpacity(1.0);
    m_barFade->setDuration(250);
    m_barFade->setEasingCurve(QEasingCurve::InOutQuad);

    m_hideTimer.setSingleShot(true);
    // Both delays pass through the environment's scaledDelay, so the environment decides the real
    // interval behind the 3000 ms and 2500 ms constants.
    m_hideTimer.setInterval(m_env.scaledDelay(kAutoHideDelay));
    connect(&m_hideTimer, &QTimer::timeout, this, [this] { setControlsVisible(false); });
    m_hintTimer.setSingleShot(true);
    m_hintTimer.setInterval(m_env.scaledDelay(kEscHintDuration));
    connect(&m_hintTimer, &QTimer::timeout, this, [this] { setEscHintVisible(false); });

    connect(m_bar, &GridControlBar::layoutChosen, this, &MultiPlayerView::chooseLayout);
    connect(m_bar, &GridControlBar::previousPage, this, &MultiPlayerView::previousPage);
    connect(m_bar, &GridControlBar::nextPage, this, &MultiPlayerView::nextPage);
    connect(m_bar, &GridControlBar::enterFullScreen, this, [this] { m_fullscreen->enterFullScreen(); });
    connect(m_bar, &GridControlBar::exitFullScreen, this, [this] { m_fullscreen->exitFullScreen(); });
    connect(m_store, &DeviceStore::devicesChanged, this, &MultiPlayerView::devicesChanged);
    connect(m_fullscreen, &FullScreenController::isFullScreenChanged, this, &MultiPlayerView::fullScreenChanged);
    connect(m_mouse, &MouseActivityMonitor::lastActivityChanged, this, &MultiPlayerView::activity);
    // The bar shows the initial layout and device count before any show; no tiles exist yet
    // because m_didInitLayout is still false.
    refreshBar();
}

MultiPlayerView::~MultiPlayerView()
{
    // Deleting here runs each remaining tile's destructor, which stops its stream, while the view
    // is still whole. Tiles already handed to deleteLater were removed from m_tiles, so none is
    // deleted twice.
    for (auto& [key, tile] : m_tiles)
        delete tile;
}

int MultiPlayerView::effectivePage() const
{
    // m_page is stored as it is; GridPaging works out the page actually reported for the current
    // count and layout.
    return GridPaging::effectivePage(m_page, m_deviceCount, m_layout);
}

int MultiPlayerView::pageCount() const
{
    return GridPaging::pageCount(m_deviceCount, m_layout);
}

void MultiPlayerView::chooseLayout(GridLayout layout)
{
    m_layout = layout;
    // The page is normalised for the new layout before the rebuild, so a page that no longer
    // exists is not kept.
    m_page = GridPaging::effectivePage(m_page, m_deviceCount, layout);
    rebuildTiles();
}

void MultiPlayerView::previousPage()
{
    m_page = GridPaging::previous(m_page, m_deviceCount, m_layout);
    rebuildTiles();
}

void MultiPlayerView::nextPage()
{
    m_page = GridPaging::next(m_page, m_deviceCount, m_layout);
    rebuildTiles();
}

QList<MonitorCell*> MultiPlayerView::tiles() const
{
    QList<MonitorCell*> out;
    // m_order gives list order. at() requires every key to be present, which rebuildTiles ensures
    // by assigning m_tiles and m_order together.
    for (const QString& key : m_order)
        out << m_tiles.at(key);
    return out;
}

void MultiPlayerView::devicesChanged()
{
    const int count = int(m_store->devices().size());
    // The page is adjusted only when the count changes, from the old and new counts. The rebuild
    // runs in every case, because a device's name or settings can change without the count
    // changing.
    if (count != m_deviceCount) {
        m_page = GridPaging::afterDeviceCountChange(m_page, m_deviceCount, count, m_layout);
        m_deviceCount = count;
    }
    rebuildTiles();
}

void MultiPlayerView::rebuildTiles()
{
    refreshBar();
    if (!m_didInitLayout)
        return;  // nothing plays before the grid is first shown
    const QList<CameraDevice>& devices = m_store->devices();
    // The range comes from the list's own size. After devicesChanged this equals m_deviceCount.
    const GridPaging::Range range = GridPaging::visible(m_page, int(devices.size()), m_layout);

    QList<QString> order;
    // kept gathers the tiles of the new page. Each reused tile is erased from m_tiles, so whatever
    // is left in m_tiles afterwards has left the page.
    std::map<QString, MonitorCell*> kept;
    for (int i = range.start; i < range.end; ++i) {
        const CameraDevice& device = devices[i];
        // A list that repeats an entry (the same identifier and settings) still gives
        // each entry a tile of its own, kept across redraws by its place among the repeats.
        QString key = device.connectionKey();
        // The check is against kept, so only repeats on the same page are numbered. Three entries
        // with key K become K, K#2 and K#3.
        for (int repeat = 2; kept.count(key); ++repeat)
            key = device.connectionKey() + QStringLiteral("#") + QString::number(repeat);
        order << key;
        auto found = m_tiles.find(key);
        if (found != m_tiles.end()) {
            // A reused tile only takes the new name and details; its player keeps running.
            found->second->setDevice(device);
            kept[key] = found->second;
            m_tiles.erase(found);
            continue;
        }
        const QUuid id = device.id;
        // The callbacks capture the id, not the device, and look it up in the store when called,
        // so they act on current details. If the device is gone, nothing is called.
        auto lookUp = [this, id](const DeviceAction& action) {
            for (const CameraDevice& current : m_store->devices()) {
                if (current.id == id)
                    return action(current);
            }
        };
        kept[key] = new MonitorCell(
            device, true, true, [lookUp, this] { lookUp(m_onOpenDevice); }, [lookUp, this] { lookUp(m_onEditDevice); },
            m_env, this);
    }
    // Tiles that left the page stop now (hidden) and go once their callbacks have returned.
    for (auto& [key, tile] : m_tiles) {
        tile->hide();
        tile->deleteLater();
    }
    m_tiles = std::move(kept);
    m_order = order;
    // The empty state appears only when the page has no tiles.
    m_empty->setVisible(m_order.isEmpty());
    placeTiles();
    // Tiles are shown after their geometry is set, so a tile's first show, which starts its
    // stream, already has its final size.
    for (const QString& key : m_order)
        m_tiles.at(key)->show();
    // Overlays are raised again, because tiles created in this rebuild would otherwise stack above
    // them.
    placeOverlays();
}

void MultiPlayerView::placeTiles()
{
    const int columns = gridColumns(m_layout);
    // rows is at least 1, so an empty page does not divide by zero below.
    const int rows = std::max(1, GridPaging::rows(int(m_order.size()), m_layout));
    const int w = width();
    const int h = height();
    for (int i = 0; i < m_order.size(); ++i) {
        const int column = i % columns;
        const int row = i / columns;
        // Edges come from i * w / columns, so rounding never leaves gaps or overlaps. With w =
        // 1001 and two columns, column 0 spans 0–499 and column 1 spans 500–1000.
        const QRect cell(QPoint(column * w / columns, row * h / rows),
                         QPoint((column + 1) * w / columns - 1, (row + 1) * h / rows - 1));
        m_tiles.at(m_order[i])->setGeometry(cell);
    }
    m_empty->setGeometry(rect());
}

void MultiPlayerView::placeOverlays()
{
    m_bar->adjustSize();
    // Centred horizontally, with its bottom kBarBottomSpace pixels above the view's bottom edge.
    m_bar->move((width() - m_bar->width()) / 2, height() - kBarBottomSpace - m_bar->height());
    m_bar->raise();
    m_escHint->adjustSize();
    m_escHint->move((width() - m_escHint->width()) / 2, kHintTopSpace);
    m_escHint->raise();
}

void MultiPlayerView::refreshBar()
{
    m_bar->setModel({m_layout, effectivePage(), pageCount(), m_deviceCount, m_fullscreen->isFullScreen()});
    // The model can change the bar's size, so it is re-measured and re-placed.
    placeOverlays();
}

void MultiPlayerView::fullScreenChanged(bool fullScreen)
{
    // Any full-screen change shows the bar and cancels the countdown. Only entering full screen
    // restarts it, so outside full screen the bar stays.
    setControlsVisible(true);
    m_hideTimer.stop();
    if (fullScreen) {
        scheduleAutoHide();
        showEscHint();
    } else {
        setEscHintVisible(false);
    }
    refreshBar();
}

void MultiPlayerView::activity()
{
    setControlsVisible(true);
    // Outside full screen activity only shows the bar; no hide is scheduled.
    if (m_fullscreen->isFullScreen())
        scheduleAutoHide();
}

void MultiPlayerView::scheduleAutoHide()
{
    m_hideTimer.start();
}

void MultiPlayerView::showEscHint()
{
    setEscHintVisible(true);
    m_hintTimer.start();
}

void MultiPlayerView::setControlsVisible(bool visible)
{
    // Returning early keeps repeated mouse movement from restarting the fade again and again.
    if (visible == m_controlsVisible)
        return;
    m_controlsVisible = visible;
    // Hidden, the bar lets clicks through to the tiles beneath.
    m_bar->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    // The bar's own attribute does not cover its child buttons, so each child gets it as well.
    for (QWidget* child : m_bar->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    m_barFade->stop();
    // The fade starts from the current opacity, so reversing it midway carries on from where it
    // was.
    m_barFade->setStartValue(m_barOpacity->opacity());
    m_barFade->setEndValue(visible ? 1.0 : 0.0);
    m_barFade->start();
}

void MultiPlayerView::setEscHintVisible(bool visible)
{
    // The flag records the request. The label shows only when the view is also in full screen.
    m_escHintVisible = visible;
    m_escHint->setVisible(visible && m_fullscreen->isFullScreen());
    m_escHint->raise();
}

void MultiPlayerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show, such as restoring a minimised window, changes nothing, because the tiles
    // kept playing.
    if (event->spontaneous())
        return;
    if (!m_didInitLayout) {
        m_didInitLayout = true;
        // The layout is picked from the device count only once, on the first real show; later
        // choices come from the bar.
        m_layout = initialGridLayout(int(m_store->devices().size()));
    }
    rebuildTiles();
}

void MultiPlayerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only a real hide stops the timers. A spontaneous hide, such as minimising, leaves them
    // running.
    if (event->spontaneous())
        return;
    m_hideTimer.stop();
    m_hintTimer.stop();
}

void MultiPlayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Everything is placed by hand, so each resize must redo the tile grid and the overlays.
    placeTiles();
    placeOverlays();
}
