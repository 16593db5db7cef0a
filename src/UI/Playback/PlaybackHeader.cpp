/*
 * Builds the playback screen's header row and a separate notice bar, both reading from the
 * PlaybackController. The camera picker, date editor and day menu write their selections to the
 * controller. refresh rebuilds their entries and the status items from the library and the
 * controller. It runs under m_filling, so the date editor's change signal is not sent back as a
 * user choice. The removed-camera item is also refreshed when the DeviceStore's devices change,
 * and the notice bar clears the controller's notice when closed.
 */
#include "UI/Playback/PlaybackHeader.h"

#include "Devices/DeviceStore.h"
#include "Playback/RecordingLibrary.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Playback/PlaybackController.h"
#include "UI/Playback/PlaybackLabels.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace {

const QColor kSecondary(0x6e, 0x6e, 0x6e);
const QColor kOrange(QStringLiteral("orange"));

// One status item: its symbol before its text, both in one colour; the item (the
// label's parent) is shown or hidden as a whole.
QLabel* statusItem(QWidget* parent, QHBoxLayout* row, const QString& symbol, const QColor& color,
                   const QString& tooltip = {})
{
    auto* item = new QWidget(parent);
    item->setToolTip(tooltip);
    auto* line = new QHBoxLayout(item);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(3);
    QLabel* text = PlaybackLabels::caption(item);
    // The symbol is sized to the text's line height so the icon and the text line up.
    const int size = QFontMetrics(text->font()).height();
    line->addWidget(SymbolIcon::tintedLabel(symbol, size, color, item));
    line->addWidget(text);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    row->addWidget(item);
    return text;
}

void showItem(QLabel* text, bool shown)
{
    // Hides or shows the whole item, symbol included, through the label's parent.
    text->parentWidget()->setVisible(shown);
}

// Makes the picker's entries read `entries` (text and camera), changing only what
// differs, so an open list stays open.
void setEntries(QComboBox* picker, const QList<std::pair<QString, QVariant>>& entries)
{
    // Rewrites entries in place by index and only appends or trims at the end, so the current
    // index and an open popup survive a refresh.
    for (int i = 0; i < entries.size(); ++i) {
        const auto& [text, data] = entries.at(i);
        if (i >= picker->count()) {
            picker->addItem(text, data);
            continue;
        }
        if (picker->itemText(i) != text)
            picker->setItemText(i, text);
        if (picker->itemData(i) != data)
            picker->setItemData(i, data);
    }
    while (picker->count() > entries.size())
        picker->removeItem(picker->count() - 1);
}

// The same for the day menu: one action per day, its day in the action's data.
void setDays(QMenu* menu, const QList<QDateTime>& days)
{
    QList<QAction*> actions = menu->actions();
    for (int i = 0; i < days.size(); ++i) {
        const QString text = days.at(i).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
        if (i >= actions.size()) {
            menu->addAction(text)->setData(days.at(i));
            continue;
        }
        if (actions.at(i)->text() != text)
            actions.at(i)->setText(text);
        if (actions.at(i)->data() != QVariant(days.at(i)))
            actions.at(i)->setData(days.at(i));
    }
    // removeAction does not delete, so each action beyond the day count is also deleted.
    for (qsizetype i = days.size(); i < actions.size(); ++i) {
        menu->removeAction(actions.at(i));
        delete actions.at(i);
    }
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

    auto* status = new QHBoxLayout;
    status->setSpacing(10);
    m_removed = statusItem(this, status, QStringLiteral("questionmark.circle"), kOrange,
                           QStringLiteral("录像目录里仍有它的历史录像，但设备已被移除"));
    m_removed->setText(QStringLiteral("该摄像头已不在设备列表"));
    m_newest = statusItem(this, status, QStringLiteral("clock.arrow.circlepath"), kSecondary,
                          QStringLiteral("最新一段录像的时间"));
    m_count = statusItem(this, status, QStringLiteral("film.stack"), kSecondary);
    m_bytes = statusItem(this, status, QStringLiteral("internaldrive"), kSecondary);
    m_empty = statusItem(this, status, QStringLiteral("exclamationmark.triangle"), kOrange,
                         QStringLiteral("0 字节的无效片段（编码器只写了容器头），可删"));
    row->addLayout(status);

    m_rescan = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("刷新"), this);
    row->addWidget(m_rescan);

    // activated fires only on the user's choice, not on setCurrentIndex in refresh. The 无录像 entry
    // carries no data and selects no camera.
    connect(m_camera, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_camera->itemData(index);
        m_controller->setSelectedCamera(data.isValid() ? std::optional<QString>(data.toString()) : std::nullopt);
    });
    connect(m_day, &QDateEdit::dateChanged, this, [this](QDate date) {
        // dateChanged also fires on setDate during refresh; m_filling drops those calls.
        if (!m_filling)
            m_controller->setSelectedDay(date.startOfDay());
    });
    connect(m_dayMenu->menu(), &QMenu::triggered, this,
            [this](QAction* action) { m_controller->setSelectedDay(action->data().toDateTime()); });
    connect(m_rescan, &QPushButton::clicked, m_controller, &PlaybackController::refresh);
    // Without a DeviceStore, refreshRemovedCamera shows the removed item whenever a camera is
    // selected.
    if (m_store)
        connect(m_store, &DeviceStore::devicesChanged, this, &PlaybackHeader::refreshRemovedCamera);
    // Without a camera the picker says so, rather than showing the first folder's name.
    m_camera->setPlaceholderText(QStringLiteral("选择摄像头"));
    refresh();
}

void PlaybackHeader::refresh()
{
    m_filling = true;
    RecordingLibrary* library = m_controller->library();
    const auto& selected = m_controller->selectedCamera();

    QList<std::pair<QString, QVariant>> entries;
    // An empty library gets one placeholder entry with no data, selected at index 0.
    if (library->cameras().isEmpty())
        entries.append({QStringLiteral("无录像"), QVariant()});
    for (const QString& camera : library->cameras())
        entries.append({camera + QStringLiteral("（") + QString::number(library->usage().value(camera).count) +
                            QStringLiteral("）"),
                        camera});
    setEntries(m_camera, entries);
    // The index is 0 for the placeholder, otherwise the selected camera's entry. It is -1 when no
    // camera is selected or the camera is not found, which shows the placeholder text.
    const int index = library->cameras().isEmpty() ? 0 : selected ? m_camera->findData(*selected) : -1;
    if (m_camera->currentIndex() != index)
        m_camera->setCurrentIndex(index);

    const auto days = m_controller->shownDays();
    const QDate day = m_controller->selectedDay().toLocalTime().date();
    if (m_day->date() != day)
        m_day->setDate(day);
    m_day->setEnabled(!days.isEmpty());
    // The day menu appears only when there are two or more days.
    m_dayMenu->setVisible(days.size() >= 2);
    setDays(m_dayMenu->menu(), days);

    refreshRemovedCamera();
    const auto newest = library->newestClipDate();
    showItem(m_newest, newest.has_value());
    if (newest)
        m_newest->setText(newest->toLocalTime().toString(QStringLiteral("MM-dd HH:mm:ss")));
    m_count->setText(QString::number(library->clips().size()) + QStringLiteral(" 段"));
    m_bytes->setText(QLocale().formattedDataSize(library->totalBytes(), 1, QLocale::DataSizeTraditionalFormat));
    // The item is hidden at zero, but its text is updated either way.
    showItem(m_empty, library->emptyClipCount() >= 1);
    m_empty->setText(QString::number(library->emptyClipCount()) + QStringLiteral(" 个空段"));
    m_rescan->setToolTip(QString::asprintf("重新扫描录像目录（上次耗时 %.2fs）", library->lastScanSeconds()));
    m_filling = false;
}

void PlaybackHeader::refreshRemovedCamera()
{
    const auto& selected = m_controller->selectedCamera();
    bool known = false;
    if (selected && m_store) {
        for (const auto& device : m_store->devices()) {
            // A device counts as known when its name equals the selected camera name.
            if (device.name == *selected) {
                known = true;
                break;
            }
        }
    }
    showItem(m_removed, selected && !known);
}

PlaybackNoticeBar::PlaybackNoticeBar(PlaybackController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    auto* row = new QHBoxLayout(this);
    // The bar's last row of pixels is the divider under it, so the two come and go together.
    row->setContentsMargins(12, 6, 12, 6 + 1);
    row->setSpacing(8);
    row->addWidget(SymbolIcon::tintedLabel(QStringLiteral("info.circle"), 14, kOrange, this));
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
    // The bar is hidden entirely when there is no notice.
    setVisible(notice.has_value());
}

void PlaybackNoticeBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The tint fills all but the bottom pixel row, which the next line paints as the divider; the
    // layout's extra bottom margin keeps content off it.
    painter.fillRect(rect().adjusted(0, 0, 0, -1), QColor(255, 165, 0, 26));
    // The same grey as the screen's other dividers.
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(0x6e, 0x6e, 0x6e));
}
