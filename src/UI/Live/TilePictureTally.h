#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

class FrameSlot;
class VideoDisplayView;

// Says in the log (debug), once a period, how many pictures a tile showed and how many
// a newer picture replaced in the one-slot hand-over before the screen painted them, so
// pictures lost on a busy machine are visible. Quiet for a period without pictures.
// GUI thread only.
class TilePictureTally : public QObject {
    Q_OBJECT

public:
    TilePictureTally(const VideoDisplayView* display, std::function<QString()> name, std::chrono::milliseconds period,
                     QObject* parent);

    void start();
    void stop();

private:
    void report();
    std::uint64_t shown() const;
    std::uint64_t replaced() const;

    QPointer<const VideoDisplayView> m_display;
    std::function<QString()> m_name;
    QTimer m_timer;
    std::uint64_t m_shownBefore = 0;
    std::uint64_t m_replacedBefore = 0;
};
