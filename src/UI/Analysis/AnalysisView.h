#pragma once

#include "Analysis/AIEvent.h"
#include "UI/Analysis/AnalysisModel.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class DeviceStore;
class RecordingLibrary;
class QStackedWidget;
class QLabel;
class QToolButton;
class QDateEdit;
class QPushButton;
class ReadPane;
class SearchPane;
class ThumbLoader;

// The AI analysis screen: the gateway login pane, or the header with the day and camera
// selection over the read and search tabs. Opening an event is handed out through
// eventOpened (the main window presents the event detail dialog); moments go on to
// playback through onOpenEventMoment, which the dialog calls.
class AnalysisView : public QWidget {
    Q_OBJECT

public:
    using OpenEventMoment = std::function<void(const QString& camera, const QDateTime& time)>;

    AnalysisView(DeviceStore* store, RecordingLibrary* library, OpenEventMoment onOpenEventMoment,
                 QWidget* parent = nullptr);
    AnalysisView(DeviceStore* store, RecordingLibrary* library, OpenEventMoment onOpenEventMoment,
                 AnalysisModel::Dependencies deps, QWidget* parent = nullptr);

    AnalysisModel& model() const { return *m_model; }
    // The loader the event rows ask for snapshot pictures (ThumbLoader::shared() unless set).
    void setThumbLoader(ThumbLoader& loader);
    RecordingLibrary* library() const { return m_library; }
    const OpenEventMoment& openEventMoment() const { return m_onOpenEventMoment; }

signals:
    void eventOpened(const QList<AIEvent>& events, int index);

private:
    QWidget* buildLoginPane();
    QWidget* buildContent();
    void showCameraPicker();
    void refresh();

    DeviceStore* m_store;
    RecordingLibrary* m_library;
    OpenEventMoment m_onOpenEventMoment;
    AnalysisModel* m_model;
    QStackedWidget* m_faces;
    QWidget* m_loginPane;
    QWidget* m_content;
    QStackedWidget* m_tabs;
    ReadPane* m_readPane = nullptr;
    SearchPane* m_searchPane = nullptr;
    QPushButton* m_readTab;
    QPushButton* m_searchTab;
    QDateEdit* m_date;
    QToolButton* m_filter;
    QLabel* m_user;
    QWidget* m_logout;
};
