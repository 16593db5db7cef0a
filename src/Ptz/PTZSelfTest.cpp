/*
 * Drives the self-test as a chain of callbacks, where each step starts the next from inside the
 * reply to the device request before it. The test object is held only by shared pointers captured
 * in those callbacks, so it lives while a request or wait is pending and is freed after the last
 * one runs. Requests use the controller's client and profile token, copied once the preconditions
 * pass. Pauses go through the controller's afterDelay, so they follow its time scale and stop when
 * the controller is destroyed.
 */
#include "Ptz/PTZSelfTest.h"

#include "Log/LogCenter.h"
#include "Ptz/PTZController.h"

#include <QStringList>

#include <cmath>

namespace {

const QString kCategory = QStringLiteral("PTZ自测");

LogCenter& logs()
{
    return LogCenter::shared();
}

using Done = SOAPClient::Result<PTZOperations::Done>;
using Status = SOAPClient::Result<OnvifRequests::PTZStatus>;

}  // namespace

using namespace std::chrono_literals;

void PTZController::runSelfTest(std::function<void()> done)
{
    PTZSelfTest::run(*this, std::move(done));
}

void PTZSelfTest::run(PTZController& controller, std::function<void()> done)
{
    // The constructor is private, so make_shared cannot reach it. The shared pointer created here
    // is the first owner, which shared_from_this in the later steps depends on.
    std::shared_ptr<PTZSelfTest> test(new PTZSelfTest(controller, std::move(done)));
    logs().info(kCategory, QStringLiteral("═══ 云台自测开始（") + controller.device().displayName()
                               + QStringLiteral("）═══"));
    // The prepare callback keeps the test alive until prepare finishes. If the controller is
    // destroyed first, that callback does not run and the test ends without a closing line.
    controller.prepare([test] { test->checkPreconditions(); });
}

PTZSelfTest::PTZSelfTest(PTZController& controller, std::function<void()> done)
    : m_controller(&controller), m_done(std::move(done))
{
}

void PTZSelfTest::wait(std::chrono::milliseconds interval, std::function<void()> next)
{
    // With the controller gone, next is dropped unrun. That releases the test's last owner and
    // ends the test silently.
    if (m_controller)
        m_controller->afterDelay(interval, std::move(next));
}

QString PTZSelfTest::positionLine(const QString& prefix, const PTZStatus& status)
{
    return prefix + QStringLiteral(" pan=") + ptzNumberText(status.pan, 4) + QStringLiteral(" tilt=")
        + ptzNumberText(status.tilt, 4) + QStringLiteral(" zoom=") + ptzNumberText(status.zoom, 4);
}

void PTZSelfTest::checkPreconditions()
{
    if (!m_controller)
        return;
    // The test needs all three: an enabled controller, a client and a profile token. Otherwise it
    // logs the controller's status text and finishes at once.
    if (!m_controller->enabled() || !m_controller->client() || !m_controller->profileToken()) {
        logs().warn(kCategory, QStringLiteral("未通过前置检查：") + m_controller->statusText());
        logs().info(kCategory, QStringLiteral("═══ 云台自测结束：设备不支持或探测失败 ═══"));
        if (m_done)
            m_done();
        return;
    }
    // Requests go straight to the device; the controller's held-move loop is not used.
    m_client = m_controller->client();
    m_profileToken = *m_controller->profileToken();
    readStartPosition();
}

void PTZSelfTest::readStartPosition()
{
    m_client->getPTZStatus(m_profileToken, [test = shared_from_this()](Status status) {
        // A failed read is only logged. m_start then has no pan or tilt, which later makes the
        // movement judgement impossible and skips the return to start.
        if (status.ok()) {
            test->m_start = status.value();
            logs().info(kCategory, positionLine(QStringLiteral("① 初始位置"), test->m_start));
        } else {
            logs().warn(kCategory, QStringLiteral("① 读取位置失败：") + status.errorMessage());
        }
        test->moveRight();
    });
}

void PTZSelfTest::moveRight()
{
    logs().info(kCategory, QStringLiteral("② 下发 ContinuousMove（右，2s）…"));
    // Pans right at 0.4 with no tilt or zoom, with a timeout of PT2S. The 2400 ms wait that
    // follows outlasts that timeout before Stop is sent.
    m_client->continuousMove(m_profileToken, 0.4, 0, 0, QStringLiteral("PT2S"), [test = shared_from_this()](Done sent) {
        if (!sent.ok())
            logs().error(kCategory, QStringLiteral("② 移动请求失败：") + sent.errorMessage());
        test->wait(2400ms, [test] { test->stopMove(); });
    });
}

void PTZSelfTest::stopMove()
{
    m_client->stop(m_profileToken, true, true, [test = shared_from_this()](Done stopped) {
        // A failed Stop is only logged at debug level, since the move already carried a PT2S
        // timeout. The position check still runs 1200 ms later.
        if (!stopped.ok())
            logs().debug(kCategory, QStringLiteral("② 停止请求异常（设备会按保护窗自停）：") + stopped.errorMessage());
        test->wait(1200ms, [test] { test->judgeMove(); });
    });
}

void PTZSelfTest::judgeMove()
{
    m_client->getPTZStatus(m_profileToken, [test = shared_from_this()](Status status) {
        if (!status.ok()) {
            logs().warn(kCategory, QStringLiteral("③ 读取移动后位置失败"));
        } else {
            const PTZStatus& now = status.value();
            logs().info(kCategory, positionLine(QStringLiteral("③ 移动后位置"), now));
            // Without a pan in both readings, no judgement is made and m_moved stays false.
            if (!now.pan || !test->m_start.pan) {
                logs().warn(kCategory, QStringLiteral("③ 设备不返回位置，无法用位移判定；请肉眼确认画面是否转动"));
            } else {
                // For example, a start pan of 0.1000 and a new pan of 0.1500 give Δ 0.0500, which
                // is above kMoveTolerance, so m_moved becomes true.
                const double delta = std::abs(*now.pan - *test->m_start.pan);
                test->m_moved = delta > kMoveTolerance;
                if (test->m_moved)
                    logs().info(kCategory, QStringLiteral("③ ✅ 云台确实移动了（Δpan=") + ptzNumberText(delta, 4)
                                               + QStringLiteral("）"));
                else
                    logs().info(kCategory, QStringLiteral("③ ❌ 位置未变化（Δ=") + ptzNumberText(delta, 5)
                                               + QStringLiteral("）—— 设备声明支持但实际不可用"));
            }
        }
        test->tryZoom();
    });
}

void PTZSelfTest::tryZoom()
{
    logs().info(kCategory, QStringLiteral("④ 测试变焦…"));
    m_client->getPTZStatus(m_profileToken, [test = shared_from_this()](Status status) {
        // The zoom is read before the burst. A failed read leaves before empty, and judgeZoom then
        // only reports the request as accepted.
        std::optional<PTZStatus> before;
        if (status.ok())
            before = status.value();
        // Zooms in at 0.5 for PT1S with no pan or tilt, then waits 1800 ms before judging. A
        // rejected request skips the judgement and moves on to the preset list after the same
        // wait.
        test->m_client->continuousMove(
            test->m_profileToken, 0, 0, 0.5, QStringLiteral("PT1S"), [test, before](Done sent) {
                if (!sent.ok()) {
                    logs().warn(kCategory, QStringLiteral("④ ❌ 变焦请求被拒绝：") + sent.errorMessage());
                    test->wait(1800ms, [test] { test->listPresets(false); });
                    return;
                }
                test->wait(1800ms, [test, before] { test->judgeZoom(before); });
            });
    });
}

void PTZSelfTest::judgeZoom(const std::optional<PTZStatus>& before)
{
    const QString unverifiable = QStringLiteral("④ ✅ 变焦请求已接受（设备不返回位置，无法复核）");
    if (!before) {
        logs().info(kCategory, unverifiable);
        listPresets(false);
        return;
    }
    m_client->getPTZStatus(m_profileToken, [test = shared_from_this(), before, unverifiable](Status status) {
        if (!status.ok()) {
            logs().info(kCategory, unverifiable);
        } else {
            const std::optional<double> was = before->zoom;
            const std::optional<double> now = status.value().zoom;
            // A missing zoom counts as 0. A zoom of 0.2 before and none now gives Δ 0.2 and a
            // pass; no zoom in either reading gives Δ 0 and the warning.
            if (std::abs(now.value_or(0) - was.value_or(0)) > kMoveTolerance)
                logs().info(kCategory, QStringLiteral("④ ✅ 变焦确实生效（zoom ") + ptzNumberText(was, 4)
                                           + QStringLiteral(" → ") + ptzNumberText(now, 4) + QStringLiteral("）"));
            else
                logs().info(kCategory, QStringLiteral("④ ⚠️ 变焦请求已接受，但设备不反馈变焦位置（zoom 两次均为 ")
                                           + ptzNumberText(now, 4)
                                           + QStringLiteral("）—— 是否生效需肉眼确认画面有没有放大"));
        }
        test->listPresets(false);
    });
}

void PTZSelfTest::listPresets(bool retried)
{
    m_client->getPresets(m_profileToken, [test = shared_from_this(),
                                          retried](SOAPClient::Result<QList<OnvifRequests::Preset>> presets) {
        // An empty list is a normal result. A failed read is retried once after 1500 ms; a second
        // failure is logged and the test goes on.
        if (presets.ok()) {
            const auto& list = presets.value();
            if (list.isEmpty()) {
                logs().info(kCategory, QStringLiteral("⑤ 预置位 0 个（设备未保存任何预置位，非故障）"));
            } else {
                QStringList names;
                for (const auto& preset : list)
                    names.append(preset.name);
                logs().info(kCategory, QStringLiteral("⑤ 预置位 ") + QString::number(list.size())
                                           + QStringLiteral(" 个：") + names.join(QStringLiteral(", ")));
            }
        } else if (!retried) {
            logs().debug(kCategory, QStringLiteral("⑤ 读取预置位失败，1.5s 后重试：") + presets.errorMessage());
            test->wait(1500ms, [test] { test->listPresets(true); });
            return;
        } else {
            logs().warn(kCategory, QStringLiteral("⑤ 预置位读取失败（重试后仍失败，无法判断设备是否有预置位）：")
                                       + presets.errorMessage());
        }
        test->returnToStart();
    });
}

void PTZSelfTest::returnToStart()
{
    // Returning needs both the start pan and tilt. The start zoom is passed as it is, even when
    // empty.
    if (!m_start.pan || !m_start.tilt) {
        close();
        return;
    }
    logs().info(kCategory, QStringLiteral("⑥ 复位到初始位置…"));
    m_client->absoluteMove(m_profileToken, *m_start.pan, *m_start.tilt, m_start.zoom,
                           [test = shared_from_this()](Done moved) {
                               if (!moved.ok()) {
                                   logs().warn(kCategory, QStringLiteral("⑥ 复位失败：") + moved.errorMessage());
                                   test->close();
                                   return;
                               }
                               // Waits 2000 ms for the head to arrive before checking the
                               // position.
                               test->wait(2000ms, [test] { test->checkReturn(); });
                           });
}

void PTZSelfTest::checkReturn()
{
    m_client->getPTZStatus(m_profileToken, [test = shared_from_this()](Status status) {
        if (status.ok()) {
            // A device that stops reporting pan counts as back where it started.
            const double start = *test->m_start.pan;
            const double delta = std::abs(status.value().pan.value_or(start) - start);
            // Uses the looser kReturnTolerance (0.001): 0.3000 against 0.3004 passes, while 0.3000
            // against 0.3020 is logged as an offset.
            if (delta < kReturnTolerance)
                logs().info(kCategory, QStringLiteral("⑥ ✅ 已复位（Δpan=") + ptzNumberText(delta, 4)
                                           + QStringLiteral("）"));
            else
                logs().info(kCategory, QStringLiteral("⑥ ⚠️ 复位后仍有偏差 Δpan=") + ptzNumberText(delta, 4)
                                           + QStringLiteral("，建议手动确认机位"));
        }
        // A failed read logs nothing about the return, and the test closes either way.
        test->close();
    });
}

void PTZSelfTest::close()
{
    if (!m_controller)
        return;
    // Reloads presets, then the position, so the controller's state shows where the test left the
    // head. Each stage stops if the controller is gone.
    m_controller->loadPresets([test = shared_from_this()] {
        if (!test->m_controller)
            return;
        test->m_controller->refreshPosition([test] {
            logs().info(kCategory, QStringLiteral("═══ 云台自测结束（可移动=")
                                       + (test->m_moved ? QStringLiteral("true") : QStringLiteral("false"))
                                       + QStringLiteral("）═══"));
            if (test->m_done)
                test->m_done();
        });
    });
}
