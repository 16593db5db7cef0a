#pragma once

#include "Core/CameraDevice.h"
#include "UI/Live/StreamOverlay.h"
#include "UI/Live/StreamStartPlan.h"

#include <QObject>

#include <cstdint>
#include <optional>

class PlayerViewModel;

// Carries out the start of one live screen's stream on its player: logs, plays, reports
// the screen's own failures and runs the ONVIF lookup. Each start (and each abandon())
// begins a new generation; a lookup answer of an older generation, or one arriving after
// the starter is gone, applies nothing, so only the newest start decides. GUI thread only.
class StreamStarter : public QObject {
    Q_OBJECT

public:
    StreamStarter(PlayerViewModel* player, LiveScreen screen, const CameraDevice& device, QObject* parent = nullptr);

    // Name changes reach the log texts; the connection settings never change for a starter.
    void setDevice(const CameraDevice& device) { m_device = device; }

    void start(bool subStream);
    // Drops any lookup under way (the screen left, or stopped the stream).
    void abandon() { ++m_generation; }

    const std::optional<QString>& resolveError() const { return m_resolveError; }
    // The screen's own text, else the player's failure text.
    std::optional<QString> failureReason() const;
    // What the screen shows over its picture now.
    StreamOverlayState overlayState() const;
    void clearResolveError() { setResolveError(std::nullopt); }

signals:
    void resolveErrorChanged();

private:
    void apply(const StreamStartStep& step);
    void lookUp(const QUrl& serviceURL, bool subStream, std::uint64_t generation);
    bool isCurrent(std::uint64_t generation) const { return generation == m_generation; }
    void setResolveError(const std::optional<QString>& error);

    PlayerViewModel* m_player;
    const LiveScreen m_screen;
    CameraDevice m_device;
    std::optional<QString> m_resolveError;
    std::uint64_t m_generation = 0;
};
