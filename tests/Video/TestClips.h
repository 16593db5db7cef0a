#pragma once

#include "Rtp/RTPPacket.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Clips made with the ffmpeg command-line tool, and what the tests and benchmarks do
// with them. Failures print a warning and give empty results for the caller to check.
namespace cliptest {

using Bytes = std::vector<std::uint8_t>;

struct ClipSpec {
    bool h265 = false;
    int width = 0;
    int height = 0;
    int frames = 0;
    int slices = 1;    // slices per picture (H.264 only)
    int keyInterval = 25;
    bool mp4 = false;  // an MP4 file instead of a raw stream
};

// Encodes a test-pattern clip at 25 frames/s, no B-frames, as a raw Annex-B stream
// (parameter sets before every key frame) or an MP4 file, into a folder that lives as
// long as the test program. Empty on failure.
QString makeClip(const ClipSpec& spec);

struct ProbeInfo {
    int frames = -1;
    int width = 0;
    int height = 0;
};
// What `ffprobe -count_frames` reports for the file's video stream.
ProbeInfo probe(const QString& path);

// The file's access units, in order, as its demuxer splits them (Annex-B).
std::vector<Bytes> readAccessUnits(const QString& path);

// The NAL units of an Annex-B buffer, without start codes.
std::vector<Bytes> splitAnnexB(const Bytes& bytes);

bool isParameterSet(const Bytes& unit, bool h265);
bool isKeyFrame(const Bytes& accessUnit, bool h265);

// RTP packetizer (RFC 6184 / RFC 7798): single units up to `mtu` bytes, runs of small
// units aggregated, larger units fragmented; the marker on each access unit's last
// packet; timestamps 3600 apart (25 frames/s).
struct Packetized {
    std::vector<RTPPacket> packets;
    std::vector<std::size_t> firstPacketOfUnit;  // index per access unit
};
Packetized packetize(const std::vector<Bytes>& accessUnits, bool h265, std::size_t mtu = 1400);

inline std::uint32_t timestampOf(std::size_t accessUnitIndex)
{
    return static_cast<std::uint32_t>(1000 + accessUnitIndex * 3600);
}

}  // namespace cliptest
