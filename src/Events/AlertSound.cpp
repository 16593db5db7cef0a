/*
 * Synthesises a two-tone chime as raw 16-bit mono PCM and plays it asynchronously on the default
 * audio output. It returns early when there is no output device or the device cannot take the
 * format.
 */
#include "Events/AlertSound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>

#include <cmath>
#include <numbers>

namespace AlertSound {

namespace {

constexpr int kSampleRate = 22050;

// Two short rising tones, 16-bit mono, with soft edges so they do not click.
QByteArray tone()
{
    QByteArray pcm;
    const double frequencies[] = {880.0, 1320.0};
    // 22050 / 8 gives 2756 samples, about 1/8 s per tone, so the whole chime lasts about a quarter
    // of a second.
    const int samplesPerTone = kSampleRate / 8;
    for (double frequency : frequencies) {
        for (int i = 0; i < samplesPerTone; ++i) {
            // A linear fade over the first and last 200 samples, about 9 ms; for example, sample
            // 100 gets gain 0.5.
            const double edge = std::min({1.0, i / 200.0, (samplesPerTone - i) / 200.0});
            const double value = 0.35 * edge * std::sin(2 * std::numbers::pi * frequency * i / kSampleRate);
            const qint16 sample = static_cast<qint16>(value * 32767);
            pcm.append(reinterpret_cast<const char*>(&sample), sizeof sample);
        }
    }
    return pcm;
}

}  // namespace

void play()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return;
    // The sink is parented to the application so it outlives play. It deletes itself, along with
    // the buffer it owns, once playback goes idle or stops.
    auto* sink = new QAudioSink(device, format, QCoreApplication::instance());
    auto* buffer = new QBuffer(sink);
    buffer->setData(tone());
    buffer->open(QIODevice::ReadOnly);
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState)
            sink->deleteLater();
    });
    sink->start(buffer);
}

}  // namespace AlertSound
