/*
 * One mutex is held during install, removal and each delivery, so removeTap() waits for a running
 * tap call to finish before it returns.
 */
#include "Voice/AudioCapture.h"

void AudioCapture::installTap(Tap tap)
{
    QMutexLocker lock(&m_tapMutex);
    m_tap = std::move(tap);
}

void AudioCapture::removeTap()
{
    QMutexLocker lock(&m_tapMutex);
    m_tap = nullptr;
}

void AudioCapture::deliver(const qint16* samples, qsizetype count)
{
    QMutexLocker lock(&m_tapMutex);
    if (m_tap)
        m_tap(samples, count);
}
