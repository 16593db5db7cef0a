#include "UI/MainWindow/BackendDegradedBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using Status = BackendHealthMonitor::Status;

QString BackendDegradedBar::titleText(const Status& status)
{
    switch (status.kind) {
    case Status::Kind::Unreachable: return QStringLiteral("无法连接后端服务，数据可能不是最新的");
    case Status::Kind::Degraded: return QStringLiteral("后端存储已降级：当前显示的是内存数据，不是真实记录");
    case Status::Kind::Unknown:
    case Status::Kind::Healthy: break;
    }
    return {};
}

BackendDegradedBar::BackendDegradedBar(const Status& status, std::function<void()> onRetry, QWidget* parent)
    : QFrame(parent)
{
    const QString colour = status.kind == Status::Kind::Unreachable ? QStringLiteral("#d70015")
                           : status.kind == Status::Kind::Degraded  ? QStringLiteral("#c93400")
                                                                    : QStringLiteral("#248a3d");
    setObjectName(QStringLiteral("degradedBar"));
    setStyleSheet(QStringLiteral("#degradedBar { border-bottom: 1px solid %1; } QLabel, QPushButton { color: %1; }")
                      .arg(colour));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(8);
    auto* title = new QLabel(titleText(status), this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    row->addWidget(title);
    if (!status.message.isEmpty()) {
        auto* detail = new QLabel(status.message, this);
        detail->setTextFormat(Qt::PlainText);
        row->addWidget(detail);
    }
    row->addStretch();
    auto* retry = new QPushButton(QStringLiteral("重试"), this);
    retry->setFlat(true);
    row->addWidget(retry);
    connect(retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] { onRetry(); });
}
