/*
 * Reads the default microphone on a thread of its own. MicrophoneCapture starts that thread on the
 * first start() and moves a MicrophoneReader onto it. open(), close() and the reader's deletion
 * all run there through blocking queued calls, so the QAudioSource is created, used and destroyed
 * on the capture thread only. The reader gathers the source's bytes and hands them to deliver() in
 * whole blocks of kBlockFrames samples.
 */
#include "Voice/MicrophoneCapture.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <memory>

namespace {

// NoError gives an empty string, which open() replaces with its own message.
QString describe(QAudio::Error error)
{
    switch (error) {
    case QAudio::NoError:
        return {};
    case QAudio::OpenError:
        return QStringLiteral("无法打开输入设备");
    case QAudio::IOError:
        return QStringLiteral("读取输入设备出错");
    case QAudio::UnderrunError:
        return QStringLiteral("输入数据中断");
    case QAudio::FatalError:
        return QStringLiteral("音频系统不可用");
    }
    return QStringLiteral("未知错误");
}

}  // namespace

// Lives on the capture thread: owns the audio source and cuts its data into blocks.
class MicrophoneReader : public QObject {
public:
    explicit MicrophoneReader(MicrophoneCapture& owner)
        : m_owner(owner)
    {
    }

    QString open()
    {
        QAudioFormat format;
        format.setSampleRate(AudioCapture::kSampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        m_source = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), format);
        // Room for four blocks: 1024 frames * 2 bytes * 4 = 8192 bytes.
        m_source->setBufferSize(AudioCapture::kBlockFrames * 2 * 4);
        m_device = m_source->start();
        // start() can return a device and still set an error; either case tears the source down,
        // so a later open() begins afresh.
        if (!m_device || m_source->error() != QAudio::NoError) {
            const QString why = describe(m_source->error());
            m_source.reset();
            m_device = nullptr;
            return why.isEmpty() ? QStringLiteral("无法打开输入设备") : why;
        }
        // readyRead is handled on the capture thread, where this reader lives.
        connect(m_device, &QIODevice::readyRead, this, &MicrophoneReader::read);
        return {};
    }

    void close()
    {
        if (m_source)
            m_source->stop();
        m_source.reset();
        m_device = nullptr;
        m_pending.clear();
    }

private:
    void read()
    {
        if (!m_device)
            return;
        // Bytes left from the last call come first, so a block may span two reads; e.g. 3000
        // pending bytes give one 2048-byte block and keep 952.
        m_pending += m_device->readAll();
        constexpr qsizetype blockBytes = AudioCapture::kBlockFrames * qsizetype(sizeof(qint16));
        qsizetype offset = 0;
        while (m_pending.size() - offset >= blockBytes) {
            // The pointer into m_pending lasts only for this call, because the buffer is trimmed
            // right after the loop.
            m_owner.deliver(reinterpret_cast<const qint16*>(m_pending.constData() + offset), AudioCapture::kBlockFrames);
            offset += blockBytes;
        }
        m_pending.remove(0, offset);
    }

    MicrophoneCapture& m_owner;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_device = nullptr;
    QByteArray m_pending;
};

MicrophoneCapture::MicrophoneCapture()
{
    m_thread.setObjectName(QStringLiteral("vtl-microphone"));
}

MicrophoneCapture::~MicrophoneCapture()
{
    stop();
    if (m_thread.isRunning()) {
        // The reader is deleted on its own thread while that thread's loop still runs, and only
        // then is the thread stopped.
        QMetaObject::invokeMethod(m_reader, [this] { delete m_reader; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
}

int MicrophoneCapture::inputChannelCount() const
{
    return QMediaDevices::defaultAudioInput().isNull() ? 0 : 1;
}

bool MicrophoneCapture::start(QString* error)
{
    if (m_running)
        return true;
    // The thread and the reader are created once and kept across stop() and start().
    if (!m_thread.isRunning()) {
        m_thread.start();
        m_reader = new MicrophoneReader(*this);
        m_reader->moveToThread(&m_thread);
    }
    QString why;
    // Blocks until open() has run on the capture thread; why is filled through the reference
    // before invokeMethod returns.
    QMetaObject::invokeMethod(m_reader, [this, &why] { why = m_reader->open(); }, Qt::BlockingQueuedConnection);
    if (!why.isEmpty()) {
        *error = why;
        return false;
    }
    m_running = true;
    return true;
}

void MicrophoneCapture::stop()
{
    if (!m_running)
        return;
    // Waits for close() on the capture thread; after that, read() finds no device and delivers
    // nothing more.
    QMetaObject::invokeMethod(m_reader, [this] { m_reader->close(); }, Qt::BlockingQueuedConnection);
    m_running = false;
}
