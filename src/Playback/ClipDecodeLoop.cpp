/*
 * Plays a clip's video on its own thread. open, setRate and seek only record a request under the
 * mutex and wake that thread. run takes all pending requests at once and applies them in order:
 * quit, open, rate, seek. While the clock runs, it decodes one picture ahead into m_next and
 * publishes it once the media clock reaches its time. The media clock is an anchor pair of media
 * seconds and wall time, advanced by the rate. Opening, seeking and changing the rate re-anchor it
 * so mediaNow continues from there. libav state is touched only on the loop thread; the destructor
 * joins that thread before freeing anything.
 */
#include "Playback/ClipDecodeLoop.h"

#include "Playback/ClipFailure.h"
#include "Playback/ClipInput.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace {


}  // namespace

// The packet and frame are allocated before the thread starts because run uses them at once.
ClipDecodeLoop::ClipDecodeLoop(Callbacks callbacks, Opener opener)
    : m_callbacks(std::move(callbacks)), m_opener(opener ? std::move(opener) : Opener(openLocalClip))
{
    m_packet = av_packet_alloc();
    m_next = av_frame_alloc();
    m_thread = std::thread([this] { run(); });
}

ClipDecodeLoop::~ClipDecodeLoop()
{
    {
        std::lock_guard lock(m_mutex);
        // quit is set under the lock so the wait predicate in run sees it.
        m_requests.quit = true;
    }
    m_wake.notify_all();
    // The join comes before closeFile because the libav contexts belong to the loop thread until
    // it exits.
    m_thread.join();
    closeFile();
    av_frame_free(&m_next);
    av_packet_free(&m_packet);
}

void ClipDecodeLoop::open(std::uint64_t generation, const QString& path)
{
    {
        std::lock_guard lock(m_mutex);
        m_requests.open = std::make_pair(generation, path);
        // A newer open replaces any pending one.
        m_requests.seek.reset();  // a seek asked before belongs to the earlier file
    }
    m_wake.notify_all();
}

void ClipDecodeLoop::setRate(float rate)
{
    {
        std::lock_guard lock(m_mutex);
        m_requests.rate = rate;
    }
    m_wake.notify_all();
}

void ClipDecodeLoop::seek(std::uint64_t generation, double seconds, double tolerance, std::uint64_t serial)
{
    {
        std::lock_guard lock(m_mutex);
        // A newer seek replaces one not yet taken up, so only the latest scrub position is
        // decoded.
        m_requests.seek = Requests::Seek{generation, seconds, tolerance, serial};
    }
    m_wake.notify_all();
}

void ClipDecodeLoop::run()
{
    for (;;) {
        Requests requests;
        {
            std::unique_lock lock(m_mutex);
            const bool running = m_format && m_rate > 0 && !m_ended;
            if (!m_requests.any()) {
                if (!running) {
                    m_wake.wait(lock, [this] { return m_requests.any(); });
                } else {
                    // Sleep until the next picture (or the end) is due or the next report,
                    // whichever is first.
                    const double dueAt = m_hasNext ? framePts(m_next) : m_drained ? m_duration : mediaNow();
                    // Media seconds become wall seconds by dividing by the rate. For example, at
                    // rate 2 a picture 0.5 s ahead is due in 0.25 s. The wait is capped at 0.1 s
                    // and at the next report time. If ahead is 0 or less, there is no wait.
                    const double ahead = (dueAt - mediaNow()) / m_rate;
                    if (ahead > 0) {
                        const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                            std::chrono::duration<double>(std::min(ahead, 0.1)));
                        m_wake.wait_until(lock, std::min(due, m_lastReport + kReportInterval),
                                          [this] { return m_requests.any(); });
                    }
                }
            }
            // The swap leaves m_requests empty, so calls made while this pass works are picked up
            // on the next pass.
            std::swap(requests, m_requests);
        }
        if (requests.quit)
            return;
        if (requests.open) {
            closeFile();
            if (!requests.open->second.isEmpty())
                openFile(requests.open->first, requests.open->second);
        }
        if (requests.rate)
            applyRate(*requests.rate);
        // A seek tagged with another file's generation, or made with no file open, is dropped. The
        // serial is stored before applySeek so that its forced report carries it.
        if (requests.seek && requests.seek->generation == m_generation && m_format) {
            m_seekSerial = requests.seek->serial;
            applySeek(requests.seek->seconds, requests.seek->tolerance);
        }
        if (!m_format || m_rate <= 0 || m_ended) {
            continue;
        }

        // Running: hand out every picture that is due, then report the clock.
        while (!m_hasNext && !m_drained) {
            m_hasNext = decodeNext();
            if (m_hasNext && m_callbacks.decoded)
                m_callbacks.decoded(m_generation, VideoFrame::referencing(m_next));
        }
        // At most one picture is published per pass. If the next one is already due, the following
        // pass does not wait.
        if (m_hasNext && framePts(m_next) <= mediaNow()) {
            publish(m_next);
            m_hasNext = false;
        } else if (!m_hasNext && m_drained && mediaNow() >= m_duration) {
            finish();
            continue;
        }
        reportTime(false);
    }
}

void ClipDecodeLoop::closeFile()
{
    if (m_codec)
        avcodec_free_context(&m_codec);
    if (m_format)
        avformat_close_input(&m_format);
    m_hasNext = false;
    m_drained = false;
    m_flushSent = false;
    m_ended = false;
    m_stream = -1;
    m_duration = 0;
    m_lastPts = 0;
    m_mediaAnchor = 0;
    m_wallAnchor = Clock::now();
}

void ClipDecodeLoop::openFile(std::uint64_t generation, const QString& path)
{
    m_generation = generation;
    m_seekSerial = 0;
    // The opener fills m_format. Every failure path goes through closeFile, so a partly built
    // state is not kept.
    int status = m_opener(&m_format, path);
    if (status >= 0)
        status = avformat_find_stream_info(m_format, nullptr);
    if (status < 0) {
        closeFile();
        m_callbacks.failed(generation, ClipFailure::forAvError(status), ClipFailure::avErrorText(status));
        return;
    }
    const AVCodec* decoder = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_stream < 0 || !decoder) {
        closeFile();
        m_callbacks.failed(generation, ClipFailure::notVideo(), QStringLiteral("no video stream"));
        return;
    }
    const AVStream* stream = m_format->streams[m_stream];
    m_codec = avcodec_alloc_context3(decoder);
    if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0) {
        closeFile();
        m_callbacks.failed(generation, ClipFailure::damaged(), QStringLiteral("decoder unavailable"));
        return;
    }
    // m_duration stays 0 when neither the container nor the stream gives a length; mediaNow then
    // leaves the clock unclamped.
    m_codec->thread_count = 2;
    status = avcodec_open2(m_codec, decoder, nullptr);
    if (status < 0) {
        closeFile();
        m_callbacks.failed(generation, ClipFailure::damaged(), ClipFailure::avErrorText(status));
        return;
    }
    m_timeBase = av_q2d(stream->time_base);
    // The start offset is subtracted from every timestamp so the clip's time starts at 0. For
    // example, with a time base of 1/90000 and a start_time of 90000, the offset is 1.0 s.
    m_startOffset = stream->start_time != AV_NOPTS_VALUE ? double(stream->start_time) * m_timeBase : 0;
    if (m_format->duration > 0 && m_format->duration != AV_NOPTS_VALUE)
        m_duration = double(m_format->duration) / AV_TIME_BASE;
    else if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        m_duration = double(stream->duration) * m_timeBase;

    // Show the first picture at once, so a paused clip is not black.
    if (decodeNext()) {
        publish(m_next);
    } else {
        closeFile();
        m_callbacks.failed(generation, ClipFailure::damaged(), QStringLiteral("no picture decoded"));
        return;
    }
    m_mediaAnchor = 0;
    m_wallAnchor = Clock::now();
    m_callbacks.ready(generation, m_duration);
    reportTime(true);
}

void ClipDecodeLoop::applyRate(float rate)
{
    // The negated comparison also maps NaN and negative rates to 0.
    if (!(rate > 0))
        rate = 0;
    // The clock is read with the old rate before the rate changes, so it continues from where it
    // stood.
    const double now = mediaNow();
    if (m_format && rate > 0 && m_ended) {
        // Play at the end starts the clip over.
        applySeek(0, 0);
    } else {
        m_mediaAnchor = now;
        m_wallAnchor = Clock::now();
    }
    // A report is forced only when the rate switches between paused and running. A change of speed
    // alone waits for the regular report.
    const bool changed = (rate > 0) != (m_rate > 0);
    m_rate = rate;
    if (m_format && changed)
        reportTime(true);
}

void ClipDecodeLoop::applySeek(double seconds, double tolerance)
{
    // With an unknown length, the requested time itself becomes the upper bound, so it is not
    // clamped from above.
    const double upper = m_duration > 0 ? m_duration : seconds;
    // For example, with a length of 10, a seek to 12 becomes 10, a seek to -3 becomes 0, and NaN
    // becomes 0.
    const double target = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, std::max(upper, 0.0));
    // A damaged header's start and length can lie beyond what the stream's counter holds.
    constexpr double kMaxTicks = 0x1p62;
    // The target is converted to stream ticks. For example, a target of 2.5 with an offset of 1
    // and a time base of 1/90000 gives 315000.
    const double ticks = std::floor((target + m_startOffset) / m_timeBase);
    const auto timestamp = static_cast<std::int64_t>(std::isnan(ticks) ? 0.0 : std::clamp(ticks, -kMaxTicks, kMaxTicks));
    // BACKWARD lands on a keyframe at or before the target, so decoding forward can reach it.
    av_seek_frame(m_format, m_stream, timestamp, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(m_codec);
    m_hasNext = false;
    m_drained = false;
    m_flushSent = false;
    m_ended = false;

    // Decode forward to the first picture at or after the target, within the tolerance.
    AVFrame* shown = av_frame_alloc();
    bool haveShown = false;
    while (decodeNext()) {
        av_frame_unref(shown);
        av_frame_move_ref(shown, m_next);
        haveShown = true;
        if (framePts(shown) >= target - tolerance)
            break;
    }
    if (haveShown)
        publish(shown);
    av_frame_free(&shown);
    // The clock is anchored at the target, not at the shown picture's time.
    m_mediaAnchor = target;
    m_wallAnchor = Clock::now();
    reportTime(true);
}

bool ClipDecodeLoop::decodeNext()
{
    for (;;) {
        // Decoded pictures are taken first. EAGAIN means the decoder needs another packet before
        // it can give one.
        const int received = avcodec_receive_frame(m_codec, m_next);
        if (received == 0) {
            m_lastPts = std::max(m_lastPts, framePts(m_next));
            // A picture past the container's length moves the end out to it: the clock
            // stops at the end, and would never reach the picture.
            if (m_duration > 0)
                m_duration = std::max(m_duration, m_lastPts);
            return true;
        }
        if (received == AVERROR_EOF) {
            m_drained = true;
            // The clock ends at the later of the container's length and the last picture.
            m_duration = std::max(m_duration, m_lastPts);
            return false;
        }
        // Any other decoder error ends the stream, like EOF, but leaves the length as it is.
        if (received != AVERROR(EAGAIN)) {
            m_drained = true;
            return false;
        }
        // After the flush, EAGAIN cannot be answered with more input, so it ends the loop instead
        // of spinning.
        if (m_flushSent) {
            m_drained = true;
            return false;
        }
        const int read = av_read_frame(m_format, m_packet);
        if (read < 0) {
            // A null packet puts the decoder into draining, so it gives out its buffered pictures
            // before EOF. This happens at end of input and on a read error alike.
            avcodec_send_packet(m_codec, nullptr);
            m_flushSent = true;
            continue;
        }
        if (m_packet->stream_index == m_stream)
            avcodec_send_packet(m_codec, m_packet);  // a broken packet only loses its picture
        av_packet_unref(m_packet);
    }
}

double ClipDecodeLoop::framePts(const AVFrame* frame) const
{
    // A picture without any timestamp takes the latest time seen, so it is due right after the
    // previous picture.
    const std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts == AV_NOPTS_VALUE)
        return m_lastPts;
    // Pictures before the start offset count as time 0.
    return std::max(0.0, double(pts) * m_timeBase - m_startOffset);
}

double ClipDecodeLoop::mediaNow() const
{
    // For example, an anchor of 3 at rate 2 with 1.5 s elapsed gives 6. The clock is frozen while
    // paused or ended and clamped to [0, length].
    double now = m_mediaAnchor;
    if (m_rate > 0 && !m_ended)
        now += std::chrono::duration<double>(Clock::now() - m_wallAnchor).count() * m_rate;
    if (m_duration > 0)
        now = std::min(now, m_duration);
    return std::max(now, 0.0);
}

void ClipDecodeLoop::reportTime(bool force)
{
    const auto now = Clock::now();
    // Unforced reports are limited to one per kReportInterval.
    if (!force && now - m_lastReport < kReportInterval)
        return;
    m_lastReport = now;
    m_callbacks.time(m_generation, m_seekSerial, mediaNow(), m_rate > 0 && !m_ended);
}

void ClipDecodeLoop::publish(AVFrame* frame)
{
    m_callbacks.frame(m_generation, VideoFrame::referencing(frame));
}

void ClipDecodeLoop::finish()
{
    // The rate is set to 0 together with m_ended, so a later positive rate takes applyRate's
    // restart-from-0 path.
    m_mediaAnchor = m_duration;
    m_ended = true;
    m_rate = 0;
    reportTime(true);
    m_callbacks.ended(m_generation);
}
