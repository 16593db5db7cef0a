#pragma once

#include "Rtp/AccessUnitAssembler.h"
#include "Video/FramePool.h"
#include "Video/VideoFrame.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Decodes one H.264 or H.265 stream of one RTSP session in software (libavcodec,
// low delay). Parameter sets come from the SDP (configure) or in-band; once a full set
// is held the codec is opened with them. NAL units are gathered into access units
// before decoding, and in-band parameter sets are passed on, so a change of
// resolution inside the stream is followed.
//
// Used from one thread at a time; the callbacks run on the calling thread, from within
// feed() or flush().
class VideoDecoder {
public:
    enum class Codec { h264, h265 };

    // threadCount 0 lets libavcodec choose; slices of one picture decode in parallel,
    // pictures are never held back for frame threading.
    explicit VideoDecoder(Codec codec, int threadCount = 0);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    std::function<void(const VideoFrame&)> onFrame;
    // Told the picture size at the first picture and whenever it changes.
    std::function<void(int width, int height)> onResolutionChange;
    // Told when the codec cannot be opened: with rejected parameter sets (another
    // attempt follows the next in-band set), and for good (hasFailed()) when the codec is
    // missing or a key picture arrives while the held sets are still rejected.
    std::function<void(const QString& message)> onFailure;

    // The SDP's parameter sets in SDP order: SPS, PPS for H.264; VPS, SPS, PPS for H.265.
    void configure(const std::vector<std::vector<std::uint8_t>>& parameterSets);
    // One NAL unit with a 4- or 3-byte start code, or none. endsAccessUnit (the RTP
    // marker) decodes the picture at once instead of at the next timestamp.
    void feed(std::span<const std::uint8_t> unit, std::uint32_t timestamp, bool endsAccessUnit = false);
    // Decodes the access unit under way and every picture the codec still holds.
    void flush();

    Codec codec() const { return m_codec; }
    bool isOpen() const { return m_context != nullptr; }
    bool hasFailed() const { return m_failed; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    std::uint64_t decodeCount() const { return m_decodeCount; }
    std::uint64_t errorCount() const { return m_errorCount; }

    static std::span<const std::uint8_t> stripStartCode(std::span<const std::uint8_t> bytes);

private:
    using Bytes = std::vector<std::uint8_t>;

    QString codecName() const;
    int nalType(std::span<const std::uint8_t> unit) const;
    bool storeParameterSet(std::span<const std::uint8_t> unit);
    void tryOpen();
    void fail(const QString& message);
    void reportFailure(const QString& message);
    void decodeAccessUnit(const std::optional<AccessUnit>& unit);
    void send(const AVPacket* packet);
    void receiveFrames();
    void countError(int status, bool logIt);

    Codec m_codec;
    int m_threadCount;
    FramePool m_pictures;  // declared before the context, which it outlives
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    AccessUnitAssembler m_assembler;
    std::optional<Bytes> m_vps, m_sps, m_pps;
    int m_width = 0;
    int m_height = 0;
    std::uint64_t m_decodeCount = 0;
    std::uint64_t m_errorCount = 0;
    bool m_noSessionLogged = false;
    bool m_failed = false;
    std::optional<QString> m_rejection;  // why the held sets failed to open the codec
};
