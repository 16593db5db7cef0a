/*
 * Carries out the steps planned by planStreamStart against the player and the shared log. A Play
 * or Fail step goes straight to apply(). A LookUp step sends ONVIF requests, and their answers
 * become further steps that are also applied. m_resolveError holds the screen's own failure text;
 * with the player's state, it drives failureReason() and overlayState().
 */
#include "UI/Live/StreamStarter.h"

#include "Log/LogCenter.h"
#include "Onvif/OnvifClient.h"
#include "Player/PlayerViewModel.h"

#include <QPointer>

StreamStarter::StreamStarter(PlayerViewModel* player, LiveScreen screen, const CameraDevice& device, QObject* parent)
    : QObject(parent)
    , m_player(player)
    , m_screen(screen)
    , m_device(device)
{
}

void StreamStarter::start(bool subStream)
{
    // This start's callbacks compare against this number, and a later start() or abandon() bumps
    // it so they become stale.
    const std::uint64_t generation = ++m_generation;
    const StreamStartStep step = planStreamStart(m_device, subStream, m_screen);
    if (step.kind == StreamStartStep::Kind::LookUp) {
        // A LookUp step skips apply(): its logs are written here and the lookup starts under this
        // start's generation.
        for (const LiveLogLine& line : step.logs)
            LogCenter::shared().log(line.level, liveLogCategory(m_screen), line.message);
        lookUp(step.serviceURL, subStream, generation);
        return;
    }
    apply(step);
}

void StreamStarter::apply(const StreamStartStep& step)
{
    for (const LiveLogLine& line : step.logs)
        LogCenter::shared().log(line.level, liveLogCategory(m_screen), line.message);
    switch (step.kind) {
    case StreamStartStep::Kind::Play:
        m_player->play(step.url, step.username, step.password);
        break;
    case StreamStartStep::Kind::Fail:
        setResolveError(step.resolveError);
        m_player->reportFailure(step.playerFailure);
        break;
    case StreamStartStep::Kind::LookUp:
        break;
    }
}

void StreamStarter::lookUp(const QUrl& serviceURL, bool subStream, std::uint64_t generation)
{
    // Credentials come from the device record, not from any stored stream address.
    auto client = OnvifClient::create(serviceURL, m_device.username, m_device.password, OnvifCapabilities::fresh());
    QPointer<StreamStarter> self(this);
    client->getProfiles([self, client, subStream, generation](SOAPClient::Result<QList<OnvifClient::Profile>> answer) {
        // Stale answers apply nothing. For example, start() gives generation 3 and abandon() makes
        // it 4, so an answer tagged 3 is ignored.
        if (!self || !self->isCurrent(generation))
            return;
        if (!answer.ok())
            return self->apply(lookupRequestFailed(self->m_device, self->m_screen, answer.error().message));
        const auto profile = chooseLookupProfile(answer.value(), subStream);
        if (!profile)
            return self->apply(lookupFoundNoProfile(self->m_device, self->m_screen));
        // The outer callback captures client to send this second request; the chosen profile is
        // copied into the inner callback.
        client->getStreamURI(profile->token, QStringLiteral("TCP"),
                             [self, subStream, generation, profile = *profile](
                                 SOAPClient::Result<OnvifClient::StreamURI> uri) {
                                 if (!self || !self->isCurrent(generation))
                                     return;
                                 if (!uri.ok())
                                     return self->apply(
                                         lookupRequestFailed(self->m_device, self->m_screen, uri.error().message));
                                 const StreamStartStep step = lookupReturnedAddress(
                                     self->m_device, subStream, self->m_screen, profile, uri.value().uri);
                                 // A successful lookup clears any earlier screen error before
                                 // playing, so that error no longer outranks the player's state.
                                 if (step.kind == StreamStartStep::Kind::Play)
                                     self->clearResolveError();
                                 self->apply(step);
                             });
    });
}

std::optional<QString> StreamStarter::failureReason() const
{
    // The screen's own text outranks the player's. The player's message counts only in its failed
    // state.
    if (m_resolveError)
        return m_resolveError;
    if (m_player->state().kind == PlayerViewModel::PlaybackState::Kind::failed)
        return m_player->state().message;
    return std::nullopt;
}

StreamOverlayState StreamStarter::overlayState() const
{
    using Kind = PlayerViewModel::PlaybackState::Kind;
    const Kind kind = m_player->state().kind;
    return chooseStreamOverlay(failureReason(), kind == Kind::connecting, kind == Kind::playing,
                               m_player->hasFirstFrame(), m_player->waitingSeconds());
}

void StreamStarter::setResolveError(const std::optional<QString>& error)
{
    // Signals only on a real change, so repeated identical errors or repeated clears emit nothing.
    if (m_resolveError == error)
        return;
    m_resolveError = error;
    emit resolveErrorChanged();
}
