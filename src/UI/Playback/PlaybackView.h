#pragma once

#include "Playback/PlaybackSeekRequest.h"
#include "UI/Common/PlaceholderView.h"

#include <optional>

class DeviceStore;
class RecordingLibrary;

// The playback screen. Applies the request it is built with, and each new one after.
class PlaybackView : public PlaceholderView {
    Q_OBJECT

public:
    PlaybackView(DeviceStore* store, RecordingLibrary* library, const std::optional<PlaybackSeekRequest>& seekRequest,
                 QWidget* parent = nullptr);

    void setSeekRequest(const std::optional<PlaybackSeekRequest>& request);
    // The request most recently applied, if any.
    const std::optional<PlaybackSeekRequest>& appliedRequest() const { return m_applied; }

signals:
    void seekRequestApplied(const PlaybackSeekRequest& request);

private:
    DeviceStore* m_store;
    RecordingLibrary* m_library;
    std::optional<PlaybackSeekRequest> m_request;
    std::optional<PlaybackSeekRequest> m_applied;
};
