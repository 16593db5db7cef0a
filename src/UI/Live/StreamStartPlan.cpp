/*
 * Turns a device record into the next step of starting its stream: play an address, ask an ONVIF
 * service for one, or fail with texts for the screen and the player. planStreamStart gives the
 * first step. After a LookUp step, the caller feeds each answer to lookupRequestFailed,
 * chooseLookupProfile, lookupFoundNoProfile or lookupReturnedAddress, and each returns the
 * following step. The grid tile and the single view take the same path through these functions,
 * but they get different texts and log lines.
 */
#include "UI/Live/StreamStartPlan.h"

#include "Core/TextTrim.h"
#include "Log/Redaction.h"
#include "Onvif/OnvifClient.h"

namespace {

StreamStartStep play(const QString& url, const QString& username, const QString& password,
                     QList<LiveLogLine> logs)
{
    StreamStartStep step;
    step.kind = StreamStartStep::Kind::Play;
    step.url = url;
    step.username = username;
    step.password = password;
    step.logs = std::move(logs);
    return step;
}

StreamStartStep fail(const QString& resolveError, const QString& playerFailure, QList<LiveLogLine> logs)
{
    StreamStartStep step;
    step.kind = StreamStartStep::Kind::Fail;
    step.resolveError = resolveError;
    step.playerFailure = playerFailure;
    step.logs = std::move(logs);
    return step;
}

// The tile reports every failure of its own in the log, named; the single view only
// those its lookup table names.
StreamStartStep tileFail(const CameraDevice& device, const QString& text)
{
    // The same text goes to the screen and the player, and the log line puts the device's display
    // name in front of it.
    return fail(text, text, {{LogLevel::Error, device.displayName() + QStringLiteral("：") + text}});
}

LiveLogLine pullLine(const CameraDevice& device, bool subStream, const QString& address)
{
    // The address is masked before it reaches the log.
    return {LogLevel::Info, device.displayName() + QStringLiteral(" 拉流（") + streamLabel(subStream)
                                + QStringLiteral("）") + Redaction::mask(address)};
}

}  // namespace

QString liveLogCategory(LiveScreen screen)
{
    return screen == LiveScreen::Tile ? QStringLiteral("监控") : QStringLiteral("单画面");
}

QString streamLabel(bool subStream)
{
    return subStream ? QStringLiteral("子码流") : QStringLiteral("主码流");
}

bool isUsableStreamAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

StreamStartStep planStreamStart(const CameraDevice& device, bool subStream, LiveScreen screen)
{
    const bool single = screen == LiveScreen::Single;
    // The single view always takes the main stream whatever subStream says; only a tile can take
    // the sub stream.
    const bool wantsSub = subStream && !single;
    // Spaces and tabs around the stored address are dropped before it is checked and played.
    const QString address = trimSpacesAndTabs(device.streamURL(wantsSub));
    const bool usable = isUsableStreamAddress(address);
    // Missing either the user name or the password counts as incomplete.
    const bool credentialsIncomplete = device.username.isEmpty() || device.password.isEmpty();

    if (device.protocolType == CameraDevice::ProtocolType::Rtsp) {
        // For RTSP the stored address is the only source, and no ONVIF lookup is tried.
        if (address.isEmpty()) {
            const QString text = single ? QStringLiteral("未配置 RTSP 地址，点「编辑设备」填写")
                                        : QStringLiteral("未配置 RTSP 地址");
            return fail(text, text, {});
        }
        if (!usable) {
            // The text is shown and kept: never with the password in it.
            const QString text = QStringLiteral("RTSP 地址无效：") + Redaction::mask(address);
            // Both screens keep the masked address in their own text. A tile's player gets only
            // the short text. Neither screen logs.
            return fail(text, single ? text : QStringLiteral("RTSP 地址无效"), {});
        }
        QList<LiveLogLine> logs;
        // Missing credentials only add a warning; the stream is still tried, with the warning
        // logged before the pull line.
        if (credentialsIncomplete)
            logs.append({LogLevel::Warn,
                         device.displayName() + QStringLiteral(" 未配置账号密码，若摄像头要求认证将无法出画面")});
        logs.append(pullLine(device, wantsSub, address));
        return play(address, device.username, device.password, logs);
    }

    // Any other protocol plays a usable stored address directly, and turns to ONVIF only when that
    // address is not usable.
    if (usable)
        return play(address, device.username, device.password, {pullLine(device, wantsSub, address)});

    const QUrl service(device.onvifURL, QUrl::StrictMode);
    if (service.isValid() && !service.host().isEmpty()) {
        StreamStartStep step;
        step.kind = StreamStartStep::Kind::LookUp;
        step.serviceURL = service;
        // Only the tile logs the start of a lookup.
        if (!single)
            step.logs.append({LogLevel::Info, device.displayName() + QStringLiteral(" 通过 ONVIF 动态获取流地址（")
                                                  + streamLabel(wantsSub) + QStringLiteral("）…")});
        return step;
    }
    // With neither address usable, the single view fails without logging, while the tile logs
    // through tileFail.
    if (single) {
        const QString text = QStringLiteral("缺少 ONVIF / RTSP 地址，点「编辑设备」填写");
        return fail(text, text, {});
    }
    return tileFail(device, QStringLiteral("缺少 ONVIF / RTSP 地址，请点「编辑」补全"));
}

StreamStartStep lookupRequestFailed(const CameraDevice& device, LiveScreen screen, const QString& description)
{
    const QString text = QStringLiteral("ONVIF 取流失败：") + description;
    // The single view logs the bare text; the tile logs it under the device's name.
    if (screen == LiveScreen::Single)
        return fail(text, text, {{LogLevel::Error, text}});
    return tileFail(device, text);
}

std::optional<OnvifRequests::Profile> chooseLookupProfile(const QList<OnvifRequests::Profile>& profiles,
                                                          bool subStream)
{
    const auto picked = subStream ? OnvifClient::pickSubStreamProfile(profiles)
                                  : OnvifClient::pickMainStreamProfile(profiles);
    // If the picker finds nothing but profiles exist, the first profile is used. Only an empty
    // list gives nullopt, which the caller turns into lookupFoundNoProfile.
    if (picked)
        return picked;
    if (!profiles.isEmpty())
        return profiles.first();
    return std::nullopt;
}

StreamStartStep lookupFoundNoProfile(const CameraDevice& device, LiveScreen screen)
{
    const QString text = QStringLiteral("ONVIF 无可用 profile，请检查账号密码");
    if (screen == LiveScreen::Single)
        return fail(text, text, {{LogLevel::Warn, QStringLiteral("ONVIF 无可用 profile")}});
    return tileFail(device, text);
}

StreamStartStep lookupReturnedAddress(const CameraDevice& device, bool subStream, LiveScreen screen,
                                      const OnvifRequests::Profile& profile, const QString& returned)
{
    const bool single = screen == LiveScreen::Single;
    const bool wantsSub = subStream && !single;
    // split separates any user and password from the returned address. The address part is what
    // gets played, and the separated credentials fill gaps in the device's own.
    const Redaction::SplitAddress split = Redaction::split(returned);
    const QUrl parsed(split.address, QUrl::StrictMode);
    // The returned text only ever appears masked, both in the shown text and in the log.
    if (split.address.isEmpty() || !parsed.isValid()) {
        const QString text = QStringLiteral("ONVIF 返回的流地址无效：") + Redaction::mask(returned);
        if (single)
            return fail(text, text, {{LogLevel::Error, QStringLiteral("ONVIF 流地址无效：") + Redaction::mask(returned)}});
        return tileFail(device, text);
    }

    const QString chosen = QStringLiteral("ONVIF 选中 profile「") + profile.name + QStringLiteral("」");
    // The single view's line always says main stream, since it never asks for the sub stream; the
    // tile's line names the device and the stream it asked for.
    const LiveLogLine line = single
        ? LiveLogLine{LogLevel::Info, chosen + profile.resolutionText() + QStringLiteral("（主码流）")
                                          + Redaction::mask(returned)}
        : LiveLogLine{LogLevel::Info, device.displayName() + QStringLiteral(" ") + chosen + QStringLiteral(" ")
                                          + profile.resolutionText() + QStringLiteral("（") + streamLabel(wantsSub)
                                          + QStringLiteral("）")};
    // Each credential on its own: the device's when it has one, else the camera's.
    const QString username = device.username.isEmpty() ? split.user : device.username;
    // For example, if the device has a user name but no password and the address carries user u
    // and password p, the device's user name is played with p.
    const QString password = device.password.isEmpty() ? split.password : device.password;
    return play(split.address, username, password, {line});
}
