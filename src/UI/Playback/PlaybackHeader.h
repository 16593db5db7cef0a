#pragma once

#include <QWidget>

class DeviceStore;
class PlaybackController;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

// The playback screen's top row: camera picker, day picker, menu of days with
// recordings, the library's status (removed camera, newest recording, clip count,
// space used, empty clips; each a symbol and a text) and the rescan button. The label
// accessors give the items' texts.
class PlaybackHeader : public QWidget {
    Q_OBJECT

public:
    PlaybackHeader(PlaybackController* controller, DeviceStore* store, QWidget* parent = nullptr);

    QComboBox* cameraPicker() const { return m_camera; }
    QDateEdit* dayPicker() const { return m_day; }
    QToolButton* dayMenuButton() const { return m_dayMenu; }
    QPushButton* rescanButton() const { return m_rescan; }
    QLabel* removedCameraLabel() const { return m_removed; }
    QLabel* newestLabel() const { return m_newest; }
    QLabel* countLabel() const { return m_count; }
    QLabel* bytesLabel() const { return m_bytes; }
    QLabel* emptyLabel() const { return m_empty; }

    // Changes only what differs, so a list or menu the user has open stays open.
    void refresh();

private:
    // The removed-camera item follows the device list as well as the selection.
    void refreshRemovedCamera();

    PlaybackController* m_controller;
    DeviceStore* m_store;
    QComboBox* m_camera;
    QDateEdit* m_day;
    QToolButton* m_dayMenu;
    QLabel* m_removed;
    QLabel* m_newest;
    QLabel* m_count;
    QLabel* m_bytes;
    QLabel* m_empty;
    QPushButton* m_rescan;
    bool m_filling = false;
};

// The notice under the header, with a close button; hidden without a notice.
class PlaybackNoticeBar : public QWidget {
    Q_OBJECT

public:
    explicit PlaybackNoticeBar(PlaybackController* controller, QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    QToolButton* closeButton() const { return m_close; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlaybackController* m_controller;
    QLabel* m_text;
    QToolButton* m_close;
};
