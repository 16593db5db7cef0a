#include "UI/Playback/PlaybackHeader.h"

#include "Devices/DeviceStore.h"
#include "Playback/RecordingLibrary.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Playback/PlaybackController.h"
#include "UI/Playback/PlaybackLabels.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace {

QLabel* statusLabel(QWidget* parent, const QString& tooltip = {})
{
    QLabel* label = PlaybackLabels::caption(parent);
    label->setToolTip(tooltip);
    return label;
}

void setStatus(QLabel* label, const QString& text, const QString& color = {})
{
    label->setText(text);
    label->setStyleSheet(color.isEmpty() ? QStringLiteral("color: #6e6e6e;") : QStringLiteral("color: %1;").arg(color));
}

}  // namespace

PlaybackHeader::PlaybackHeader(PlaybackController* controller, DeviceStore* store, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_store(store)
{
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    row->addWidget(new QLabel(QStringLiteral("摄像头"), this));
    m_camera = new QComboBox(this);
    m_camera->setMaximumWidth(220);
    row->addWidget(m_camera);
    m_day = new QDateEdit(this);
    m_day->setCalendarPopup(true);
    m_day->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    row->addWidget(m_day);
    m_dayMenu = new QToolButton(this);
    m_dayMenu->setText(QStringLiteral("有录像的日期"));
    m_dayMenu->setIcon(SymbolIcon::icon(QStringLiteral("calendar")));
    m_dayMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_dayMenu->setAutoRaise(true);
    m_dayMenu->setPopupMode(QToolButton::InstantPopup);
    m_dayMenu->setMenu(new QMenu(m_dayMenu));
    row->addWidget(m_dayMenu);
    row->addStretch(1);

    m_removed = statusLabel(this, QStringLiteral("录像目录里仍有它的历史录像，但设备已被移除"));
    m_newest = statusLabel(this, QStringLiteral("最新一段录像的时间"));
    m_count = statusLabel(this);
    m_bytes = statusLabel(this);
    m_empty = statusLabel(this, QStringLiteral("0 字节的无效片段（编码器只写了容器头），可删"));
    auto* status = new QHBoxLayout;
    status->setSpacing(10);
    for (QLabel* label : {m_removed, m_newest, m_count, m_bytes, m_empty})
        status->addWidget(label);
    row->addLayout(status);

    m_rescan = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("刷新"), this);
    row->addWidget(m_rescan);

    connect(m_camera, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_camera->itemData(index);
        m_controller->setSelectedCamera(data.isValid() ? std::optional<QString>(data.toString()) : std::nullopt);
    });
    connect(m_day, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (!m_filling)
            m_controller->setSelectedDay(date.startOfDay());
    });
    connect(m_rescan, &QPushButton::clicked, m_controller, &PlaybackController::refresh);
    refresh();
}

void PlaybackHeader::refresh()
{
    m_filling = true;
    RecordingLibrary* library = m_controller->library();
    const auto& selected = m_controller->selectedCamera();

    m_camera->clear();
    if (library->cameras().isEmpty()) {
        m_camera->addItem(QStringLiteral("无录像"));
    } else {
        for (const QString& camera : library->cameras())
            m_camera->addItem(QStringLiteral("%1（%2）").arg(camera).arg(library->usage().value(camera).count), camera);
    }
    m_camera->setCurrentIndex(selected ? std::max(0, m_camera->findData(*selected)) : 0);

    const auto days = m_controller->shownDays();
    m_day->setDate(m_controller->selectedDay().toLocalTime().date());
    m_day->setEnabled(!days.isEmpty());
    m_dayMenu->setVisible(days.size() >= 2);
    QMenu* menu = m_dayMenu->menu();
    menu->clear();
    for (const QDateTime& day : days) {
        menu->addAction(day.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")),
                        m_controller, [controller = m_controller, day] { controller->setSelectedDay(day); });
    }

    bool known = false;
    if (selected && m_store) {
        for (const auto& device : m_store->devices()) {
            if (device.name == *selected) {
                known = true;
                break;
            }
        }
    }
    m_removed->setVisible(selected && !known);
    setStatus(m_removed, QStringLiteral("该摄像头已不在设备列表"), QStringLiteral("orange"));
    const auto newest = library->newestClipDate();
    m_newest->setVisible(newest.has_value());
    if (newest)
        setStatus(m_newest, newest->toLocalTime().toString(QStringLiteral("MM-dd HH:mm:ss")));
    setStatus(m_count, QStringLiteral("%1 段").arg(library->clips().size()));
    setStatus(m_bytes, QLocale().formattedDataSize(library->totalBytes(), 1, QLocale::DataSizeTraditionalFormat));
    m_empty->setVisible(library->emptyClipCount() >= 1);
    setStatus(m_empty, QStringLiteral("%1 个空段").arg(library->emptyClipCount()), QStringLiteral("orange"));
    m_rescan->setToolTip(QString::asprintf("重新扫描录像目录（上次耗时 %.2fs）", library->lastScanSeconds()));
    m_filling = false;
}

PlaybackNoticeBar::PlaybackNoticeBar(PlaybackController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(SymbolIcon::label(QStringLiteral("info.circle"), 14, this));
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    row->addSpacing(4);
    m_close = SymbolIcon::toolButton(QStringLiteral("xmark"), QStringLiteral("知道了"), this);
    row->addWidget(m_close);
    connect(m_close, &QToolButton::clicked, this, [this] { m_controller->setNotice(std::nullopt); });
    refresh();
}

void PlaybackNoticeBar::refresh()
{
    const auto& notice = m_controller->notice();
    m_text->setText(notice.value_or(QString()));
    setVisible(notice.has_value());
}

void PlaybackNoticeBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 165, 0, 26));
}
