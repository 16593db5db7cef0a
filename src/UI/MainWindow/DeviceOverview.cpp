/*
 * Shows either an empty page with an add button, or a header plus a scrolling grid with one
 * GridCell card per device, whose buttons call the Actions callbacks. The column count follows the
 * widget's width: resizeEvent calls layoutCards, which re-places the cards only when that count
 * changes.
 */
#include "UI/MainWindow/DeviceOverview.h"

#include "UI/MainWindow/GridCell.h"
#include "UI/Common/PlaceholderView.h"
#include "UI/Common/SymbolIcon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
constexpr int kMargin = 16;  // the standard margin around the header and the grid
}

DeviceOverview::DeviceOverview(const QList<CameraDevice>& devices, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The choice is made only here, so a changed device list needs a new overview.
    layout->addWidget(devices.isEmpty() ? buildEmptyState() : buildCards(devices));
}

QWidget* DeviceOverview::buildEmptyState()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(10);
    auto* title = centredHeading(QStringLiteral("暂无设备"), 1.6, page);
    auto* description = centredNote(QStringLiteral("点击右上角「添加设备」或「扫描」接入摄像机"), page);
    const QColor secondary = description->palette().color(QPalette::Disabled, QPalette::WindowText);
    QLabel* symbol = SymbolIcon::tintedLabel(QStringLiteral("video.slash"), 48, secondary, page);
    symbol->setAlignment(Qt::AlignCenter);
    auto* add = new QPushButton(QStringLiteral("添加设备"), page);
    add->setDefault(true);
    connect(add, &QPushButton::clicked, this, [this] { m_actions.addDevice(); });

    column->addStretch();
    column->addWidget(symbol);
    column->addWidget(title);
    column->addWidget(description);
    column->addWidget(add, 0, Qt::AlignCenter);
    column->addStretch();
    return page;
}

QWidget* DeviceOverview::buildCards(const QList<CameraDevice>& devices)
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kMargin, kMargin, kMargin, 0);
    auto* title = new QLabel(QStringLiteral("设备列表"), page);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* monitor = new QPushButton(SymbolIcon::icon(QStringLiteral("rectangle.split.3x1")), QStringLiteral("多画面监控"), page);
    monitor->setProperty("symbol", QStringLiteral("rectangle.split.3x1"));
    monitor->setDefault(true);
    connect(monitor, &QPushButton::clicked, this, [this] { m_actions.showMonitor(); });
    header->addWidget(title);
    header->addStretch();
    header->addWidget(monitor);
    column->addLayout(header);

    m_scroll = new QScrollArea(page);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(m_scroll);
    m_grid = new QGridLayout(content);
    m_grid->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_grid->setHorizontalSpacing(kSpacing);
    m_grid->setVerticalSpacing(kSpacing);
    m_grid->setAlignment(Qt::AlignTop);
    for (const CameraDevice& device : devices) {
        const QUuid id = device.id;
        // Each card captures its own device id, so opening goes by id rather than by list
        // position.
        m_cells << new GridCell(device, [this, id] { m_actions.openDevice(id); }, content);
    }
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);
    layoutCards();
    return page;
}

int DeviceOverview::columnCount(int availableWidth)
{
    // n columns need n·kMinColumnWidth + (n−1)·kSpacing of width, so adding one spacing to the
    // width and dividing by column plus spacing gives n. The result is at least one column even
    // when the width is too narrow.
    return std::max(1, (availableWidth + kSpacing) / (kMinColumnWidth + kSpacing));
}

void DeviceOverview::layoutCards()
{
    // The empty page has no grid, so there is nothing to lay out.
    if (!m_grid)
        return;
    // The scroll area is resized after this widget; its width is this widget's.
    const int available = width() - m_scroll->verticalScrollBar()->sizeHint().width() - 2 * kMargin;
    const int columns = columnCount(available);
    // An unchanged count means the cards are already in place, so a resize that crosses no column
    // boundary costs nothing.
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (GridCell* cell : m_cells)
        m_grid->removeWidget(cell);
    for (int i = 0; i < m_cells.size(); ++i)
        m_grid->addWidget(m_cells[i], i / columns, i % columns);
    // The grid keeps columns from a wider layout; those beyond the current count get no stretch,
    // so the used columns share the width.
    for (int c = 0; c < m_grid->columnCount(); ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

void DeviceOverview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCards();
}
