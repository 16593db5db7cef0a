#include "UI/Playback/PlaybackView.h"

PlaybackView::PlaybackView(DeviceStore* store, RecordingLibrary* library,
                           const std::optional<PlaybackSeekRequest>& seekRequest, QWidget* parent)
    : PlaceholderView(QStringLiteral("录像回放"), parent)
    , m_store(store)
    , m_library(library)
{
    setSeekRequest(seekRequest);
}

void PlaybackView::setSeekRequest(const std::optional<PlaybackSeekRequest>& request)
{
    if (request == m_request)
        return;
    m_request = request;
    if (!request)
        return;
    m_applied = request;
    emit seekRequestApplied(*request);
}
