// The whole live road against GStreamer's RTSP server serving a clip: RTSP client,
// depacketizer, decoder.
#include "TestClips.h"

#include "Rtp/NALDepacketizer.h"
#include "Rtsp/RTSPClient.h"
#include "Video/VideoDecoder.h"
#include "support/TestSupport.h"

#include <QSize>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>
#include <set>

using namespace cliptest;

namespace {

// Receives one session's RTP on the reader thread, drops some packets on purpose,
// and decodes the rest; remembers what happened to every access unit.
class Receiver {
public:
    // lossUntilUnit limits random loss to access units whose arrival index is below it; zero turns
    // random loss off.
    Receiver(RTSPClient& client, double lossRate, std::size_t lossUntilUnit)
        : m_client(client), m_lossRate(lossRate), m_lossUntilUnit(lossUntilUnit)
    {
    }

    // Called on the client's reader thread; all work, decoding included, runs under the mutex, so
    // the accessors never see a half-updated state.
    void receive(const RTPPacket& packet)
    {
        std::lock_guard lock(m_mutex);
        // Packets of any other payload type are ignored before they count toward anything.
        if (packet.payloadType != m_client.videoPayloadType())
            return;
        // The decoder is created on the first video packet, reading the session's codec and
        // parameter sets from the client at that point.
        if (!m_decoder)
            createDecoder();
        // Access units are told apart by RTP timestamp; index is arrival order, so the first
        // timestamp seen becomes unit 0.
        if (!m_units.count(packet.timestamp)) {
            m_units[packet.timestamp] = {m_order.size()};
            m_order.push_back(packet.timestamp);
        }
        AccessUnitRecord& record = m_units[packet.timestamp];
        ++m_packets;
        // Random loss hits only units before m_lossUntilUnit; with any nonzero rate the 30th video
        // packet is dropped too, so a lossy run is damaged even if no draw says so.
        const bool drop = (record.index < m_lossUntilUnit && m_lose(m_random)) || (m_lossRate > 0 && m_packets == 30);
        if (drop) {
            // A dropped packet marks its whole unit damaged and never reaches the depacketizer.
            record.damaged = true;
            return;
        }
        const auto units = m_h265 ? m_h265Depacketizer.depacketize(packet) : m_h264Depacketizer.depacketize(packet);
        for (const NALUnit& unit : units) {
            // Units begin with a four-byte start code, so byte 4 is the NAL header; H.265 types 16
            // to 21 and H.264 type 5 mark key pictures.
            const std::uint8_t header = unit.data[4];
            if (m_h265 ? (((header >> 1) & 0x3F) >= 16 && ((header >> 1) & 0x3F) <= 21) : (header & 0x1F) == 5)
                m_units[unit.timestamp].key = true;
            m_decoder->feed(unit.data, unit.timestamp, unit.marker);
        }
    }

    std::size_t unitsSeen() const
    {
        std::lock_guard lock(m_mutex);
        return m_order.size();
    }
    std::size_t decoded() const
    {
        std::lock_guard lock(m_mutex);
        return m_decodedTimestamps.size();
    }
    QSize size() const
    {
        std::lock_guard lock(m_mutex);
        return m_size;
    }
    bool sizeStayed() const
    {
        std::lock_guard lock(m_mutex);
        return m_sizeStayed;
    }

    // Access units in a clean run (an intact key frame and the intact units after it)
    // that produced no picture.
    std::vector<std::size_t> cleanUnitsNotDecoded(std::size_t* cleanCount, std::size_t* damagedCount) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::size_t> missing;
        bool clean = false;
        *cleanCount = *damagedCount = 0;
        for (std::uint32_t timestamp : m_order) {
            const AccessUnitRecord& record = m_units.at(timestamp);
            // A damaged unit ends a clean run and only an intact key unit starts one: for key, P,
            // damaged P, P, key, the first two units are clean, the next two not, the last clean.
            clean = !record.damaged && (clean || record.key);
            *cleanCount += clean;
            *damagedCount += record.damaged;
            // A clean unit counts as missing until a picture with its timestamp has reached
            // onFrame.
            if (clean && !m_decodedTimestamps.count(timestamp))
                missing.push_back(record.index);
        }
        return missing;
    }

private:
    struct AccessUnitRecord {
        std::size_t index = 0;
        bool damaged = false;
        bool key = false;
    };

    // A codec name containing H265, HEVC or hvc selects H.265; any other name is decoded as H.264.
    void createDecoder()
    {
        const QString codec = m_client.videoCodec();
        m_h265 = codec.contains("H265") || codec.contains("HEVC") || codec.contains("hvc");
        m_decoder = std::make_unique<VideoDecoder>(m_h265 ? VideoDecoder::Codec::h265 : VideoDecoder::Codec::h264);
        m_decoder->onFrame = [this](const VideoFrame& frame) {
            m_decodedTimestamps.insert(frame.timestamp());
            // sizeStayed turns false at the first picture whose size differs from the previous one
            // and never turns back.
            if (!m_size.isEmpty() && m_size != QSize(frame.width(), frame.height()))
                m_sizeStayed = false;
            m_size = QSize(frame.width(), frame.height());
        };
        m_decoder->configure(m_client.parameterSets());
    }

    RTSPClient& m_client;
    const double m_lossRate;
    const std::size_t m_lossUntilUnit;
    // A fixed seed gives the same draws in the same order each run.
    std::mt19937 m_random{424242};
    // Declared after m_lossRate, which it reads, so member initialisation order hands it the
    // configured rate.
    std::bernoulli_distribution m_lose{m_lossRate};

    mutable std::mutex m_mutex;
    bool m_h265 = false;
    std::unique_ptr<VideoDecoder> m_decoder;
    H264Depacketizer m_h264Depacketizer;
    H265Depacketizer m_h265Depacketizer;
    // Keyed by RTP timestamp; m_order holds the same timestamps in arrival order.
    std::map<std::uint32_t, AccessUnitRecord> m_units;
    std::vector<std::uint32_t> m_order;
    std::size_t m_packets = 0;
    std::set<std::uint32_t> m_decodedTimestamps;
    QSize m_size;
    bool m_sizeStayed = true;
};

struct LiveCase {
    const char* name;
    ClipSpec spec;
    double lossRate;
};

void PrintTo(const LiveCase& c, std::ostream* os)
{
    *os << c.name;
}

class LiveStream : public testing::TestWithParam<LiveCase> {};

TEST_P(LiveStream, DecodesTheServedClip)
{
    const LiveCase& c = GetParam();
    const QString path = makeClip(c.spec);
    ASSERT_FALSE(path.isEmpty());
    const ProbeInfo info = probe(path);
    ASSERT_EQ(info.frames, c.spec.frames);

    vtltest::FixtureProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("/usr/bin/python3"),
                             {vtltest::fixturePath("rtsp_server.py"), "--file", path, "--file-codec",
                              c.spec.h265 ? "h265" : "h264"}))
        << server.output().toStdString();
    auto client = RTSPClient::create(QStringLiteral("rtsp://%1/file").arg(server.readyInfo()));
    // Losses only in the first half, so the second half shows whether pictures come back.
    Receiver receiver(*client, c.lossRate, c.lossRate > 0 ? std::size_t(info.frames / 2) : 0);
    client->onRTP = [&receiver](RTPPacket packet) { receiver.receive(packet); };
    const auto error = client->connect();
    ASSERT_FALSE(error) << error->errorDescription().toStdString();

    if (c.lossRate == 0) {
        // Without loss every picture must arrive; the 300 ms spin afterwards lets any late extra
        // picture show up before the exact count is checked.
        EXPECT_TRUE(vtltest::waitUntil([&] { return receiver.decoded() >= std::size_t(info.frames); },
                                       std::chrono::seconds(60)));
        vtltest::spinFor(std::chrono::milliseconds(300));
        EXPECT_EQ(receiver.decoded(), std::size_t(info.frames));
    } else {
        // Every unit begun and every clean one decoded: the last unit's first packet comes
        // well before its picture does.
        EXPECT_TRUE(vtltest::waitUntil(
            [&] {
                std::size_t clean = 0, damaged = 0;
                // Only the emptiness of the missing list matters here; clean and damaged are
                // filled but not used.
                return receiver.unitsSeen() >= std::size_t(info.frames) &&
                       receiver.cleanUnitsNotDecoded(&clean, &damaged).empty();
            },
            std::chrono::seconds(60)));
        vtltest::spinFor(std::chrono::milliseconds(300));
    }
    client->teardown();

    // The last picture's size must match ffprobe's, and the size must never have changed.
    EXPECT_EQ(receiver.size(), QSize(info.width, info.height));
    EXPECT_TRUE(receiver.sizeStayed());
    std::size_t clean = 0, damaged = 0;
    const std::vector<std::size_t> missing = receiver.cleanUnitsNotDecoded(&clean, &damaged);
    EXPECT_TRUE(missing.empty()) << "first picture missing: " << (missing.empty() ? 0 : missing.front());
    if (c.lossRate > 0) {
        EXPECT_GT(damaged, 0u);
        // With 100 frames and key interval 20, loss stops at unit 50 and a clean run restarts at
        // the key frame at 60, giving 40 clean units against the bound 100/2 - 20 = 30.
        EXPECT_GE(clean, std::size_t(info.frames / 2 - c.spec.keyInterval));  // the second half, from its first key frame
    } else {
        EXPECT_EQ(clean, std::size_t(info.frames));
    }
}

// The lossy case has 100 frames at key interval 20, so its loss-free second half holds key frames
// at 60 and 80.
const LiveCase kLiveCases[] = {
    {"h264 1080p four slices", {false, 1920, 1080, 50, 4, 25, true}, 0},
    {"h265 720p", {true, 1280, 720, 50, 1, 25, true}, 0},
    {"h264 1080p four slices, 1 percent loss", {false, 1920, 1080, 100, 4, 20, true}, 0.01},
};

INSTANTIATE_TEST_SUITE_P(VideoDecoder, LiveStream, testing::ValuesIn(kLiveCases));

}  // namespace
