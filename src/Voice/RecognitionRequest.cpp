/*
 * Queues captured audio for a recognition task under one mutex. append() copies each block in and
 * drops the oldest whole blocks once more than kMaxQueuedBytes are held. takeAll() hands over
 * everything queued as one array. The wake-up callback runs outside the lock, and only when a
 * block lands in an empty queue.
 */
#include "Voice/SpeechRecognizer.h"

RecognitionRequest::RecognitionRequest(std::function<void()> wakeUp)
    : m_wakeUp(std::move(wakeUp))
{
}

void RecognitionRequest::append(const qint16* samples, qsizetype count)
{
    if (count <= 0)
        return;
    QByteArray block(reinterpret_cast<const char*>(samples), count * qsizetype(sizeof(qint16)));
    bool wasEmpty = false;
    {
        QMutexLocker lock(&m_mutex);
        wasEmpty = m_blocks.empty();
        m_bytes += block.size();
        m_blocks.push_back(std::move(block));
        // The newest block always stays, even when it alone is over the cap.
        while (m_bytes > kMaxQueuedBytes && m_blocks.size() > 1) {
            m_bytes -= m_blocks.front().size();
            m_blocks.pop_front();
        }
    }
    if (wasEmpty && m_wakeUp)
        m_wakeUp();
}

QByteArray RecognitionRequest::takeAll()
{
    QMutexLocker lock(&m_mutex);
    QByteArray all;
    all.reserve(m_bytes);
    for (const QByteArray& block : m_blocks)
        all += block;
    m_blocks.clear();
    m_bytes = 0;
    return all;
}

qsizetype RecognitionRequest::queuedBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}
