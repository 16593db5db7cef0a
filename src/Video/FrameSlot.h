#pragma once

#include "Video/VideoFrame.h"

#include <QObject>

#include <cstdint>
#include <mutex>

// The one-picture hand-over between a player's decode thread and the display surface
// (the player's "display layer"). The producer replaces the picture from any thread;
// a picture the display has not yet taken is dropped, so a slow display never queues
// pictures or holds up decoding. The slot keeps the latest picture, so the surface can
// redraw it at another size or scaling.
class FrameSlot : public QObject {
    Q_OBJECT

public:
    struct Snapshot {
        VideoFrame frame;        // null after a flush or before the first picture
        std::uint64_t serial = 0;  // changes with every enqueue and flush
    };

    explicit FrameSlot(QObject* parent = nullptr) : QObject(parent) {}

    // Any thread.
    void enqueue(VideoFrame frame);
    // Removes the picture: the surface shows black. Any thread.
    void flushAndRemoveImage();
    std::uint64_t droppedFrames() const;

    // The consumer's read; marks the picture as taken and re-arms the notification.
    Snapshot take();

signals:
    // Emitted from the producer's thread when a picture or flush is waiting and the
    // consumer has not yet been told; connect with a queued connection.
    void changed();

private:
    void publish(VideoFrame frame);

    mutable std::mutex m_mutex;
    VideoFrame m_frame;
    std::uint64_t m_serial = 0;
    std::uint64_t m_dropped = 0;
    bool m_taken = true;
    bool m_notified = false;
};
