// A 60-step scrub over a 300 s 720p recording, each step from the seek to the picture
// painted by the playback screen's picture view, beside libavformat seeking the same
// file to the same moments, decoding on to the first picture a scrub may land on (within
// the scrub tolerance of the moment, as the player must) and converting it to the view's
// size: the same work done by hand. Most of a step is that decoding: key pictures are 2 s
// apart, so a step decodes up to 25 pictures to reach its moment.
#include "Playback/PlaybackViewModel.h"
#include "UI/Media/PlayerPictureView.h"
#include "Video/FrameScaler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int kSteps = 60;
constexpr double kClipSeconds = 300;
constexpr int kViewWidth = 960;
constexpr int kViewHeight = 540;

// A camera-like recording: 15 pictures a second, a key picture every 2 s.
const QString& clipPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("20240105_080000.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=15", "-t",
                      QString::number(kClipSeconds), "-c:v", "libx264", "-preset", "ultrafast", "-g", "30",
                      "-pix_fmt", "yuv420p", file});
        if (!ffmpeg.waitForFinished(600'000) || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "could not make the benchmark clip\n");
            std::exit(1);
        }
        return file;
    }();
    return path;
}

// The scrub's moments: spread over the clip, never on a key picture.
double stepSeconds(int step)
{
    return 2.7 + step * (kClipSeconds - 6) / kSteps;
}

void BM_ScrubToPictureShown(benchmark::State& state)
{
    PlaybackViewModel model;
    PlayerPictureView view(model.player());
    view.resize(kViewWidth, kViewHeight);
    view.show();
    RecordingClip clip;
    clip.id = clipPath();
    clip.camera = QStringLiteral("Cam");
    clip.start = QDateTime(QDate(2024, 1, 5), QTime(8, 0));
    model.load(clip, 0, false);
    QElapsedTimer limit;
    limit.start();
    // Waits sleep until an event comes (processEvents with a time limit would spin and
    // take the processor from the decoding it waits for).
    while (view.convertedFrames() == 0 && limit.elapsed() < 60'000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (view.convertedFrames() == 0) {
        state.SkipWithError("the clip never showed a picture");
        return;
    }
    model.setScrubbing(true);
    for (auto _ : state) {
        for (int step = 0; step < kSteps; ++step) {
            const std::uint64_t before = view.convertedFrames();
            model.seek(stepSeconds(step));
            while (view.convertedFrames() == before)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    model.setScrubbing(false);
    state.counters["steps"] = kSteps;
}
BENCHMARK(BM_ScrubToPictureShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SeekDecodeToLandingAndConvert(benchmark::State& state)
{
    const QByteArray path = clipPath().toUtf8();
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.constData(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
        state.SkipWithError("cannot open the clip");
        return;
    }
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    AVCodecContext* codec = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
    avcodec_parameters_to_context(codec, parameters);
    codec->thread_count = 2;  // as the player decodes
    avcodec_open2(codec, codec->codec, nullptr);
    const AVRational base = format->streams[stream]->time_base;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    FrameScaler scaler;  // the conversion the player uses
    std::vector<std::uint8_t> pixels(std::size_t(kViewWidth) * kViewHeight * 4);
    for (auto _ : state) {
        for (int step = 0; step < kSteps; ++step) {
            const double landing = stepSeconds(step) - PlaybackViewModel::kScrubTolerance;
            av_seek_frame(format, stream, std::int64_t(stepSeconds(step) * base.den / base.num), AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(codec);
            bool landed = false;
            while (!landed && av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) {
                    while (!landed && avcodec_receive_frame(codec, frame) == 0)
                        landed = double(frame->best_effort_timestamp) * av_q2d(base) >= landing;
                }
                av_packet_unref(packet);
            }
            scaler.convertTo(frame, QRect(0, 0, frame->width, frame->height), pixels.data(), kViewWidth * 4,
                             QSize(kViewWidth, kViewHeight));
            benchmark::DoNotOptimize(pixels.data());
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
}
BENCHMARK(BM_SeekDecodeToLandingAndConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
