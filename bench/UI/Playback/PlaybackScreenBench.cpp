// The playback screen (1280x720 window) playing a 1080p25 main-profile H.264 recording,
// beside the same work done by hand: libavformat reading, libavcodec decoding on as many
// threads as the player's, and the same conversion into a window the size of the
// screen's picture, painted once per picture at the recording's rate. Both sides: CPU
// (user+sys) of this process over the same window after the same warm-up, divided by
// the pictures shown; several rounds in turns, and the median ratio. Run on an X display
// (scripts/bench-live.sh) for the puts to the screen to count; offscreen works too.
// The same screen with its picture at several sizes (odd, not whole runs of 16), each
// beside the aligned size next to it, in turns: each size's cost as a ratio to that one's.
#include "Playback/ClipLengthProbe.h"
#include "Playback/PlaybackViewModel.h"
#include "Playback/RecordingLibrary.h"
#include "UI/Media/PlayerPictureView.h"
#include "UI/Playback/PlaybackView.h"
#include "UI/Playback/VideoSurface.h"
#include "Video/FrameScaler.h"
#include "Video/VideoPlacement.h"
#include "support/LiveBench.h"
#include "support/RoundRatios.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegion>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using namespace livebench;

constexpr int kFps = 25;
constexpr double kClipSeconds = 30;
const QSize kWindow(1280, 720);

const double kWarmup = setting("VTL_BENCH_WARMUP", 3);
const double kSeconds = setting("VTL_BENCH_SECONDS", 10);
const int kRounds = int(setting("VTL_BENCH_ROUNDS", 3));

// A recordings folder with one camera-like clip: 1080p at 25 pictures a second, main
// profile (CABAC, deblocking), a key picture every 2 s, about 4 Mbit/s, sensor noise.
const QTemporaryDir& recordings()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        QDir(dir.path()).mkpath(QStringLiteral("Cam"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i",
                      QStringLiteral("testsrc2=size=1920x1080:rate=%1,noise=alls=6:allf=t").arg(kFps), "-t",
                      QString::number(kClipSeconds), "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "main",
                      "-g", QString::number(2 * kFps), "-b:v", "4M", "-maxrate", "4M", "-bufsize", "8M", "-pix_fmt",
                      "yuv420p", dir.filePath(QStringLiteral("Cam/20240105_080000.mp4"))});
        return ffmpeg.waitForFinished(900'000) && ffmpeg.exitCode() == 0;
    }();
    if (!made) {
        std::fprintf(stderr, "could not make the benchmark clip\n");
        std::exit(1);
    }
    return dir;
}

QString clipFile()
{
    return recordings().filePath(QStringLiteral("Cam/20240105_080000.mp4"));
}

// The size of the screen's picture in its 1280x720 window, learnt from our side's turn.
QSize g_pictureSize(984, 480);

CpuPerFrame playbackScreen()
{
    RecordingLibrary library(recordings().path(), probeClipLength);
    PlaybackView view(nullptr, &library, std::nullopt);
    view.resize(kWindow);
    view.show();  // the first appearance plays the newest clip
    const PlayerPictureView* picture = view.videoSurface()->picture();
    QElapsedTimer waited;
    waited.start();
    while (picture->convertedFrames() < 2 && waited.elapsed() < 60'000)
        spin(0.1);
    g_pictureSize = picture->size();
    spin(kWarmup);
    const double framesBefore = double(picture->convertedFrames());
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    spin(kSeconds);
    return {cpuSeconds(RUSAGE_SELF) - cpuBefore, double(picture->convertedFrames()) - framesBefore};
}

// The reference: a window of the picture's size that reads, decodes and converts the
// clip's next picture on a 40 ms timer and paints it letter-boxed on black.
class LibavWindow : public QWidget {
public:
    LibavWindow()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        const QByteArray path = clipFile().toUtf8();
        if (avformat_open_input(&m_format, path.constData(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(m_format, nullptr) < 0)
            return;
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodecParameters* parameters = m_format->streams[m_stream]->codecpar;
        m_codec = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
        avcodec_parameters_to_context(m_codec, parameters);
        m_codec->thread_count = 2;  // as the player decodes
        avcodec_open2(m_codec, m_codec->codec, nullptr);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1000 / kFps);
        connect(&m_timer, &QTimer::timeout, this, &LibavWindow::next);
        m_timer.start();
    }
    ~LibavWindow() override
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }

    std::uint64_t shown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (m_fresh) {
            const auto placement =
                VideoPlacement::compute(QSize(m_frame->width, m_frame->height), size(), 1.0, false);
            if (m_image.size() != placement.target.size())
                m_image = FrameScaler::makeImage(placement.target.size());
            m_scaler.convertInto(m_frame, QRect(0, 0, m_frame->width, m_frame->height), m_image);
            m_place = placement.target.topLeft();
            m_fresh = false;
            ++m_shown;
        }
        // Black only where the picture leaves room, as the screen paints it.
        painter.setClipRegion(QRegion(rect()).subtracted(QRect(m_place, m_image.size())));
        painter.fillRect(rect(), Qt::black);
        painter.setClipping(false);
        painter.drawImage(m_place, m_image);
    }

private:
    void next()
    {
        if (!m_codec)
            return;
        for (;;) {
            if (avcodec_receive_frame(m_codec, m_frame) == 0) {
                m_fresh = true;
                update();
                return;
            }
            if (av_read_frame(m_format, m_packet) < 0) {
                m_timer.stop();
                return;
            }
            if (m_packet->stream_index == m_stream)
                avcodec_send_packet(m_codec, m_packet);
            av_packet_unref(m_packet);
        }
    }

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    FrameScaler m_scaler;  // the conversion the player uses
    int m_stream = -1;
    QTimer m_timer;
    QImage m_image;
    QPoint m_place;
    bool m_fresh = false;
    std::uint64_t m_shown = 0;
};

CpuPerFrame libavWindow()
{
    LibavWindow window;
    window.resize(g_pictureSize);
    window.show();
    spin(kWarmup);
    const double framesBefore = double(window.shown());
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    spin(kSeconds);
    return {cpuSeconds(RUSAGE_SELF) - cpuBefore, double(window.shown()) - framesBefore};
}

void BM_PlaybackScreenAgainstLibav(benchmark::State& state)
{
    recordings();
    RoundRatios rounds("playback screen", "libav decode+convert+paint", "ms CPU/picture");
    for (auto _ : state) {
        const auto [ours, theirs] = takeTurns(rounds.size(), playbackScreen, libavWindow);
        rounds.add(ours.msPerFrame(), theirs.msPerFrame());
        state.SetIterationTime(ours.msPerFrame() / 1000);
        state.counters["pictures"] = ours.frames;
        state.counters["reference_pictures"] = theirs.frames;
    }
    rounds.printMedian();
    state.counters["ms_per_picture"] = rounds.medianMeasured();
    state.counters["reference_ms_per_picture"] = rounds.medianReference();
    state.counters["ratio"] = rounds.medianRatio();
}
BENCHMARK(BM_PlaybackScreenAgainstLibav)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);

// The screen with a window sized so its picture view is `pictureSize` (the picture
// filling it at 16:9).
CpuPerFrame playbackScreenAt(QSize pictureSize)
{
    RecordingLibrary library(recordings().path(), probeClipLength);
    PlaybackView view(nullptr, &library, std::nullopt);
    view.resize(kWindow);
    view.show();
    const PlayerPictureView* picture = view.videoSurface()->picture();
    QElapsedTimer waited;
    waited.start();
    while (picture->convertedFrames() < 2 && waited.elapsed() < 60'000)
        spin(0.1);
    for (int tries = 0; tries < 3 && picture->size() != pictureSize; ++tries) {
        view.resize(view.size() + pictureSize - picture->size());
        spin(0.3);
    }
    if (picture->size() != pictureSize)
        std::fprintf(stderr, "the picture view is %dx%d, not %dx%d\n", picture->width(), picture->height(),
                     pictureSize.width(), pictureSize.height());
    spin(kWarmup);
    const double framesBefore = double(picture->convertedFrames());
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    spin(kSeconds);
    return {cpuSeconds(RUSAGE_SELF) - cpuBefore, double(picture->convertedFrames()) - framesBefore};
}

void BM_PlaybackScreenAtEverySize(benchmark::State& state)
{
    recordings();
    // The picture one pixel narrower and lower than 1280x720, one wider and higher, and
    // 1307x735 beside 1312x738.
    const std::vector<SizeAgainstAligned> sizes{
        {{1279, 719}, {1280, 720}}, {{1281, 721}, {1280, 720}}, {{1307, 735}, {1312, 738}}};
    std::vector<RoundRatios> ratios = sizeRatios("playback screen", sizes);
    for (auto _ : state)
        sizesInTurn(ratios, sizes, playbackScreenAt);
    state.counters["worst_ratio"] = printMedians(ratios);
}
BENCHMARK(BM_PlaybackScreenAtEverySize)->Unit(benchmark::kMillisecond)->Iterations(kRounds);

}  // namespace
