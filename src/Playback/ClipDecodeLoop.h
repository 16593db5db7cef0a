#pragma once

#include "Video/VideoFrame.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

// Plays one local MP4 file's video on a thread of its own: libavformat demuxing,
// libavcodec decoding, pictures handed out at their presentation time against a media
// clock that runs at the chosen rate. Every request is taken up on that thread; the
// newest seek replaces one not yet taken up, so a fast scrub does not queue seeks.
// Callbacks run on the loop's thread and carry the generation of the file they are about.
class ClipDecodeLoop {
public:
    struct Callbacks {
        std::function<void(std::uint64_t generation, double duration)> ready;
        // `error` is for the user; `detail` (libav's words) for the log.
        std::function<void(std::uint64_t generation, const QString& error, const QString& detail)> failed;
        // Every 0.1 s while the clock runs, and when it starts, stops or jumps; `seek` is
        // the serial of the last seek taken up for this file (0 before any).
        std::function<void(std::uint64_t generation, std::uint64_t seek, double seconds, bool moving)> time;
        std::function<void(std::uint64_t generation)> ended;
        // A picture is due (or shown at once: the first of a file, where a seek lands).
        std::function<void(std::uint64_t generation, const VideoFrame& frame)> frame;
        // Optional: the next picture to be due was just decoded and waits for its time;
        // work on it now finds it still in the cache.
        std::function<void(std::uint64_t generation, const VideoFrame& frame)> decoded;
    };

    // Opens the input named by a path into *format; libav's status.
    using Opener = std::function<int(AVFormatContext** format, const QString& path)>;

    static constexpr auto kReportInterval = std::chrono::milliseconds(100);

    // The opener is a local MP4 file's unless another input is given.
    explicit ClipDecodeLoop(Callbacks callbacks, Opener opener = {});
    ~ClipDecodeLoop();
    ClipDecodeLoop(const ClipDecodeLoop&) = delete;
    ClipDecodeLoop& operator=(const ClipDecodeLoop&) = delete;

    // An empty path closes the file.
    void open(std::uint64_t generation, const QString& path);
    // 0 pauses; a rate above 0 runs the clock (once the file is open).
    void setRate(float rate);
    // `serial` names the seek in later time reports; the caller counts from 1 per file.
    void seek(std::uint64_t generation, double seconds, double tolerance, std::uint64_t serial);

private:
    using Clock = std::chrono::steady_clock;

    struct Requests {
        std::optional<std::pair<std::uint64_t, QString>> open;
        std::optional<float> rate;
        struct Seek {
            std::uint64_t generation;
            double seconds;
            double tolerance;
            std::uint64_t serial;
        };
        std::optional<Seek> seek;
        bool quit = false;
        bool any() const { return open || rate || seek || quit; }
    };

    void run();
    void closeFile();
    void openFile(std::uint64_t generation, const QString& path);
    void applyRate(float rate);
    void applySeek(double seconds, double tolerance);
    // The next picture in decode order into m_next; false at the end of the stream.
    bool decodeNext();
    double framePts(const AVFrame* frame) const;
    double mediaNow() const;
    void reportTime(bool force);
    void publish(AVFrame* frame);
    void finish();

    Callbacks m_callbacks;
    Opener m_opener;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Requests m_requests;

    // Loop thread only.
    std::uint64_t m_generation = 0;
    std::uint64_t m_seekSerial = 0;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_next = nullptr;
    bool m_hasNext = false;
    bool m_drained = false;   // the decoder has given its last picture
    bool m_flushSent = false;
    bool m_ended = false;
    int m_stream = -1;
    double m_timeBase = 0;
    double m_startOffset = 0;
    double m_duration = 0;
    double m_lastPts = 0;
    float m_rate = 0;
    double m_mediaAnchor = 0;
    Clock::time_point m_wallAnchor;
    Clock::time_point m_lastReport;

    std::thread m_thread;
};
