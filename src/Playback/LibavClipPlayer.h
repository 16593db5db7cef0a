#pragma once

#include "Playback/ClipPlayer.h"
#include "Video/FrameSlot.h"
#include "Video/VideoFrame.h"

#include <cstdint>
#include <memory>
#include <mutex>

class ClipDecodeLoop;

// ClipPlayer over the program's own libavformat/libavcodec path (ClipDecodeLoop); the
// pictures go to a FrameSlot that a VideoDisplayView shows.
class LibavClipPlayer : public ClipPlayer {
    Q_OBJECT

public:
    explicit LibavClipPlayer(QObject* parent = nullptr);
    ~LibavClipPlayer() override;

    FrameSlot* frameSlot() const override { return m_slot; }
    void setSource(const QString& path) override;
    bool hasSource() const override { return m_hasSource; }
    void setRate(float rate) override;
    float rate() const override { return m_rate; }
    void seek(double seconds, double tolerance) override;

private:
    FrameSlot* m_slot;
    std::unique_ptr<ClipDecodeLoop> m_loop;
    std::uint64_t m_generation = 0;
    std::uint64_t m_seekSerial = 0;  // the newest seek asked of the installed file
    bool m_hasSource = false;
    float m_rate = 0;
    // Holds the picture gate shut while the installed file changes, so a picture of the
    // file before cannot land in the slot after its flush.
    std::mutex m_pictureGate;
    std::uint64_t m_pictureGeneration = 0;
    // The next picture, converted while it waits for its time; the loop's thread only.
    // Holding the picture keeps its buffers from being reused, so a picture that
    // shares them is this one.
    struct Ahead {
        VideoFrame frame;
        FrameSlot::Prepared prepared;
    };
    Ahead m_ahead;
};
