#pragma once

#include "Video/VideoFrame.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// What the player needs of a decoder: the program uses VideoDecoder (ffmpegPlayerDecoder);
// tests can make pictures without a codec. Created on the reader thread, then used
// only on the decode thread.
class PlayerDecoder {
public:
    enum class Codec { h264, h265 };

    virtual ~PlayerDecoder() = default;

    // They run on the decode thread from within feed(), or within configure(). onFailure:
    // this decoder can decode nothing of the stream, with the text to show.
    virtual void setHandlers(std::function<void(const VideoFrame&)> onFrame,
                             std::function<void(int width, int height)> onResolutionChange,
                             std::function<void(const QString& message)> onFailure) = 0;
    virtual void configure(const std::vector<std::vector<std::uint8_t>>& parameterSets) = 0;
    virtual void feed(std::span<const std::uint8_t> unit, std::uint32_t timestamp, bool endsAccessUnit) = 0;
    virtual std::uint64_t decodeCount() const = 0;
};

using PlayerDecoderFactory = std::function<std::shared_ptr<PlayerDecoder>(PlayerDecoder::Codec)>;

std::shared_ptr<PlayerDecoder> ffmpegPlayerDecoder(PlayerDecoder::Codec codec);
