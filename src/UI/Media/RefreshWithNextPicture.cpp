#include "UI/Media/RefreshWithNextPicture.h"

#include "Video/FrameSlot.h"

namespace {

// Longer than the gap between pictures of any recording, short enough to keep a
// read-out moving when a clip stalls.
constexpr int kStallMs = 250;

}  // namespace

RefreshWithNextPicture::RefreshWithNextPicture(FrameSlot* pictures, std::function<bool()> picturesFlow,
                                               std::function<void()> refresh, QObject* parent)
    : QObject(parent)
    , m_picturesFlow(std::move(picturesFlow))
    , m_refresh(std::move(refresh))
{
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(kStallMs);
    connect(&m_stallTimer, &QTimer::timeout, this, &RefreshWithNextPicture::run);
    // Queued after the picture view's own connection: the view's repaint request and
    // this refresh are handled in one turn of the event loop, before the paint pass.
    if (pictures)
        connect(pictures, &FrameSlot::changed, this, &RefreshWithNextPicture::run, Qt::QueuedConnection);
}

void RefreshWithNextPicture::request()
{
    m_pending = true;
    if (!m_picturesFlow())
        run();
    else if (!m_stallTimer.isActive())
        m_stallTimer.start();
}

void RefreshWithNextPicture::run()
{
    if (!m_pending)
        return;
    m_pending = false;
    m_stallTimer.stop();
    m_refresh();
}
