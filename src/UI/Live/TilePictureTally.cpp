/*
 * Once per timer period, logs at debug level how many pictures the display converted and how many
 * its frame slot dropped since the previous tick. start() records the current totals as the
 * baseline before the timer runs, so the first report covers only its own period, and report()
 * moves the baseline forward on each tick.
 */
#include "UI/Live/TilePictureTally.h"

#include "Log/LogCenter.h"
#include "Video/FrameSlot.h"
#include "Video/VideoDisplayView.h"

TilePictureTally::TilePictureTally(const VideoDisplayView* display, std::function<QString()> name,
                                   std::chrono::milliseconds period, QObject* parent)
    : QObject(parent)
    , m_display(display)
    , m_name(std::move(name))
{
    m_timer.setInterval(period);
    connect(&m_timer, &QTimer::timeout, this, &TilePictureTally::report);
}

void TilePictureTally::start()
{
    // The baseline is taken before the timer starts; without it, the first report would include
    // the display's whole history.
    m_shownBefore = shown();
    m_replacedBefore = replaced();
    m_timer.start();
}

void TilePictureTally::stop()
{
    m_timer.stop();
}

std::uint64_t TilePictureTally::shown() const
{
    return m_display ? m_display->convertedFrames() : 0;
}

std::uint64_t TilePictureTally::replaced() const
{
    const FrameSlot* slot = m_display ? m_display->frameSlot() : nullptr;
    return slot ? slot->droppedFrames() : 0;
}

void TilePictureTally::report()
{
    const std::uint64_t nowShown = shown();
    const std::uint64_t nowReplaced = replaced();
    // A new slot (another player) starts its count again.
    const std::uint64_t shownInPeriod = nowShown >= m_shownBefore ? nowShown - m_shownBefore : nowShown;
    const std::uint64_t replacedInPeriod = nowReplaced >= m_replacedBefore ? nowReplaced - m_replacedBefore : nowReplaced;
    m_shownBefore = nowShown;
    m_replacedBefore = nowReplaced;
    if (shownInPeriod == 0 && replacedInPeriod == 0)
        return;
    LogCenter::shared().debug(QStringLiteral("监控"), m_name() + QStringLiteral(" 近一分钟显示 ") +
                                                        QString::number(shownInPeriod) + QStringLiteral(" 帧，") +
                                                        QString::number(replacedInPeriod) +
                                                        QStringLiteral(" 帧未及显示即被新画面替换"));
}
