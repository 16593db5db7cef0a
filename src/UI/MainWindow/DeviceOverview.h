#pragma once

#include "Core/CameraDevice.h"

#include <QList>
#include <QWidget>

#include <functional>

class QGridLayout;
class QScrollArea;
class GridCell;

// The detail area's fallback: static cards of every device, or an empty state that
// offers to add one. Opens no stream.
class DeviceOverview : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinColumnWidth = 320;
    static constexpr int kSpacing = 12;

    struct Actions {
        std::function<void(const QUuid&)> openDevice;  // a card was tapped
        std::function<void()> showMonitor;             // "多画面监控"
        std::function<void()> addDevice;               // "添加设备" in the empty state
    };

    DeviceOverview(const QList<CameraDevice>& devices, Actions actions, QWidget* parent = nullptr);

    // As many columns of at least kMinColumnWidth as fit, at least one.
    static int columnCount(int availableWidth);
    QList<GridCell*> cells() const { return m_cells; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildEmptyState();
    QWidget* buildCards(const QList<CameraDevice>& devices);
    void layoutCards();

    Actions m_actions;
    QList<GridCell*> m_cells;
    QGridLayout* m_grid = nullptr;
    QScrollArea* m_scroll = nullptr;
    int m_columns = 0;
};
