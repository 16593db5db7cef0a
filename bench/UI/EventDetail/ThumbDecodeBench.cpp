// An event's 1920x1080 snapshot decoded to the size the screens draw, beside decoding
// it whole: decoding straight to the smaller size should cost no more than the full
// decode it replaces.
#include "UI/Media/ThumbLoader.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A camera-like picture: gradients, shapes and some grain, as JPEG at quality 85.
const QByteArray& snapshotJpeg()
{
    static const QByteArray bytes = [] {
        QImage image(1920, 1080, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 1080);
        sky.setColorAt(0, QColor(70, 90, 120));
        sky.setColorAt(1, QColor(160, 150, 130));
        painter.fillRect(image.rect(), sky);
        QRandomGenerator random(7);
        for (int i = 0; i < 400; ++i)
            painter.fillRect(random.bounded(1900), random.bounded(1060), 20 + random.bounded(200), 10 + random.bounded(120),
                             QColor::fromRgb(random.generate() | 0xff000000u));
        painter.end();
        for (int i = 0; i < 200'000; ++i)
            image.setPixel(random.bounded(1920), random.bounded(1080), random.generate() | 0xff000000u);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", 85)) {
            std::fprintf(stderr, "cannot encode the snapshot\n");
            std::exit(1);
        }
        return out;
    }();
    return bytes;
}

void BM_SnapshotDecodeToDrawnSize(benchmark::State& state)
{
    const QByteArray& bytes = snapshotJpeg();
    QSize size;
    for (auto _ : state) {
        const QImage image = ThumbLoader::decodeForDrawing(bytes);
        size = image.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["width"] = size.width();
    state.counters["KB"] = double(bytes.size()) / 1024.0;
}
BENCHMARK(BM_SnapshotDecodeToDrawnSize)->Unit(benchmark::kMillisecond);

void BM_SnapshotDecodeWhole(benchmark::State& state)
{
    const QByteArray& bytes = snapshotJpeg();
    for (auto _ : state) {
        const QImage image = QImage::fromData(bytes, "JPEG");
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SnapshotDecodeWhole)->Unit(benchmark::kMillisecond);

}  // namespace
