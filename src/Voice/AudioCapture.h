#pragma once

#include <QMutex>
#include <QString>

#include <functional>

// The microphone as the voice session sees it: 16 kHz mono 16-bit PCM in blocks of
// kBlockFrames, handed to the installed tap on the capture thread. Tests feed their own
// blocks through a subclass.
class AudioCapture {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kBlockFrames = 1024;

    using Tap = std::function<void(const qint16* samples, qsizetype count)>;

    virtual ~AudioCapture() = default;

    // 0 when there is no input device.
    virtual int inputChannelCount() const = 0;
    virtual bool isRunning() const = 0;
    // Opens the input; false with a description of what went wrong.
    virtual bool start(QString* error) = 0;
    virtual void stop() = 0;

    // Any thread. After removeTap() returns, the removed tap is not running and is not
    // called again.
    void installTap(Tap tap);
    void removeTap();

protected:
    // Capture thread: one block to the tap, when one is installed.
    void deliver(const qint16* samples, qsizetype count);

private:
    QMutex m_tapMutex;
    Tap m_tap;
};
