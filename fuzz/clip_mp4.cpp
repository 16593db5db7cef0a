// MP4 clips from memory, so that the fuzzer feeds libavformat: the clip length probe,
// then the clip decode loop opened on the same bytes, moved to its middle and its end and
// run until it ends. Neither may crash, and the loop must come to its end.
#include "Playback/ClipDecodeLoop.h"
#include "Playback/ClipInput.h"
#include "Playback/ClipLengthProbe.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

struct MemoryInput {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    AVIOContext* io = nullptr;

    MemoryInput(const uint8_t* bytes, size_t length) : data(bytes), size(length) {}
    MemoryInput(const MemoryInput&) = delete;
    MemoryInput& operator=(const MemoryInput&) = delete;
    ~MemoryInput()
    {
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    static int read(void* opaque, uint8_t* buffer, int capacity)
    {
        auto* input = static_cast<MemoryInput*>(opaque);
        const size_t count = std::min(static_cast<size_t>(capacity), input->size - input->position);
        if (count == 0)
            return AVERROR_EOF;
        std::memcpy(buffer, input->data + input->position, count);
        input->position += count;
        return static_cast<int>(count);
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* input = static_cast<MemoryInput*>(opaque);
        if (whence & AVSEEK_SIZE)
            return static_cast<int64_t>(input->size);
        int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<int64_t>(input->position); break;
        case SEEK_END: base = static_cast<int64_t>(input->size); break;
        default: return -1;
        }
        if (offset > static_cast<int64_t>(input->size) - base || offset < -base)
            return -1;
        input->position = static_cast<size_t>(base + offset);
        return static_cast<int64_t>(input->position);
    }

    // Opens the bytes with the MP4 demuxer, as the program opens a recording.
    int open(AVFormatContext** format)
    {
        constexpr int kBufferSize = 4096;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        io = avio_alloc_context(buffer, kBufferSize, 0, this, read, nullptr, seek);
        *format = avformat_alloc_context();
        (*format)->pb = io;
        return openMp4Input(format, nullptr, nullptr);
    }
};

struct Outcome {
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
    bool failed = false;
    bool ended = false;
    double duration = 0;
};

void probeLength(const uint8_t* data, size_t size)
{
    MemoryInput input(data, size);
    AVFormatContext* format = nullptr;
    if (input.open(&format) < 0)
        return;
    const std::optional<double> seconds = clipLengthOf(format);
    avformat_close_input(&format);
    if (seconds && !(*seconds > 0))
        __builtin_trap();
}

void playThrough(const uint8_t* data, size_t size)
{
    Outcome outcome;
    std::vector<std::unique_ptr<MemoryInput>> inputs;  // outlive the loop, which closes the formats
    ClipDecodeLoop::Callbacks callbacks;
    callbacks.ready = [&](std::uint64_t, double duration) {
        std::lock_guard lock(outcome.mutex);
        outcome.opened = true;
        outcome.duration = duration;
        outcome.changed.notify_all();
    };
    callbacks.failed = [&](std::uint64_t, const QString& error, const QString&) {
        if (error.isEmpty())
            __builtin_trap();
        std::lock_guard lock(outcome.mutex);
        outcome.failed = true;
        outcome.changed.notify_all();
    };
    callbacks.ended = [&](std::uint64_t) {
        std::lock_guard lock(outcome.mutex);
        outcome.ended = true;
        outcome.changed.notify_all();
    };
    callbacks.time = [](std::uint64_t, std::uint64_t, double seconds, bool) {
        if (!(seconds >= 0))
            __builtin_trap();
    };
    callbacks.frame = [](std::uint64_t, const VideoFrame& frame) {
        if (frame.isNull())
            __builtin_trap();
    };
    auto* held = &inputs;
    ClipDecodeLoop loop(std::move(callbacks), [held, data, size](AVFormatContext** format, const QString&) {
        held->push_back(std::make_unique<MemoryInput>(data, size));
        return held->back()->open(format);
    });
    loop.open(1, QStringLiteral("clip.mp4"));
    std::unique_lock lock(outcome.mutex);
    outcome.changed.wait(lock, [&] { return outcome.opened || outcome.failed; });
    if (!outcome.opened)
        return;
    const double duration = outcome.duration;
    lock.unlock();
    // Without a known length, a day past the start is past the end of any recording.
    const double end = duration > 0 ? duration + 1 : 86400;
    loop.seek(1, end / 2, 0, 1);
    loop.seek(1, end, 0, 2);
    // Pictures of a damaged file may lie days apart: play as fast as the clock goes.
    loop.setRate(std::numeric_limits<float>::max());
    lock.lock();
    outcome.changed.wait(lock, [&] { return outcome.ended; });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    probeLength(data, size);
    playThrough(data, size);
    return 0;
}
