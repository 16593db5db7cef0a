#include "Player/PlayerDecoder.h"

#include "Video/VideoDecoder.h"

namespace {

class FFmpegPlayerDecoder : public PlayerDecoder {
public:
    // One thread per decoder: the players already decode side by side, and slice
    // threads cost more CPU per picture than they save at camera resolutions.
    explicit FFmpegPlayerDecoder(Codec codec)
        : m_decoder(codec == Codec::h265 ? VideoDecoder::Codec::h265 : VideoDecoder::Codec::h264, 1)
    {
    }

    void setHandlers(std::function<void(const VideoFrame&)> onFrame, std::function<void(int, int)> onResolutionChange,
                     std::function<void(const QString&)> onFailure) override
    {
        m_decoder.onFrame = std::move(onFrame);
        m_decoder.onResolutionChange = std::move(onResolutionChange);
        // Rejected sets may still give way to good in-band ones: only a failure for good
        // ends the attempt.
        m_decoder.onFailure = [this, onFailure = std::move(onFailure)](const QString& message) {
            if (m_decoder.hasFailed())
                onFailure(message);
        };
    }

    void configure(const std::vector<std::vector<std::uint8_t>>& parameterSets) override
    {
        m_decoder.configure(parameterSets);
    }

    void feed(std::span<const std::uint8_t> unit, std::uint32_t timestamp, bool endsAccessUnit) override
    {
        m_decoder.feed(unit, timestamp, endsAccessUnit);
    }

    std::uint64_t decodeCount() const override { return m_decoder.decodeCount(); }

private:
    VideoDecoder m_decoder;
};

}  // namespace

std::shared_ptr<PlayerDecoder> ffmpegPlayerDecoder(PlayerDecoder::Codec codec)
{
    return std::make_shared<FFmpegPlayerDecoder>(codec);
}
