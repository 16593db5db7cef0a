/*
 * Drives a camera's pan, tilt and zoom head over ONVIF and publishes its readiness, motion, status
 * text, position, presets and last error. prepare() looks up the device's capabilities, builds a
 * client for the PTZ service and the first profile, then reads the position and after that the
 * presets, calling its completion once this chain ends. A held move is a shared MoveLoop kept in
 * m_moveLoop: each round sends a ContinuousMove and then pauses, until a release, the time cap or
 * a failed request ends it, after which finishMove settles the state and judgeMove compares pan
 * before and after. Asynchronous answers hold a QPointer and do nothing once the controller is
 * gone, except Stops that are owed. Published fields change only through setters that emit only
 * when the value differs.
 */
#include "Ptz/PTZController.h"

#include "Log/LogCenter.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

const QString kCategory = QStringLiteral("PTZ");

// Completions are optional, and every path that ends a chain passes through here, so an empty
// std::function is never invoked.
void callIfSet(const std::function<void()>& done)
{
    if (done)
        done();
}

}  // namespace

// One held move. A release cancels it; its identity keeps a late finish from touching
// a newer move, and its own start position keeps the verdict from comparing with an
// earlier move.
struct PTZController::MoveLoop {
    // Set once at the start as the direction's unit vector times m_speed: a unit vector of (1, 0)
    // at speed 0.5 sends pan 0.5, tilt 0 in every round.
    PTZVector velocity;
    // judgeMove gives no verdict while this is zero, since no move reached the device.
    int rounds = 0;  // ContinuousMove requests the device accepted
    bool cancelled = false;
    // A release while a request is on its way sends its Stop after the answer, so that the
    // Stop cannot overtake the move on a parallel connection and leave the head running.
    bool requestInFlight = false;
    // Set by stopMove while a request is in flight; the answer handler clears it and sends the
    // Stop exactly once.
    bool stopOwed = false;
    // Started just before the first round, so the scaled kMoveCap is measured from the press.
    QElapsedTimer clock;
    // Filled by a status read that runs beside the loop; it stays empty when that read failed or
    // has not answered, and then judgeMove stays silent.
    std::optional<PTZStatus> positionBeforeMove;
    QTimer pause;  // the wait between two requests; a release ends it at once
};

PTZController::PTZController(const CameraDevice& device, QObject* parent)
    : PTZController(device, PTZControllerLinks::live(), parent)
{
}

PTZController::PTZController(const CameraDevice& device, PTZControllerLinks links, QObject* parent)
    : QObject(parent), m_links(std::move(links)), m_device(device)
{
}

// Marking the loop cancelled and stopping its pause keeps a pending answer from scheduling another
// round; the Stop's answer is dropped because nothing is left to update.
PTZController::~PTZController()
{
    // A held move cannot outlive its controller; stop the head rather than let the
    // last request's time-out run out.
    if (m_moveLoop) {
        m_moveLoop->cancelled = true;
        m_moveLoop->pause.stop();
        if (m_client && m_profileToken)
            m_client->stop(*m_profileToken, true, true, [](SOAPClient::Result<PTZOperations::Done>) {});
    }
}

// Example: 250 ms at scale 0.1 gives 25 ms, and 333 ms at scale 0.1 gives 33.3, rounded up to 34
// ms.
std::chrono::milliseconds PTZController::scaled(std::chrono::milliseconds interval) const
{
    // Rounded up: a scaled wait is never shorter than the scaled interval, so the
    // held-move cap falls exactly after the last permitted request.
    return std::chrono::milliseconds(static_cast<qint64>(std::ceil(double(interval.count()) * m_timeScale)));
}

void PTZController::afterDelay(std::chrono::milliseconds interval, std::function<void()> then)
{
    // With the controller as context object, the timer is dropped if the controller is destroyed
    // first, so `then` never runs on a dead controller.
    QTimer::singleShot(scaled(interval), Qt::PreciseTimer, this, std::move(then));
}

bool PTZController::canDrive() const
{
    // All three are needed: a controller that has a client but was disabled still refuses
    // commands.
    return m_enabled && m_client && m_profileToken;
}

// MARK: readiness

void PTZController::prepare(std::function<void()> done)
{
    // Answers may arrive after the controller is destroyed; every callback checks `self` first and
    // then does nothing.
    QPointer<PTZController> self(this);
    m_links.capabilities->ensure(m_device, [self, done](std::optional<OnvifCapabilities> record) {
        if (!self)
            return;
        // A record at once is used directly; an empty one goes on to wait for the settled entry,
        // whose result is applied even if it is empty too.
        if (record) {
            self->applyCapabilities(record, done);
            return;
        }
        // Another caller's first probe may be running; its record is worth the wait.
        self->m_links.capabilities->settledEntry(self->m_device.id,
                                                 [self, done](std::optional<OnvifCapabilities> settled) {
                                                     if (self)
                                                         self->applyCapabilities(settled, done);
                                                 });
    });
}

void PTZController::applyCapabilities(const std::optional<OnvifCapabilities>& record, std::function<void()> done)
{
    // Without a record the controller is disabled, but `done` still runs so the caller's chain
    // goes on.
    if (!record) {
        setEnabled(false);
        setStatusText(QStringLiteral("无 ONVIF 地址"));
        callIfSet(done);
        return;
    }
    const QUrl serviceURL(m_device.onvifURL, QUrl::StrictMode);
    // Strict parsing plus a required host rejects addresses the client could not reach.
    const bool addressUsable = serviceURL.isValid() && !serviceURL.host().isEmpty();
    // Any one of a missing PTZ service, no PTZ configurations or an unusable address disables
    // control; the status text depends on whether the record carries an error.
    if (!record->ptzServiceURL() || record->ptzConfigurations.isEmpty() || !addressUsable) {
        setEnabled(false);
        setStatusText(record->error.isEmpty() ? QStringLiteral("该设备无云台") : QStringLiteral("能力探测失败"));
        LogCenter::shared().info(kCategory, name() + QStringLiteral(" 不提供云台控制：") + record->summary());
        callIfSet(done);
        return;
    }
    // The client exists from here on even if the profile check below disables control; canDrive()
    // still fails then, because m_enabled is false.
    m_client = m_links.makeClient(serviceURL, m_device.username, m_device.password, *record);
    if (record->profiles.isEmpty()) {
        setEnabled(false);
        setStatusText(QStringLiteral("设备未提供 Profile"));
        LogCenter::shared().warn(kCategory, name() + QStringLiteral(" 无可用 Profile，无法控制云台"));
        callIfSet(done);
        return;
    }
    // Only the first profile is used for every command.
    m_profileToken = record->profiles.first();
    setEnabled(true);
    setStatusText(QStringLiteral("就绪"));
    LogCenter::shared().info(kCategory, name() + QStringLiteral(" 云台可用（Profile=") + *m_profileToken
                                            + QStringLiteral("，PTZ 配置 ")
                                            + QString::number(record->ptzConfigurations.size())
                                            + QStringLiteral(" 个）"));
    QPointer<PTZController> self(this);
    // Position first, presets second, `done` last; both steps call their completion on every path,
    // so `done` runs unless the controller is gone.
    refreshPosition([self, done] {
        if (self)
            self->loadPresets(done);
    });
}

// Needs only a client and profile, not m_enabled; a failed read leaves the position text as it
// was.
void PTZController::refreshPosition(std::function<void()> done)
{
    if (!m_client || !m_profileToken) {
        callIfSet(done);
        return;
    }
    QPointer<PTZController> self(this);
    m_client->getPTZStatus(*m_profileToken, [self, done](SOAPClient::Result<PTZStatus> status) {
        if (!self)
            return;
        if (status.ok())
            self->updatePositionText(status.value());
        callIfSet(done);
    });
}

void PTZController::loadPresets(std::function<void()> done)
{
    if (!canDrive()) {
        callIfSet(done);
        return;
    }
    QPointer<PTZController> self(this);
    m_client->getPresets(*m_profileToken, [self, done](SOAPClient::Result<QList<Preset>> presets) {
        if (!self)
            return;
        // Only a successful read replaces the list and emits presetsChanged; a failure keeps the
        // previous presets.
        if (presets.ok()) {
            self->m_presets = presets.value();
            emit self->presetsChanged();
            LogCenter::shared().debug(kCategory, self->name() + QStringLiteral(" 读取到 ")
                                                     + QString::number(self->m_presets.size())
                                                     + QStringLiteral(" 个预置位"));
        } else {
            LogCenter::shared().debug(kCategory, self->name() + QStringLiteral(" 预置位读取失败（保留上次结果）：")
                                                     + presets.errorMessage());
        }
        callIfSet(done);
    });
}

// MARK: held move

void PTZController::startMove(Direction direction)
{
    // A second press while a move is held is ignored rather than starting a parallel loop.
    if (!canDrive() || m_moveLoop)
        return;
    auto loop = std::make_shared<MoveLoop>();
    const PTZVector unit = ptzDirectionVector(direction);
    loop->velocity = {unit.pan * m_speed, unit.tilt * m_speed};
    loop->pause.setSingleShot(true);
    loop->pause.setTimerType(Qt::PreciseTimer);
    m_moveLoop = loop;

    setMoving(true);
    setLastError(std::nullopt);
    const QString label = ptzDirectionLabel(direction);
    setStatusText(QStringLiteral("移动中（") + label + QStringLiteral("）"));
    LogCenter::shared().debug(kCategory, name() + QStringLiteral(" 开始移动 ") + label + QStringLiteral("（速度 ")
                                             + QString::asprintf("%.2f", m_speed) + QStringLiteral("）"));

    // Runs beside the loop: its answer may come before or after the first request.
    QPointer<PTZController> self(this);
    m_client->getPTZStatus(*m_profileToken, [self, loop](SOAPClient::Result<PTZStatus> status) {
        if (!self)
            return;
        loop->positionBeforeMove = status.ok() ? std::optional<PTZStatus>(status.value()) : std::nullopt;
    });

    // The weak pointer keeps this connection from holding the loop alive; once the loop is
    // released, a late timeout does nothing.
    QObject::connect(&loop->pause, &QTimer::timeout, this, [this, weak = std::weak_ptr<MoveLoop>(loop)] {
        if (auto running = weak.lock())
            runMoveRound(running);
    });
    loop->clock.start();
    runMoveRound(loop);
}

void PTZController::runMoveRound(const std::shared_ptr<MoveLoop>& loop)
{
    // A cancelled loop ends without its own Stop: the release has already sent one or left it
    // owed.
    if (loop->cancelled) {
        finishMove(loop, false);
        return;
    }
    // No release arrived within the scaled cap, so the loop ends and sends its own Stop.
    if (loop->clock.nsecsElapsed() >= std::chrono::nanoseconds(scaled(kMoveCap)).count()) {
        LogCenter::shared().warn(kCategory, name() + QStringLiteral(" 单次移动已达 ")
                                                + QString::number(kMoveCap.count() / 1000)
                                                + QStringLiteral("s 上限，自动停止（可能是松开事件丢失）"));
        finishMove(loop, true);
        return;
    }
    QPointer<PTZController> self(this);
    loop->requestInFlight = true;
    m_client->continuousMove(
        *m_profileToken, loop->velocity.pan, loop->velocity.tilt, 0, kMoveTimeout,
        [self, loop, client = m_client, token = *m_profileToken](SOAPClient::Result<PTZOperations::Done> answer) {
            loop->requestInFlight = false;
            if (std::exchange(loop->stopOwed, false)) {
                // A release's Stop goes out even when the controller is gone by now.
                if (self)
                    self->sendStop({});
                else
                    client->stop(token, true, true, [](SOAPClient::Result<PTZOperations::Done>) {});
            }
            if (!self)
                return;
            // The error is always published, but the status text only while this loop is still
            // current; the loop sends its own Stop unless a release already took care of it.
            if (!answer.ok()) {
                self->setLastError(answer.errorMessage());
                if (self->m_moveLoop == loop)
                    self->setStatusText(QStringLiteral("移动失败"));
                LogCenter::shared().error(kCategory, self->name() + QStringLiteral(" 移动失败：") + answer.errorMessage());
                self->finishMove(loop, !loop->cancelled);
                return;
            }
            // Only accepted requests count; a release during the request finishes here without a
            // Stop, because the owed Stop went out above.
            ++loop->rounds;
            if (loop->cancelled)
                self->finishMove(loop, false);
            else
                loop->pause.start(self->scaled(kMoveRepeat));
        });
}

void PTZController::stopMove()
{
    if (!m_moveLoop)
        return;
    // Clearing m_moveLoop at once lets a new press start immediately while this loop settles in
    // the background.
    const std::shared_ptr<MoveLoop> loop = std::exchange(m_moveLoop, nullptr);
    loop->cancelled = true;
    if (loop->pause.isActive()) {
        // The loop was waiting between requests: it ends now, after this release's Stop.
        loop->pause.stop();
        // The finish is posted with zero delay, so it runs after sendStop below has been issued.
        QTimer::singleShot(0, this, [this, loop] { finishMove(loop, false); });
    }
    // While a request is out, the Stop waits for its answer so it cannot overtake the move.
    if (loop->requestInFlight)
        loop->stopOwed = true;
    else
        sendStop({});
}

void PTZController::finishMove(const std::shared_ptr<MoveLoop>& loop, bool shouldStop)
{
    // Only the current loop is cleared; an older loop finishing late leaves a newer move in place.
    if (m_moveLoop == loop)
        m_moveLoop.reset();
    QPointer<PTZController> self(this);
    auto settle = [self, loop] {
        // A newer held move owns the head and the state by now.
        if (!self || self->m_moveLoop)
            return;
        self->setMoving(false);
        self->setStatusText(QStringLiteral("就绪"));
        self->judgeMove(loop);
    };
    // With a Stop, settling waits for its answer, so the verdict reads the position after the head
    // has stopped.
    if (shouldStop)
        sendStop(settle);
    else
        settle();
}

void PTZController::judgeMove(const std::shared_ptr<MoveLoop>& loop)
{
    // A verdict needs at least one accepted round, a client and profile, and a position read
    // before the move.
    if (loop->rounds == 0 || !m_client || !m_profileToken || !loop->positionBeforeMove)
        return;
    const PTZStatus before = *loop->positionBeforeMove;
    QPointer<PTZController> self(this);
    m_client->getPTZStatus(*m_profileToken, [self, before](SOAPClient::Result<PTZStatus> status) {
        if (!self || !status.ok())
            return;
        const PTZStatus& after = status.value();
        // An empty result from ptzPanMoved logs nothing, but the position text is still updated
        // below.
        if (const auto moved = ptzPanMoved(before.pan, after.pan)) {
            const QString afterText = ptzNumberText(after.pan, 4);
            if (*moved)
                LogCenter::shared().info(kCategory, self->name() + QStringLiteral(" 云台已移动（pan ")
                                                        + ptzNumberText(before.pan, 4) + QStringLiteral(" → ")
                                                        + afterText + QStringLiteral("，Δ=")
                                                        + ptzNumberText(std::abs(*after.pan - *before.pan), 4)
                                                        + QStringLiteral("）"));
            else
                LogCenter::shared().warn(kCategory, self->name() + QStringLiteral(" 云台位置未变化（pan 仍为 ")
                                                        + afterText
                                                        + QStringLiteral("）—— 设备声明支持 PTZ 但可能实际不可用"));
        }
        self->updatePositionText(after);
    });
}

void PTZController::sendStop(std::function<void()> done)
{
    if (!m_client || !m_profileToken) {
        callIfSet(done);
        return;
    }
    // The Stop goes out even when the controller is released meanwhile.
    m_client->stop(*m_profileToken, true, true, [name = name(), done](SOAPClient::Result<PTZOperations::Done> answer) {
        if (!answer.ok())
            LogCenter::shared().debug(kCategory, name + QStringLiteral(" 停止请求失败（设备将按保护窗自动停止）：")
                                                     + answer.errorMessage());
        callIfSet(done);
    });
}

// MARK: zoom, home, presets

void PTZController::zoom(double factor)
{
    if (!canDrive())
        return;
    setStatusText(factor > 0 ? QStringLiteral("放大") : QStringLiteral("缩小"));
    QPointer<PTZController> self(this);
    // Zoom speed is half the factor (factor 1 gives 0.5, factor -1 gives -0.5) with no pan or
    // tilt, for a one-second ISO 8601 duration; the status returns to ready whatever the answer.
    m_client->continuousMove(
        *m_profileToken, 0, 0, factor * 0.5, QStringLiteral("PT1S"),
        [self, factor](SOAPClient::Result<PTZOperations::Done> answer) {
            if (!self)
                return;
            if (answer.ok()) {
                LogCenter::shared().debug(kCategory, self->name() + QStringLiteral(" 变焦 ")
                                                         + (factor > 0 ? QStringLiteral("+") : QStringLiteral("-")));
            } else {
                self->setLastError(answer.errorMessage());
                LogCenter::shared().error(kCategory, self->name() + QStringLiteral(" 变焦失败：") + answer.errorMessage());
            }
            self->setStatusText(QStringLiteral("就绪"));
        });
}

void PTZController::goHome()
{
    if (!canDrive())
        return;
    setStatusText(QStringLiteral("复位中"));
    LogCenter::shared().info(kCategory, name() + QStringLiteral(" 执行云台复位"));
    QPointer<PTZController> self(this);
    // Settling waits kHomeSettle, reads the position and only then sets the status back to ready;
    // afterDelay's timer is bound to the controller, so the inner callback runs only while it
    // exists.
    auto settle = [self] {
        if (!self)
            return;
        self->afterDelay(kHomeSettle, [self] {
            self->refreshPosition([self] {
                if (self)
                    self->setStatusText(QStringLiteral("就绪"));
            });
        });
    };
    // The token is captured so the fallback targets the same profile as the home request.
    const QString token = *m_profileToken;
    m_client->goHome(token, [self, settle, token](SOAPClient::Result<PTZOperations::Done> answer) {
        if (!self)
            return;
        if (answer.ok()) {
            settle();
            return;
        }
        LogCenter::shared().warn(kCategory, self->name() + QStringLiteral(" 复位失败（") + answer.errorMessage()
                                                + QStringLiteral("），尝试回到原点"));
        // Devices without a home position still know absolute coordinates.
        self->m_client->absoluteMove(token, 0, 0, std::nullopt,
                                     [self, settle](SOAPClient::Result<PTZOperations::Done> fallback) {
                                         if (!self)
                                             return;
                                         if (!fallback.ok())
                                             self->setLastError(fallback.errorMessage());
                                         settle();
                                     });
    });
}

void PTZController::gotoPreset(const Preset& preset)
{
    if (!canDrive())
        return;
    LogCenter::shared().info(kCategory, name() + QStringLiteral(" 调用预置位「") + preset.name + QStringLiteral("」"));
    QPointer<PTZController> self(this);
    // The status text is not changed here; on success the position is read again once
    // kPresetSettle has passed.
    m_client->gotoPreset(*m_profileToken, preset.token, [self](SOAPClient::Result<PTZOperations::Done> answer) {
        if (!self)
            return;
        if (answer.ok()) {
            self->afterDelay(kPresetSettle, [self] { self->refreshPosition(); });
            return;
        }
        self->setLastError(answer.errorMessage());
        LogCenter::shared().error(kCategory, self->name() + QStringLiteral(" 预置位调用失败：") + answer.errorMessage());
    });
}

void PTZController::saveCurrentAsPreset(const QString& stem)
{
    if (!canDrive())
        return;
    // The name is the stem plus the current preset count plus one: stem "P" with three presets
    // gives "P4".
    const QString presetName = stem + QString::number(m_presets.size() + 1);
    QPointer<PTZController> self(this);
    m_client->setPreset(*m_profileToken, presetName, std::nullopt,
                        [self, presetName](SOAPClient::Result<QString> token) {
                            if (!self)
                                return;
                            if (!token.ok()) {
                                self->setLastError(token.errorMessage());
                                LogCenter::shared().error(kCategory, self->name() + QStringLiteral(" 保存预置位失败：")
                                                                         + token.errorMessage());
                                return;
                            }
                            LogCenter::shared().info(kCategory, self->name() + QStringLiteral(" 保存预置位「")
                                                                    + presetName + QStringLiteral("」→ token=")
                                                                    + token.value());
                            // The list is read again so the new preset appears with its device
                            // token.
                            self->loadPresets();
                        });
}

// MARK: published state

void PTZController::updatePositionText(const PTZStatus& status)
{
    const QString text = ptzPositionText(status);
    // An unchanged text emits nothing, so repeated reads of a still head cause no signals.
    if (text == m_position)
        return;
    m_position = text;
    emit positionChanged(m_position);
}

void PTZController::setEnabled(bool enabled)
{
    // This setter and those below emit only on a real change, so callers may set the same value
    // repeatedly.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged(enabled);
}

void PTZController::setMoving(bool moving)
{
    if (moving == m_moving)
        return;
    m_moving = moving;
    emit movingChanged(moving);
}

void PTZController::setStatusText(const QString& text)
{
    if (text == m_statusText)
        return;
    m_statusText = text;
    emit statusTextChanged(text);
}

void PTZController::setLastError(const std::optional<QString>& error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}
