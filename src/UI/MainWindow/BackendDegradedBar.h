#pragma once

#include "Backend/BackendHealthMonitor.h"

#include <QFrame>

#include <functional>

// The strip shown while the gateway is degraded or unreachable, with a "重试" button.
class BackendDegradedBar : public QFrame {
    Q_OBJECT

public:
    BackendDegradedBar(const BackendHealthMonitor::Status& status, std::function<void()> onRetry,
                       QWidget* parent = nullptr);

    static QString titleText(const BackendHealthMonitor::Status& status);
};
