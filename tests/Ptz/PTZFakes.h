/*
 * Fakes the PTZ controller's two collaborators and a log reader for tests. FakeHead records each
 * request as a Call stamped by its own clock, then answers on a timer with either the next queued
 * failure for that op or a result that may change its position; tests inspect calls, count() and
 * ops() afterwards. FakeCapabilities answers on the next event-loop turn, except that settledEntry
 * holds replies while probing is set, until finishProbe or the test releases them. LogTail
 * brackets a stretch of the shared log with unique marker lines and returns one category's lines
 * between them. ptzRecord() and onvifCamera() build the default record and device the tests start
 * from.
 */
#pragma once

// Test doubles for the PTZ controller: a camera head whose position follows the moves,
// a capability source with a probe that can be held open, and a reader of the log.

#include "Log/LogCenter.h"
#include "Ptz/PTZControllerLinks.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <ostream>

// Readable failure messages for texts (Chinese included).
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ptztest {

// One request as the head received it; fields an op has no use for stay zero or empty.
struct Call {
    QString op;  // ONVIF action name: "ContinuousMove", "Stop", ...
    // Head clock time when the request was made, not when it was answered.
    qint64 atMs = 0;
    double pan = 0, tilt = 0, zoom = 0;
    // Set only by AbsoluteMove; empty means that move leaves zoom alone.
    std::optional<double> absoluteZoom;
    QString timeout;
    QString token;  // profile token
    QString argument;  // preset token or preset name
};

// A head that answers after answerDelayMs (never synchronously). A ContinuousMove moves
// pan, tilt and zoom by velocity * gain at once; absolute and home moves set the position.
// Made with make_shared: an answer still on its way keeps the head alive.
class FakeHead final : public PTZOperations, public std::enable_shared_from_this<FakeHead> {
public:
    FakeHead() { clock.start(); }

    QList<Call> calls;
    QElapsedTimer clock;
    int answerDelayMs = 0;
    // Position change per unit of velocity for each ContinuousMove: speed 0.5 at the default 0.1
    // adds 0.05.
    double gain = 0.1;
    bool reportsPosition = true;
    // continuousMove dereferences every axis, so a position a test assigns needs all three values.
    PTZStatus position{0.0, 0.0, 0.0};
    QList<Preset> presetList;
    // op -> messages of the next failures of that op, in order ("" lets one through).
    QHash<QString, QStringList> failures;
    // Requests whose answer has not run its callback yet.
    int unanswered = 0;
    // Runs right after an answer's callback, in the same turn of the event loop.
    std::function<void(const QString& op)> afterAnswer;

    int count(const QString& op) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.op == op; }));
    }
    QStringList ops() const
    {
        QStringList out;
        for (const auto& c : calls)
            out.append(c.op);
        return out;
    }

    void getPTZStatus(const QString& token, Callback<PTZStatus> done) override
    {
        record({"GetStatus", 0, 0, 0, 0, {}, {}, token, {}});
        // Captured when asked, so the answer reports the position as of the request; with
        // reportsPosition false every axis comes back empty.
        const PTZStatus now = reportsPosition ? position : PTZStatus{};
        answer<PTZStatus>("GetStatus", std::move(done), [now] { return now; });
    }
    void continuousMove(const QString& token, double pan, double tilt, double zoom, const QString& timeout,
                        Callback<Done> done) override
    {
        record({"ContinuousMove", 0, pan, tilt, zoom, {}, timeout, token, {}});
        // The move takes effect when its answer runs, not when it is sent.
        answer<Done>("ContinuousMove", std::move(done), [this, pan, tilt, zoom] {
            *position.pan += pan * gain;
            *position.tilt += tilt * gain;
            *position.zoom += zoom * gain;
            return Done{};
        });
    }
    void stop(const QString& token, bool panTilt, bool zoom, Callback<Done> done) override
    {
        // The pan and zoom fields carry the panTilt and zoom flags as 1 or 0.
        record({"Stop", 0, double(panTilt), 0, double(zoom), {}, {}, token, {}});
        answer<Done>("Stop", std::move(done), [] { return Done{}; });
    }
    void absoluteMove(const QString& token, double pan, double tilt, std::optional<double> zoom,
                      Callback<Done> done) override
    {
        record({"AbsoluteMove", 0, pan, tilt, 0, zoom, {}, token, {}});
        answer<Done>("AbsoluteMove", std::move(done), [this, pan, tilt, zoom] {
            position.pan = pan;
            position.tilt = tilt;
            // A missing zoom keeps the current one.
            if (zoom)
                position.zoom = zoom;
            return Done{};
        });
    }
    void goHome(const QString& token, Callback<Done> done) override
    {
        record({"GotoHomePosition", 0, 0, 0, 0, {}, {}, token, {}});
        // Home resets pan and tilt only; zoom stays.
        answer<Done>("GotoHomePosition", std::move(done), [this] {
            position.pan = 0.0;
            position.tilt = 0.0;
            return Done{};
        });
    }
    void getPresets(const QString& token, Callback<QList<Preset>> done) override
    {
        record({"GetPresets", 0, 0, 0, 0, {}, {}, token, {}});
        answer<QList<Preset>>("GetPresets", std::move(done), [this] { return presetList; });
    }
    void gotoPreset(const QString& token, const QString& presetToken, Callback<Done> done) override
    {
        record({"GotoPreset", 0, 0, 0, 0, {}, {}, token, presetToken});
        answer<Done>("GotoPreset", std::move(done), [] { return Done{}; });
    }
    void setPreset(const QString& token, const QString& name, const std::optional<QString>&,
                   Callback<QString> done) override
    {
        record({"SetPreset", 0, 0, 0, 0, {}, {}, token, name});
        answer<QString>("SetPreset", std::move(done), [this, name] {
            // Numbered from the list size before appending: with three presets the new token is
            // p4.
            const QString presetToken = QStringLiteral("p") + QString::number(presetList.size() + 1);
            presetList.append({presetToken, name});
            return presetToken;
        });
    }

private:
    void record(Call call)
    {
        call.atMs = clock.elapsed();
        calls.append(call);
    }

    template <typename T, typename Make>
    void answer(const QString& op, Callback<T> done, Make make)
    {
        // The failure is taken from the queue when the request is made, so queued messages are
        // used in send order; an empty message lets that request pass and still uses its slot.
        std::optional<QString> failure;
        auto it = failures.find(op);
        if (it != failures.end() && !it->isEmpty()) {
            const QString message = it->takeFirst();
            if (!message.isEmpty())
                failure = message;
        }
        // Counted from sending until the callback has run; drain() waits for it to reach zero.
        ++unanswered;
        QTimer::singleShot(answerDelayMs, Qt::PreciseTimer,
                           [self = shared_from_this(), op, done = std::move(done), make, failure] {
                               if (failure)
                                   done(SOAPClient::SOAPError{*failure});
                               else
                                   done(make());
                               // Decremented after the callback, so a request the callback sends
                               // is counted before this one is released and the count never dips
                               // to zero between them.
                               --self->unanswered;
                               if (self->afterAnswer)
                                   self->afterAnswer(op);
                           });
    }
};

// A capability source whose probe may still be running for another caller.
class FakeCapabilities final : public PTZCapabilitySource {
public:
    std::optional<OnvifCapabilities> record;
    bool probing = false;
    QList<Reply> waiting;

    void ensure(const CameraDevice&, Reply done) override
    {
        // Always answers with the current record on the next turn, whatever probing says.
        QTimer::singleShot(0, [this, done] { done(record); });
    }
    void settledEntry(const QUuid&, Reply done) override
    {
        if (probing)
            waiting.append(done);
        else
            QTimer::singleShot(0, [this, done] { done(record); });
    }
    void finishProbe(const OnvifCapabilities& probed)
    {
        record = probed;
        probing = false;
        // The list is swapped out before replying, so a reply that asks again starts a new queue
        // instead of changing the one being walked.
        for (const auto& reply : std::exchange(waiting, {}))
            reply(record);
    }
};

// The media service comes first and the PTZ service last, which the "no PTZ service" case relies
// on with removeLast().
inline OnvifCapabilities ptzRecord(QStringList profiles = {QStringLiteral("prof0"), QStringLiteral("prof1")},
                                   QStringList configurations = {QStringLiteral("ptzcfg")})
{
    OnvifCapabilities record;
    record.services.append({QStringLiteral("http://www.onvif.org/ver10/media/wsdl"),
                            QStringLiteral("http://127.0.0.1:1/onvif/media"), QStringLiteral("2.60")});
    record.services.append({QStringLiteral("http://www.onvif.org/ver20/ptz/wsdl"),
                            QStringLiteral("http://127.0.0.1:1/onvif/ptz"), QStringLiteral("2.60")});
    record.profiles = profiles;
    record.ptzConfigurations = configurations;
    return record;
}

// The name is the camera label that expected log lines carry after their level.
inline CameraDevice onvifCamera(const QString& address = QStringLiteral("http://127.0.0.1:1/onvif/device_service"))
{
    CameraDevice device;
    device.name = QStringLiteral("门口");
    device.protocolType = CameraDevice::ProtocolType::Onvif;
    device.onvifURL = address;
    device.username = QStringLiteral("admin");
    device.password = QStringLiteral("s3cret");
    return device;
}

// The log lines of one category written between construction and lines().
class LogTail {
public:
    // The begin marker is written at construction, so only lines logged after it count.
    explicit LogTail(QString category) : m_category(std::move(category)) { m_begin = mark(); }

    QStringList lines()
    {
        // A fresh end marker per call; anything logged after it is left out.
        const QString end = mark();
        QStringList out;
        bool inside = false;
        for (const auto& entry : LogCenter::shared().entries()) {
            // Marker lines of any LogTail are skipped, and collecting starts only at this tail's
            // own begin marker.
            if (entry.category == QLatin1String("ptz-test")) {
                if (entry.message == m_begin)
                    inside = true;
                else if (entry.message == end)
                    break;
                continue;
            }
            if (inside && entry.category == m_category)
                out.append(logLevelRawValue(entry.level) + QLatin1Char(' ') + entry.message);
        }
        return out;
    }

private:
    static QString mark()
    {
        const QString marker = QUuid::createUuid().toString();
        LogCenter::shared().info(QStringLiteral("ptz-test"), marker);
        // The wait covers a history that takes entries after info() returns; without the marker in
        // place, lines() could not find its bracket.
        const bool arrived = vtltest::waitUntil([&] {
            const auto& entries = LogCenter::shared().entries();
            return std::any_of(entries.rbegin(), entries.rend(),
                               [&](const LogEntry& entry) { return entry.message == marker; });
        });
        EXPECT_TRUE(arrived) << "the log history never took the marker line";
        return marker;
    }

    QString m_category;
    QString m_begin;
};

}  // namespace ptztest
