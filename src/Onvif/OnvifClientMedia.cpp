/*
 * Media-service operations: the profile and stream-URI requests go through query with media
 * actions and default to mediaURL(). The overload that takes an address lets the capability probe
 * aim at a service before the new record is stored, and both pickers forward to OnvifRequests.
 */
#include "Onvif/OnvifClient.h"

void OnvifClient::getProfiles(const QUrl& address, Callback<QList<Profile>> done)
{
    query<QList<Profile>>(OnvifRequests::getProfiles(), address, OnvifRequests::mediaAction("GetProfiles"),
                          OnvifRequests::readProfiles, std::move(done));
}

void OnvifClient::getProfiles(Callback<QList<Profile>> done)
{
    getProfiles(mediaURL(), std::move(done));
}

void OnvifClient::getStreamURI(const QString& profileToken, const QString& transport, Callback<StreamURI> done)
{
    query<StreamURI>(OnvifRequests::getStreamURI(profileToken, transport), mediaURL(),
                     OnvifRequests::mediaAction("GetStreamUri"), OnvifRequests::readStreamURI, std::move(done));
}

std::optional<OnvifClient::Profile> OnvifClient::pickSubStreamProfile(const QList<Profile>& profiles)
{
    return OnvifRequests::pickSubStreamProfile(profiles);
}

std::optional<OnvifClient::Profile> OnvifClient::pickMainStreamProfile(const QList<Profile>& profiles)
{
    return OnvifRequests::pickMainStreamProfile(profiles);
}
