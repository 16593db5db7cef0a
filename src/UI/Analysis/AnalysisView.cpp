#include "UI/Analysis/AnalysisView.h"

AnalysisView::AnalysisView(DeviceStore* store, RecordingLibrary* library, OpenEventMoment onOpenEventMoment,
                           QWidget* parent)
    : PlaceholderView(QStringLiteral("AI 事件分析"), parent)
    , m_store(store)
    , m_library(library)
    , m_onOpenEventMoment(std::move(onOpenEventMoment))
{
}
