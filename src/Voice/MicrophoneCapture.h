#pragma once

#include "Voice/AudioCapture.h"

#include <QThread>

#include <atomic>

class MicrophoneReader;

// The default audio input through QAudioSource, read on a capture thread of its own.
class MicrophoneCapture : public AudioCapture {
public:
    MicrophoneCapture();
    ~MicrophoneCapture() override;

    int inputChannelCount() const override;
    bool isRunning() const override { return m_running; }
    bool start(QString* error) override;
    void stop() override;

private:
    QThread m_thread;
    MicrophoneReader* m_reader = nullptr;
    std::atomic<bool> m_running = false;

    friend class MicrophoneReader;
};
