#pragma once

#include "Core/CameraDevice.h"
#include "Events/EventMonitor.h"

#include <QStringList>
#include <QWidget>

class ChannelElidedLabel;
class QLabel;
class QPushButton;
class QToolButton;

// One device's line in the channel status panel. A state change rewrites its labels in
// place: a press on "重订阅" or an open topics menu outlives any number of changes.
class ChannelRow : public QWidget {
    Q_OBJECT

public:
    explicit ChannelRow(QWidget* parent = nullptr);

    const CameraDevice& device() const { return m_device; }
    void present(const CameraDevice& device, const EventMonitor::SubscriptionState& state, const QStringList& topics);

signals:
    void resubscribeRequested(const CameraDevice& device);

private:
    void showTopics(const QStringList& topics);

    CameraDevice m_device;
    QStringList m_topics;
    QLabel* m_symbol;
    ChannelElidedLabel* m_name;
    QLabel* m_phase;
    QLabel* m_received;
    QLabel* m_reconnects;
    ChannelElidedLabel* m_detail;
    QToolButton* m_topicsButton;
    QPushButton* m_resubscribe;
};
