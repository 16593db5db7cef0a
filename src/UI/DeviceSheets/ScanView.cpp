/*
 * Runs the network-scan dialog. It starts scans on the DeviceStore, syncs itself with the store
 * whenever the discovered hosts, the scanning flag or the device list change, and adds chosen
 * hosts as cameras with the credentials typed at the top. The builder methods only create widgets
 * and keep pointers to them; refresh() is the one place that sets their state, and every action
 * ends by calling it. Adding goes through addOne(), which skips duplicates and hosts that cannot
 * be added, saves through the store, and reports a failed save in the status row without undoing
 * the add.
 */
#include "UI/DeviceSheets/ScanView.h"
#include "Core/TextTrim.h"

#include "Log/LogCenter.h"
#include "Devices/DeviceStore.h"
#include "Core/ReferenceTime.h"
#include "Discovery/PortScanner.h"
#include "UI/DeviceSheets/AddressValidation.h"
#include "UI/DeviceSheets/ScanResults.h"
#include "UI/Common/SheetStyle.h"
#include "UI/Common/SymbolIcon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The log category shared by every message this dialog writes.
const QString kCategory = QStringLiteral("扫描");
using SheetStyle::Size;

// These values are stack indexes, so their order must match the order in which resultList() adds
// its pages: placeholder, empty notice, list.
enum ResultPage { Busy, Empty, List };

QString rgba(const QColor& color, double alpha)
{
    // For example, the neutral grey at 0.18 becomes "rgba(128,128,128,0.18)".
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

// Caption-2 text on a capsule: tinted with its own colour, or secondary on a neutral fill.
QLabel* badge(const QString& text, const QColor& tint, const char* name, QWidget* parent)
{
    QLabel* label = SheetStyle::text(text, Size::Caption2, parent, true);
    label->setObjectName(QLatin1String(name));
    const QColor neutral(0x80, 0x80, 0x80);
    const QColor color = tint.isValid() ? tint : neutral;
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 1px 5px; }")
                             .arg(color.name(), rgba(color, tint.isValid() ? 0.15 : 0.18)));
    return label;
}

QPushButton* iconButton(const QString& text, const QString& symbol, QWidget* parent)
{
    auto* button = new QPushButton(SymbolIcon::icon(symbol), text, parent);
    // With autoDefault off, pressing Enter in a line edit does not click this button.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

ScanView::ScanView(DeviceStore* store, QWidget* window)
    : QDialog(window)
    , m_store(store)
{
    setWindowTitle(QStringLiteral("探测局域网摄像头"));
    setWindowModality(Qt::WindowModal);
    // The dialog deletes itself when closed, so no pointer to it may be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(640, 520);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->addWidget(header());
    column->addWidget(credentialRow());
    column->addWidget(actionRow());
    column->addWidget(statusRow());
    column->addWidget(resultList(), 1);
    column->addWidget(footer());

    // The initial refresh() shows the store's current state at once, for example a scan that is
    // already running, before any signal arrives.
    connect(m_store, &DeviceStore::discoveredChanged, this, &ScanView::refresh);
    connect(m_store, &DeviceStore::isScanningChanged, this, &ScanView::refresh);
    connect(m_store, &DeviceStore::devicesChanged, this, &ScanView::refresh);
    refresh();
}

QWidget* ScanView::header()
{
    auto* part = new QWidget(this);
    auto* layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(SheetStyle::text(windowTitle(), Size::Title2, part, true));
    layout->addWidget(SheetStyle::secondary(
        QStringLiteral("组播发现（WS-Discovery）+ 单播探测 + 端口扫描（554/2020/8000），三通道结果自动合并去重"),
        Size::Caption, part));
    return part;
}

QWidget* ScanView::credentialRow()
{
    auto* part = new QWidget(this);
    auto* layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    m_username = new QLineEdit(part);
    m_username->setObjectName(QStringLiteral("username"));
    m_username->setPlaceholderText(QStringLiteral("用户名"));
    m_password = new QLineEdit(part);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setPlaceholderText(QStringLiteral("密码"));
    m_password->setEchoMode(QLineEdit::Password);
    // Typing in either field re-runs refresh(), so the key icon, the hint and its colour follow
    // the input.
    for (QLineEdit* edit : {m_username, m_password}) {
        edit->setFixedWidth(140);
        fields->addWidget(edit);
        connect(edit, &QLineEdit::textChanged, this, &ScanView::refresh);
    }
    fields->addStretch();
    layout->addLayout(fields);
    auto* hint = new QHBoxLayout;
    m_credentialIcon = new QLabel(part);
    m_credentialHint = SheetStyle::text(QString(), Size::Caption2, part);
    m_credentialHint->setObjectName(QStringLiteral("credentialHint"));
    hint->addWidget(m_credentialIcon, 0, Qt::AlignTop);
    hint->addWidget(m_credentialHint, 1);
    layout->addLayout(hint);
    return part;
}

QWidget* ScanView::actionRow()
{
    auto* part = new QWidget(this);
    auto* layout = new QHBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QPushButton* automatic = iconButton(QStringLiteral("自动探测"), QStringLiteral("dot.radiowaves.left.and.right"), part);
    automatic->setToolTip(QStringLiteral("组播 + 单播 + 端口扫描，一次拿到全部摄像头"));
    QFont bold = automatic->font();
    bold.setBold(true);
    automatic->setFont(bold);
    QPushButton* multicast = iconButton(QStringLiteral("仅组播"), QStringLiteral("antenna.radiowaves.left.and.right"), part);
    QPushButton* ports = iconButton(QStringLiteral("仅端口扫描"), QStringLiteral("magnifyingglass"), part);
    connect(automatic, &QPushButton::clicked, this, &ScanView::autoDiscover);
    connect(multicast, &QPushButton::clicked, this, &ScanView::scanMulticast);
    connect(ports, &QPushButton::clicked, this, &ScanView::scanPorts);
    // The scan buttons are kept together so refresh() can disable all three while a scan runs.
    m_scanButtons = {automatic, multicast, ports};
    for (QPushButton* button : m_scanButtons)
        layout->addWidget(button);
    layout->addStretch();
    m_skipExisting = new QCheckBox(QStringLiteral("跳过已接入设备"), part);
    // The box is checked by default; only autoDiscover() reads it, and the multicast and port
    // scans ignore it.
    m_skipExisting->setChecked(true);
    m_skipExisting->setToolTip(QStringLiteral("已接入的摄像头正在拉流，跳过可避免探测连接与 RTSP 会话争抢"));
    SheetStyle::setSize(m_skipExisting, Size::Caption);
    layout->addWidget(m_skipExisting);
    return part;
}

QWidget* ScanView::statusRow()
{
    auto* part = new QWidget(this);
    auto* layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);

    m_progress = new QWidget(part);
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    auto* spinner = new QProgressBar(m_progress);
    // A 0..0 range turns the bar into an indeterminate busy indicator.
    spinner->setRange(0, 0);
    spinner->setFixedSize(60, 10);
    spinner->setTextVisible(false);
    progress->addWidget(spinner);
    progress->addWidget(
        SheetStyle::secondary(QStringLiteral("正在探测局域网…（端口扫描约需 8-10 秒）"), Size::Caption, m_progress), 1);
    layout->addWidget(m_progress);

    m_summary = new QWidget(part);
    auto* summary = new QVBoxLayout(m_summary);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(3);
    m_counts = SheetStyle::secondary(QString(), Size::Caption, m_summary);
    m_counts->setObjectName(QStringLiteral("counts"));
    summary->addWidget(m_counts);
    m_added = new QWidget(m_summary);
    auto* added = new QHBoxLayout(m_added);
    added->setContentsMargins(0, 0, 0, 0);
    m_addedText = SheetStyle::text(QString(), Size::Caption, m_added);
    m_addedText->setObjectName(QStringLiteral("addedCount"));
    SheetStyle::setColor(m_addedText, SheetStyle::kGreen);
    added->addWidget(SymbolIcon::label(QStringLiteral("checkmark.circle.fill"), 12, m_added), 0, Qt::AlignTop);
    added->addWidget(m_addedText, 1);
    summary->addWidget(m_added);
    layout->addWidget(m_summary);

    m_saveError = SheetStyle::text(QString(), Size::Caption, part);
    m_saveError->setObjectName(QStringLiteral("saveError"));
    SheetStyle::setColor(m_saveError, SheetStyle::kRed);
    layout->addWidget(m_saveError);
    return part;
}

QWidget* ScanView::resultList()
{
    m_results = new QStackedWidget(this);
    // An empty page keeps the list's space, so the layout does not jump while a scan runs.
    m_results->addWidget(new QWidget(m_results));  // Busy: room kept for the results

    auto* empty = new QWidget(m_results);
    auto* column = new QVBoxLayout(empty);
    column->addStretch();
    QLabel* icon = SymbolIcon::label(QStringLiteral("antenna.radiowaves.left.and.right"), 40, empty);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel* title = SheetStyle::text(QStringLiteral("未发现设备"), Size::Title2, empty, true);
    title->setObjectName(QStringLiteral("emptyTitle"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* description = SheetStyle::secondary(
        QStringLiteral("确保摄像机与电脑在同一局域网。若仍无结果，检查系统「本地网络」权限是否已允许。"), Size::Caption, empty);
    description->setAlignment(Qt::AlignHCenter);
    column->addWidget(description);
    column->addStretch();
    m_results->addWidget(empty);

    m_list = new QListWidget(m_results);
    // Rows are not selectable; each one acts only through its own add button.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_results->addWidget(m_list);
    return m_results;
}

QWidget* ScanView::footer()
{
    auto* part = new QWidget(this);
    auto* layout = new QHBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    m_addAll = iconButton(QStringLiteral("全部添加"), QStringLiteral("plus.rectangle.on.rectangle"), part);
    connect(m_addAll, &QPushButton::clicked, this, &ScanView::addAll);
    layout->addWidget(m_addAll);
    layout->addStretch();
    auto* close = new QPushButton(QStringLiteral("关闭"), part);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);  // Escape closes as well
    layout->addWidget(close);
    return part;
}

QWidget* ScanView::row(const OnvifDevice& found)
{
    // The row shows the normalised host, but the button captures the original, which addOne()
    // normalises again through canAdd and makeDevice.
    const OnvifDevice host = ScanResults::usable(found);
    // The widget is created without a parent; setItemWidget in refresh() puts it in the list,
    // which then owns it.
    auto* part = new QWidget;
    auto* layout = new QHBoxLayout(part);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    QLabel* name = SheetStyle::text(host.name(), Size::Caption, part, true);
    // Replaces the font that SheetStyle::text gave the label with a default-constructed QFont.
    name->setFont(QFont());
    name->setObjectName(QStringLiteral("name"));
    title->addWidget(name);
    title->addWidget(badge(host.kindLabel(), ScanResults::kindColor(host.kindLabel()), "kindBadge", part));
    if (const auto hint = PortScanner::hint(host.openPorts))
        title->addWidget(badge(QString::fromUtf8(hint->vendor), {}, "vendorBadge", part));
    if (const QString channels = ScanResults::channelsText(host); !channels.isEmpty())
        title->addWidget(badge(channels, {}, "channelBadge", part));
    title->addStretch();
    text->addLayout(title);
    text->addWidget(SheetStyle::secondary(host.ip, Size::Caption, part));
    if (!host.serviceURL.isEmpty()) {
        QLabel* service = SheetStyle::secondary(host.serviceURL, Size::Caption2, part);
        service->setObjectName(QStringLiteral("serviceURL"));
        service->setWordWrap(false);
        // Making the text selectable lets the service address be copied.
        service->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->addWidget(service);
    }
    if (const QString ports = host.portSummary(); !ports.isEmpty()) {
        QLabel* open = SheetStyle::secondary(QStringLiteral("开放端口：") + ports, Size::Caption2, part);
        open->setObjectName(QStringLiteral("ports"));
        text->addWidget(open);
    }
    layout->addLayout(text, 1);
    auto* add = new QPushButton(QStringLiteral("添加"), part);
    add->setObjectName(QStringLiteral("addButton"));
    add->setAutoDefault(false);
    // m_addButtons is built in step with m_shownHosts, so refresh() can use index i of one for
    // index i of the other.
    m_addButtons << add;
    connect(add, &QPushButton::clicked, this, [this, found] { this->add(found); });
    layout->addWidget(add, 0, Qt::AlignVCenter);
    return part;
}

bool ScanView::credentialsEmpty() const
{
    // Uses the same rule as DeviceForm::credentialsMissing: the user name is trimmed and the
    // password is judged as typed.
    return trimSpacesAndTabs(m_username->text()).isEmpty() || m_password->text().isEmpty();
}

bool ScanView::isAlreadyAdded(const OnvifDevice& host) const
{
    return ScanResults::isAlreadyAdded(host, m_store->devices());
}

void ScanView::refresh()
{
    const bool missing = credentialsEmpty();
    m_credentialIcon->setPixmap(SymbolIcon::icon(missing ? QStringLiteral("key.slash") : QStringLiteral("key.fill")).pixmap(12, 12));
    m_credentialHint->setText(
        missing ? QStringLiteral("摄像头基本都要求认证。这里留空，添加后画面会因「401 未授权」黑屏 —— 已添加的设备可在列表里右键「编辑…」补录。")
                : QStringLiteral("将用于本次添加的所有设备。"));
    SheetStyle::setColor(m_credentialHint, missing ? SheetStyle::kOrange
                                                   : palette().color(QPalette::Disabled, QPalette::WindowText));

    const bool scanning = m_store->isScanning();
    const QList<OnvifDevice>& hosts = m_store->discovered();
    for (QPushButton* button : std::as_const(m_scanButtons))
        button->setEnabled(!scanning);
    m_progress->setVisible(scanning);
    // The summary shows only when a scan has finished and found at least one host.
    m_summary->setVisible(!scanning && !hosts.isEmpty());
    m_counts->setText(ScanResults::countsLine(hosts));
    // The notice stays up while at least one host has been added since the last automatic scan
    // reset the count.
    m_added->setVisible(m_justAddedCount >= 1);
    m_addedText->setText(QStringLiteral("已添加 %1 台 —— 关闭本窗口即可在监控画面看到；若黑屏，右键设备「编辑…」补账号密码或切换取流路径。")
                             .arg(m_justAddedCount));
    m_saveError->setVisible(!m_saveError->text().isEmpty());

    // While scanning, the placeholder page shows; after a scan, the empty notice shows when
    // nothing was found, otherwise the list.
    m_results->setCurrentIndex(scanning ? Busy : hosts.isEmpty() ? Empty : List);
    // Rows are rebuilt only for new results: an add button may be the caller.
    const QList<OnvifDevice> shown = scanning ? QList<OnvifDevice>{} : hosts;
    // Rows are rebuilt only when the host list changes, because rebuilding deletes row widgets,
    // and the clicked add button's own handler may be what is calling refresh(). While scanning,
    // the shown list is empty, so the old rows go and fresh ones are built when the results
    // arrive.
    if (shown != m_shownHosts) {
        m_shownHosts = shown;
        m_addButtons.clear();
        m_list->clear();
        for (const OnvifDevice& host : shown) {
            auto* item = new QListWidgetItem(m_list);
            QWidget* widget = row(host);
            item->setSizeHint(widget->sizeHint());
            m_list->setItemWidget(item, widget);
        }
    }
    // This loop runs on every refresh, not only after a rebuild, so buttons follow devicesChanged;
    // after an add, that host now matches a stored device and its button greys out.
    for (qsizetype i = 0; i < m_addButtons.size(); ++i)
        m_addButtons[i]->setEnabled(!isAlreadyAdded(m_shownHosts[i]) && ScanResults::canAdd(m_shownHosts[i]));
    m_addAll->setVisible(!scanning && !hosts.isEmpty());
    // "Add all" is enabled only while at least one listed host is both new and addable.
    m_addAll->setEnabled(std::any_of(hosts.begin(), hosts.end(), [this](const OnvifDevice& host) {
        return !isAlreadyAdded(host) && ScanResults::canAdd(host);
    }));
}

void ScanView::autoDiscover()
{
    // Only an automatic scan resets the added count; the two single-channel scans keep counting.
    m_justAddedCount = 0;
    m_store->autoDiscover(m_skipExisting->isChecked());
    refresh();
}

void ScanView::scanMulticast()
{
    // Neither single-channel scan passes the skip flag, and neither resets the count.
    m_store->scanOnvif();
}

void ScanView::scanPorts()
{
    m_store->scanOnvifPorts();
}

bool ScanView::addOne(const OnvifDevice& host)
{
    // Returns true once the device is handed to the store, even when saving fails, because it
    // still joins the list for this run and so counts as added.
    if (isAlreadyAdded(host) || !ScanResults::canAdd(host))
        return false;
    // The credentials are passed untrimmed, so the record stores them exactly as typed.
    const CameraDevice device = ScanResults::makeDevice(host, m_username->text(), m_password->text(), ReferenceTime::now());
    const QString protocol = CameraDevice::protocolRawValue(device.protocolType);
    LogCenter& log = LogCenter::shared();
    if (device.protocolType == CameraDevice::ProtocolType::Rtsp)
        log.info(kCategory, host.ip + QStringLiteral(" 为纯 RTSP 设备，默认路径 ") + ScanResults::kDefaultRtspPath
                                + QStringLiteral("（未识别厂商，退回通用 /stream1）；若拉不到画面请在编辑里切换厂商预设"));
    if (credentialsEmpty())
        log.warn(kCategory, QStringLiteral("添加 %1 时未填写账号密码，若摄像头要求认证将无法出画面").arg(device.displayName()));
    // A false return from the store means the list could not be saved. The message stays in the
    // status row, and the success log line below is still written.
    if (!m_store->add(device)) {
        log.error(kCategory, QStringLiteral("添加设备 %1 后设备清单未能保存").arg(device.displayName()));
        m_saveError->setText(QStringLiteral("设备清单保存失败：新设备暂只在本次运行中可用，详情见日志。"));
    }
    log.info(kCategory, QStringLiteral("已添加设备 %1（%2）").arg(device.displayName(), protocol));
    return true;
}

void ScanView::add(const OnvifDevice& host)
{
    if (addOne(host))
        ++m_justAddedCount;
    refresh();
}

void ScanView::addAll()
{
    QList<OnvifDevice> chosen;
    // Candidates are gathered first and then added one by one; addOne() checks each one again
    // against the current device list.
    for (const OnvifDevice& host : m_store->discovered()) {
        if (!isAlreadyAdded(host) && ScanResults::canAdd(host))
            chosen << host;
    }
    int added = 0;
    for (const OnvifDevice& host : std::as_const(chosen))
        added += addOne(host) ? 1 : 0;
    m_justAddedCount += added;
    // The logged number counts only hosts that addOne() accepted.
    LogCenter::shared().info(kCategory, QStringLiteral("批量添加 %1 台设备").arg(added));
    // One refresh() after the whole batch updates the buttons and the added count together.
    refresh();
}
