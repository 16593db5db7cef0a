#pragma once

#include "Core/CameraDevice.h"
#include "Ptz/PTZControllerLinks.h"
#include "Ptz/PTZControllerText.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Steers the pan-tilt-zoom head of one camera: press-and-hold moves that always end with
// a Stop, zoom bursts, the home position and presets, plus a short position and status
// text for the screen. Lives on the GUI thread; requests run asynchronously and their
// results are applied on the GUI thread. Operations that return at once guard themselves:
// they do nothing until prepare() has found the camera steerable.
class PTZController : public QObject {
    Q_OBJECT

public:
    using Direction = PTZDirection;
    using Preset = OnvifRequests::Preset;
    using PTZStatus = OnvifRequests::PTZStatus;

    // A held move repeats ContinuousMove every kMoveRepeat, each asking for kMoveTimeout of
    // motion, so motion is continuous and ends by itself soon after the last request.
    static constexpr std::chrono::milliseconds kMoveRepeat{2500};
    static inline const QString kMoveTimeout = QStringLiteral("PT3S");
    // A release that never arrives is bounded here.
    static constexpr std::chrono::milliseconds kMoveCap{25000};
    static constexpr std::chrono::milliseconds kHomeSettle{1500};
    static constexpr std::chrono::milliseconds kPresetSettle{1200};

    explicit PTZController(const CameraDevice& device, QObject* parent = nullptr);
    PTZController(const CameraDevice& device, PTZControllerLinks links, QObject* parent = nullptr);
    ~PTZController() override;

    bool enabled() const { return m_enabled; }
    bool moving() const { return m_moving; }
    QString statusText() const { return m_statusText; }
    std::optional<QString> lastError() const { return m_lastError; }
    QList<Preset> presets() const { return m_presets; }
    double speed() const { return m_speed; }
    QString position() const { return m_position; }
    const CameraDevice& device() const { return m_device; }
    std::shared_ptr<PTZOperations> client() const { return m_client; }
    std::optional<QString> profileToken() const { return m_profileToken; }

    // Every interval of the controller and its self-test is multiplied by this (tests only).
    void setTimeScale(double scale) { m_timeScale = scale; }
    std::chrono::milliseconds scaled(std::chrono::milliseconds interval) const;
    // Runs then after the scaled interval, unless the controller is gone by then.
    void afterDelay(std::chrono::milliseconds interval, std::function<void()> then);

    // The asynchronous operations call done (when given) once their work is over,
    // provided the controller still exists.
    void prepare(std::function<void()> done = {});
    void refreshPosition(std::function<void()> done = {});
    void loadPresets(std::function<void()> done = {});

    void startMove(Direction direction);
    void stopMove();
    void zoom(double factor);
    void goHome();
    void gotoPreset(const Preset& preset);
    void saveCurrentAsPreset(const QString& stem);

    // Checks pan, tilt, zoom and presets end to end and reports into the log.
    void runSelfTest(std::function<void()> done = {});

signals:
    void enabledChanged(bool enabled);
    void movingChanged(bool moving);
    void statusTextChanged(const QString& text);
    void lastErrorChanged();
    void presetsChanged();
    void positionChanged(const QString& text);

private:
    struct MoveLoop;

    bool canDrive() const;
    QString name() const { return m_device.displayName(); }

    void applyCapabilities(const std::optional<OnvifCapabilities>& record, std::function<void()> done);
    void runMoveRound(const std::shared_ptr<MoveLoop>& loop);
    void finishMove(const std::shared_ptr<MoveLoop>& loop, bool shouldStop);
    void judgeMove(const std::shared_ptr<MoveLoop>& loop);
    void sendStop(std::function<void()> done);
    void updatePositionText(const PTZStatus& status);

    void setEnabled(bool enabled);
    void setMoving(bool moving);
    void setStatusText(const QString& text);
    void setLastError(const std::optional<QString>& error);

    PTZControllerLinks m_links;
    const CameraDevice m_device;

    bool m_enabled = false;
    bool m_moving = false;
    QString m_statusText = QStringLiteral("未检测");
    std::optional<QString> m_lastError;
    QList<Preset> m_presets;
    double m_speed = 0.5;
    QString m_position;

    std::shared_ptr<PTZOperations> m_client;
    std::optional<QString> m_profileToken;
    // The running held move; each loop carries its own identity and start position.
    std::shared_ptr<MoveLoop> m_moveLoop;

    double m_timeScale = 1.0;
};
