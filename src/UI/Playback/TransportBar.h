#pragma once

#include <QWidget>

class PlaybackController;
class QCheckBox;
class QLabel;
class QToolButton;

// The playback controls: previous and next clip, 10 s back and forward, play/pause,
// automatic continuation, the time read-out, the speed menu, reveal and trash.
// ←, → and space act for the screen while their button is enabled.
class TransportBar : public QWidget {
    Q_OBJECT

public:
    explicit TransportBar(PlaybackController* controller, QWidget* parent = nullptr);

    QToolButton* previousButton() const { return m_previous; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* playButton() const { return m_play; }
    QToolButton* forwardButton() const { return m_forward; }
    QToolButton* nextButton() const { return m_next; }
    QCheckBox* autoAdvanceBox() const { return m_autoAdvance; }
    QLabel* readout() const { return m_readout; }
    QToolButton* rateButton() const { return m_rate; }
    QToolButton* revealButton() const { return m_reveal; }
    QToolButton* trashButton() const { return m_trash; }

    // Speeds offered, in order.
    static QList<float> rates();

    void refresh();
    void refreshTime();

private:
    PlaybackController* m_controller;
    QToolButton* m_previous;
    QToolButton* m_back;
    QToolButton* m_play;
    QToolButton* m_forward;
    QToolButton* m_next;
    QCheckBox* m_autoAdvance;
    QLabel* m_readout;
    QToolButton* m_rate;
    QToolButton* m_reveal;
    QToolButton* m_trash;
};
