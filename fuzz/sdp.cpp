/*
 * Feeds arbitrary bytes to the SDP parser and to the parameter-set reader, once per track's fmtp
 * and once over the whole text.
 */
#include "Rtsp/SDPInfo.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SDPInfo sdp = SDPInfo::parse(text);
    for (const auto& track : sdp.tracks)
        (void)parseParameterSets(track.fmtp);
    (void)sdp.videoTrack();
    (void)parseParameterSets(text);
    return 0;
}
