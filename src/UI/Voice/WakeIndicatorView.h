#pragma once

#include <QToolButton>

class WakeWordDetector;

// The toolbar's voice indicator: a microphone and level bars.
class WakeIndicatorView : public QToolButton {
    Q_OBJECT

public:
    WakeIndicatorView(WakeWordDetector& wake, int barCount, QWidget* parent = nullptr);

private:
    WakeWordDetector& m_wake;
    int m_barCount;
};
