#pragma once

#include "Core/CameraDevice.h"
#include "UI/Live/GridLayoutChoice.h"
#include "UI/Live/LiveEnvironment.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>

class DeviceStore;
class FullScreenController;
class GridControlBar;
class MonitorCell;
class MouseActivityMonitor;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

// The live multi-camera grid: the devices of one page as live tiles (1, 4 or 6 to a
// page), a floating control bar for layout, paging and full screen, and in full screen
// an ESC hint and a bar that hides 3 s after the last activity. Tiles are kept by the
// device's connection key, so a redraw keeps their players; only the current page has
// tiles, so paging starts and stops streams.
class MultiPlayerView : public QWidget {
    Q_OBJECT

public:
    using DeviceAction = std::function<void(const CameraDevice& device)>;

    static constexpr std::chrono::milliseconds kAutoHideDelay{3000};
    static constexpr std::chrono::milliseconds kEscHintDuration{2500};

    MultiPlayerView(DeviceStore* store, FullScreenController* fullscreen, DeviceAction onOpenDevice,
                    DeviceAction onEditDevice, const LiveEnvironment& environment = LiveEnvironment::live(),
                    QWidget* parent = nullptr);
    ~MultiPlayerView() override;

    GridLayout gridLayout() const { return m_layout; }
    void chooseLayout(GridLayout layout);
    int page() const { return m_page; }
    int effectivePage() const;
    int pageCount() const;
    void previousPage();
    void nextPage();

    bool controlsVisible() const { return m_controlsVisible; }
    bool escHintVisible() const { return m_escHintVisible; }

    // The tiles of the current page in list order.
    QList<MonitorCell*> tiles() const;
    GridControlBar* controlBar() const { return m_bar; }
    QWidget* emptyState() const { return m_empty; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void devicesChanged();
    void rebuildTiles();
    void placeTiles();
    void placeOverlays();
    void refreshBar();
    void fullScreenChanged(bool fullScreen);
    void activity();
    void scheduleAutoHide();
    void showEscHint();
    void setControlsVisible(bool visible);
    void setEscHintVisible(bool visible);

    DeviceStore* m_store;
    FullScreenController* m_fullscreen;
    DeviceAction m_onOpenDevice;
    DeviceAction m_onEditDevice;
    LiveEnvironment m_env;

    GridLayout m_layout = GridLayout::Quad;
    bool m_didInitLayout = false;
    int m_page = 0;
    int m_deviceCount = 0;
    bool m_controlsVisible = true;
    bool m_escHintVisible = false;
    QTimer m_hideTimer;
    QTimer m_hintTimer;
    MouseActivityMonitor* m_mouse;

    std::map<QString, MonitorCell*> m_tiles;  // by connection key
    QList<QString> m_order;                   // keys of the current page in list order
    QWidget* m_empty;
    QLabel* m_escHint;
    QGraphicsOpacityEffect* m_escHintOpacity;
    GridControlBar* m_bar;
    QGraphicsOpacityEffect* m_barOpacity;
    QPropertyAnimation* m_barFade;
};
