#pragma once

#include "Backend/BackendHealthMonitor.h"

#include <QColor>
#include <QFrame>

#include <functional>

// The strip shown while the gateway is degraded or unreachable: a dot, the title, the
// detail (one line, cut in the middle) and a "重试" button that calls onRetry once per press.
class BackendDegradedBar : public QFrame {
    Q_OBJECT

public:
    BackendDegradedBar(const BackendHealthMonitor::Status& status, std::function<void()> onRetry,
                       QWidget* parent = nullptr);

    static QString titleText(const BackendHealthMonitor::Status& status);
    // Red when unreachable, orange when degraded, green otherwise.
    static QColor colour(const BackendHealthMonitor::Status& status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};
