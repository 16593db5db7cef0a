// The reader's path: bytes in arbitrary receive sizes through the framer, every reply
// through the header readers, every even-channel frame through the RTP parser.
#include "Rtsp/InterleavedFramer.h"
#include "Rtp/RTPPacket.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t chunk = std::size_t(data[0]) + 1;  // receive size from the first byte
    const std::span<const std::uint8_t> stream(data + 1, size - 1);

    InterleavedFramer framer(8192);  // small, so the bound is reached too
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        if (!framer.append(stream.subspan(at, std::min(chunk, stream.size() - at))))
            break;
        while (auto item = framer.next()) {
            if (const auto* frame = std::get_if<InterleavedFramer::Frame>(&*item)) {
                if (frame->channel % 2 == 0)
                    (void)RTPPacket::parse(frame->payload);
                continue;
            }
            const auto& reply = std::get<RTSPResponse>(*item);
            (void)RTSPResponse::cseqOf(reply.headers);
            (void)RTSPResponse::headerValues(reply.headers, "WWW-Authenticate");
            (void)reply.header("Session");
        }
    }
    return 0;
}
