#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QVariantAnimation;
class WakeWordDetector;

// The toolbar's voice indicator: a microphone and level bars on a rounded background;
// a click opens or closes a voice session.
class WakeIndicatorView : public QWidget {
    Q_OBJECT

public:
    WakeIndicatorView(WakeWordDetector& wake, int barCount, QWidget* parent = nullptr);

    // Bar i is 12 × ((i mod 3) × 0.2 + 0.25, plus 0.75 × level while listening) points
    // high, at least 3.
    static QList<double> barHeights(int barCount, bool listening, float level);
    static QString helpText(bool listening, bool hotKeyReady);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    WakeWordDetector& m_wake;
    const int m_barCount;
    QVariantAnimation* m_level;  // the shown level, eased towards the session's
};
