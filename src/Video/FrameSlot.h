#pragma once

#include "Video/VideoFrame.h"

#include "Video/FrameScaler.h"

#include <QObject>
#include <QRect>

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
    // The surface a display paints on, in its pixels, and how it places the picture.
    struct Surface {
        QSize size;
        bool fill = false;
        bool operator==(const Surface&) const = default;
    };
    struct Snapshot {
        VideoFrame frame;        // null after a flush or before the first picture
        std::uint64_t serial = 0;  // changes with every enqueue and flush
        // The picture scaled by the producer for `surface` (still in YUV: the paint turns
        // it into RGB straight in the window's pixels), covering `at` on it; null when no
        // surface was set when it arrived.
        VideoFrame picture;
        QRect at;
        Surface surface;
    };

    // A picture scaled by the producer for the surface of the moment; null when there
    // was none, or when the picture needs no scaling worth doing ahead.
    struct Prepared {
        VideoFrame picture;
        QRect at;
        Surface surface;
    };

    explicit FrameSlot(QObject* parent = nullptr) : QObject(parent) {}

    // Any thread.
    void enqueue(VideoFrame frame);
    // The same with the scaling done ahead by prepare(): a producer that holds a
    // decoded picture until it is due scales it while it is still in the cache. A
    // surface that changed in between is converted for again by the paint.
    void enqueue(VideoFrame frame, Prepared prepared);
    // The producer's thread (one at a time).
    Prepared prepare(const VideoFrame& frame);
    // Removes the picture: the surface shows black. Any thread.
    void flushAndRemoveImage();
    std::uint64_t droppedFrames() const;
    // The display's surface (empty: none). Each later picture is scaled for it on the
    // producer's thread, right after decoding, while the picture is still in the cache
    // and beside the other players rather than queued behind them on the GUI thread.
    // Any thread.
    void setSurface(Surface surface);

    // The consumer's read; marks the picture as taken and re-arms the notification.
    Snapshot take();

signals:
    // Emitted from the producer's thread when a picture or flush is waiting and the
    // consumer has not yet been told; connect with a queued connection.
    void changed();

private:

    mutable std::mutex m_mutex;
    VideoFrame m_frame;
    Prepared m_converted;
    Surface m_surface;
    VideoFrame m_spare;  // the picture before the last, reused once the display let go of it
    std::mutex m_convertMutex;  // the producer's scaler; never held with m_mutex
    FrameScaler m_scaler;
    std::uint64_t m_serial = 0;
    std::uint64_t m_dropped = 0;
    bool m_taken = true;
    bool m_notified = false;
};
