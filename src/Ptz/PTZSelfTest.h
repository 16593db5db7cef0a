#pragma once

#include "Onvif/OnvifClientRequests.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PTZController;
class PTZOperations;

// One end-to-end check of a camera's pan-tilt-zoom head, reported step by step into the
// log under "PTZ自测": prepare, read the start position, move right and stop, judge the
// movement from the positions, try a zoom burst, list the presets, return to the start.
// No failure stops it after the preconditions; the last line says whether the head moved.
class PTZSelfTest : public std::enable_shared_from_this<PTZSelfTest> {
public:
    static constexpr double kMoveTolerance = 0.0001;
    static constexpr double kReturnTolerance = 0.001;

    // Runs the test on the controller's camera; done runs after the closing line. The
    // test ends silently when the controller is destroyed meanwhile.
    static void run(PTZController& controller, std::function<void()> done);

private:
    using PTZStatus = OnvifRequests::PTZStatus;

    PTZSelfTest(PTZController& controller, std::function<void()> done);

    void checkPreconditions();
    void readStartPosition();
    void moveRight();
    void stopMove();
    void judgeMove();
    void tryZoom();
    void judgeZoom(const std::optional<PTZStatus>& before);
    void listPresets(bool retried);
    void returnToStart();
    void checkReturn();
    void close();

    // The controller's scaled wait; nothing runs once the controller is gone.
    void wait(std::chrono::milliseconds interval, std::function<void()> next);
    static QString positionLine(const QString& prefix, const PTZStatus& status);

    QPointer<PTZController> m_controller;
    std::shared_ptr<PTZOperations> m_client;
    QString m_profileToken;
    std::function<void()> m_done;

    PTZStatus m_start;
    bool m_moved = false;
};
