#pragma once

#include "Core/CameraDevice.h"
#include "UI/Live/LiveEnvironment.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class DeviceStore;
class PlayerViewModel;
class PTZController;
class PTZPadView;
class QLabel;
class QPushButton;
class StreamOverlay;
class StreamStarter;
class VideoDisplayView;

// One camera large, on its main stream, with a bar under the picture (name, protocol,
// credentials warning, resolution, frame rate, live mark, edit and stop) and, for a
// camera that can pan and tilt, the PTZ pad in the picture's corner once the camera's
// PTZ service has been checked, 1.5 s after the view appears. Built anew when a
// connection setting changes; other edits (name, location) reach it through setDevice().
class SinglePlayerView : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPTZPrepareDelay{1500};

    SinglePlayerView(const CameraDevice& device, DeviceStore* store, std::function<void()> onEdit,
                     const LiveEnvironment& environment = LiveEnvironment::live(), QWidget* parent = nullptr);
    ~SinglePlayerView() override;

    const CameraDevice& device() const { return m_device; }
    void setDevice(const CameraDevice& device);

    PlayerViewModel* player() const { return m_player; }
    PTZController* ptz() const { return m_ptz; }
    PTZPadView* ptzPad() const { return m_pad; }  // null until the controller is enabled
    StreamOverlay* overlay() const { return m_overlay; }
    VideoDisplayView* display() const { return m_display; }
    std::optional<QString> failureReason() const;

    // The bar's texts as shown; empty for an item that is absent.
    struct BarTexts {
        QString name;
        QString protocol;
        QString credentialsWarning;
        QString resolution;
        QString fps;
        QString live;
        bool hasEdit = false;
        friend bool operator==(const BarTexts&, const BarTexts&) = default;
    };
    BarTexts barTexts() const;
    QPushButton* stopButton() const { return m_stop; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void leave();
    void retry();
    void refresh();
    void ptzEnabledChanged();
    void placePictureLayers();

    CameraDevice m_device;
    DeviceStore* m_store;
    std::function<void()> m_onEdit;
    LiveEnvironment m_env;
    PlayerViewModel* m_player;
    PTZController* m_ptz;
    StreamStarter* m_starter;
    bool m_ptzExpanded = true;
    bool m_running = false;
    QTimer m_ptzDelay;

    QWidget* m_picture;
    VideoDisplayView* m_display;
    StreamOverlay* m_overlay;
    PTZPadView* m_pad = nullptr;
    QLabel* m_name;
    QLabel* m_protocol;
    QLabel* m_credentials;
    QLabel* m_resolution;
    QLabel* m_fps;
    QLabel* m_live;
    QPushButton* m_edit = nullptr;
    QPushButton* m_stop;
};

// The bar's pure texts.
QString resolutionBarText(int width, int height);  // "1920×1080", empty while the width is 0
QString fpsBarText(double fps);                   // "25 fps"
