#pragma once

#include <QLabel>

class WakeWordDetector;

// The toolbar's voice status lines: the latest reply of the voice session.
class WakeStatusView : public QLabel {
    Q_OBJECT

public:
    explicit WakeStatusView(WakeWordDetector& wake, QWidget* parent = nullptr);
};
