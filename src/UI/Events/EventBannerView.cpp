#include "UI/Events/EventBannerView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EventBannerView::EventBannerView(const CameraEvent& event, std::function<void()> onOpen,
                                 std::function<void()> onDismiss, QWidget* parent)
    : QFrame(parent)
    , m_event(event)
{
    setObjectName(QStringLiteral("eventBanner"));
    setMaximumWidth(kMaxWidth);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#eventBanner { border: 1px solid rgba(255,59,48,128); border-radius: 10px; }"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(10);
    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    auto* title = new QLabel(titleText(event), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setTextFormat(Qt::PlainText);
    auto* time = new QLabel(timeText(event), this);
    time->setEnabled(false);
    text->addWidget(title);
    text->addWidget(time);
    row->addLayout(text, 1);
    row->addSpacing(8);

    auto* open = new QPushButton(QStringLiteral("查看"), this);
    auto* close = new QPushButton(QStringLiteral("×"), this);
    close->setObjectName(QStringLiteral("dismissButton"));
    close->setFlat(true);
    row->addWidget(open);
    row->addWidget(close);
    connect(open, &QPushButton::clicked, this, [onOpen = std::move(onOpen)] { onOpen(); });
    connect(close, &QPushButton::clicked, this, [onDismiss = std::move(onDismiss)] { onDismiss(); });
}

QString EventBannerView::titleText(const CameraEvent& event)
{
    return event.deviceName + QStringLiteral(" · ") + cameraEventKindLabel(event.kind);
}

QString EventBannerView::timeText(const CameraEvent& event)
{
    return event.timestamp.toLocalTime().toString(QStringLiteral("MM-dd HH:mm:ss"));
}
