#pragma once

#include "Core/CameraDevice.h"
#include "UI/Live/LiveEnvironment.h"

#include <QFrame>

#include <functional>
#include <optional>

class PlayerViewModel;
class QLabel;
class StreamOverlay;
class StreamStarter;
class TilePictureTally;
class TilePictureView;

// One live tile of the grid: plays the device's sub-stream (falling back once, for good,
// to a distinct main stream when it fails), with the name in the corner and the status
// box over the picture. Streams start when the tile is shown and stop when it is hidden
// or destroyed; a minimised window (a spontaneous hide) keeps them. GUI thread only.
class MonitorCell : public QFrame {
    Q_OBJECT

public:
    MonitorCell(const CameraDevice& device, bool fill, bool useSubStream, std::function<void()> onOpen,
                std::function<void()> onEdit, const LiveEnvironment& environment = LiveEnvironment::live(),
                QWidget* parent = nullptr);
    ~MonitorCell() override;

    const CameraDevice& device() const { return m_device; }
    // Same connection settings, other name or details: the player stays.
    void setDevice(const CameraDevice& device);

    PlayerViewModel* player() const { return m_player; }
    StreamOverlay* overlay() const { return m_overlay; }
    TilePictureView* display() const { return m_display; }
    bool fellBackToMain() const { return m_fellBackToMain; }
    std::optional<QString> failureReason() const;

    // The stream the tile wants now.
    bool wantsSubStream() const { return m_useSubStream && !m_fellBackToMain; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void start();
    void stop();
    void retry();
    void playerStateChanged();
    void refreshOverlay();
    void refreshCaption();

    CameraDevice m_device;
    const bool m_useSubStream;
    std::function<void()> m_onOpen;
    PlayerViewModel* m_player;
    StreamStarter* m_starter;
    TilePictureView* m_display;
    TilePictureTally* m_tally;
    StreamOverlay* m_overlay;
    QLabel* m_name;
    bool m_fellBackToMain = false;
    bool m_running = false;
};
