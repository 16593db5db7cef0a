#pragma once

#include "UI/Common/PlaceholderView.h"

#include <QDateTime>

#include <functional>

class DeviceStore;
class RecordingLibrary;

// The AI analysis screen. Hands an AI event's moment on to playback.
class AnalysisView : public PlaceholderView {
    Q_OBJECT

public:
    using OpenEventMoment = std::function<void(const QString& camera, const QDateTime& time)>;

    AnalysisView(DeviceStore* store, RecordingLibrary* library, OpenEventMoment onOpenEventMoment,
                 QWidget* parent = nullptr);

private:
    DeviceStore* m_store;
    RecordingLibrary* m_library;
    OpenEventMoment m_onOpenEventMoment;
};
