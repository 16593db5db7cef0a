// Painting the day strip with a day of clips beside QPainter::drawRects of the same
// rectangles.
#include "UI/Playback/DayTimeline.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

const QDateTime kDay(QDate(2024, 1, 5), QTime(0, 0), Qt::LocalTime);

// Spreads count clips evenly over 86,400 s, each lasting 90% of its slot; for example 1440 clips
// give a 60 s spacing and 54 s clips, and 8640 give 10 s and 9 s.
QList<RecordingClip> dayOfClips(int count)
{
    QList<RecordingClip> clips;
    const double spacing = 86400.0 / count;
    for (int i = 0; i < count; ++i) {
        RecordingClip clip;
        clip.id = QString::number(i);
        // The offset is computed in double and then truncated to whole milliseconds.
        clip.start = kDay.addMSecs(qint64(i * spacing * 1000));
        clip.duration = spacing * 0.9;
        clips.append(clip);
    }
    return clips;
}

void BM_PaintStrip(benchmark::State& state)
{
    DayTimeline strip;
    strip.resize(1200, 44);
    strip.setClips(dayOfClips(int(state.range(0))));
    strip.setDayStart(kDay);
    // "5" is the id of the sixth clip, so one span is drawn as current.
    strip.setCurrent(QStringLiteral("5"), 10);
    QImage target(strip.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        strip.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
// 1440 is one clip a minute; 8640 is one every ten seconds.
BENCHMARK(BM_PaintStrip)->Arg(1440)->Arg(8640)->Unit(benchmark::kMicrosecond);

void BM_DrawRects(benchmark::State& state)
{
    const auto clips = dayOfClips(int(state.range(0)));
    QList<QRectF> rects;
    for (const RecordingClip& clip : clips)
        rects << DayTimeline::spanRect(clip, kDay, QSizeF(1200, 44));
    QImage target(1200, 44, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A painter is opened each iteration so its setup is timed, as it is inside render.
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::blue);
        painter.drawRects(rects.constData(), int(rects.size()));
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_DrawRects)->Arg(1440)->Arg(8640)->Unit(benchmark::kMicrosecond);

}  // namespace
