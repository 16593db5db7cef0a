#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parts of a session description (RFC 4566) the client uses: media lines and
// their control, rtpmap and fmtp attributes. Everything else is ignored.
struct SDPInfo {
    struct Track {
        std::string control;    // the section's own control, else the session-level one
        std::string mediaType;  // "video", "audio", ...
        std::string codec;      // rtpmap encoding name, e.g. "H264"
        std::int64_t payloadType = 0;
        std::string fmtp;       // fmtp text after the payload type
        std::int64_t port = 0;  // 0 when not a number (usual over TCP interleaving)

        friend bool operator==(const Track&, const Track&) = default;
    };

    std::vector<Track> tracks;  // one per payload type of each media line, in order

    // Never fails: lines it cannot use give fewer or no tracks. Lines may end in
    // CR LF or LF alone.
    static SDPInfo parse(std::string_view text);

    // The first track whose media type is exactly "video".
    std::optional<Track> videoTrack() const;
};

// Decodes the codec parameter sets an fmtp attribute carries: the comma-separated
// sprop-parameter-sets of H.264, the sprop-vps/sprop-sps/sprop-pps of H.265, in the
// order they stand. Parts that are not valid Base64 are left out.
std::vector<std::vector<std::uint8_t>> parseParameterSets(std::string_view fmtp);
