/*
 * Builds the sheet for adding or editing a device: a scrolling form of line edits and a two-button
 * protocol group. Every change runs refresh, which rebuilds a DeviceForm from the fields and
 * updates the credential warning, the derived sub-stream caption, the test result and which
 * buttons are enabled. runTest and save both turn the form into a CameraDevice based on m_base.
 * The test result arrives through a callback and is scrolled into view, while save adds or updates
 * through the store and shows any failure in the button bar. done marks the sheet closed, so late
 * callbacks and further saves do nothing.
 */
#include "UI/DeviceSheets/AddDeviceView.h"

#include "Log/LogCenter.h"
#include "Devices/DeviceStore.h"
#include "Core/ReferenceTime.h"
#include "UI/DeviceSheets/PathPresets.h"
#include "UI/Common/SheetStyle.h"
#include "UI/Common/SymbolIcon.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kCategory = QStringLiteral("设备");
// refresh tells success from failure only by this prefix on the stored result text, so runTest
// must put it in front of a successful message.
const QString kSuccessPrefix = QStringLiteral("连接成功：");

using SheetStyle::Size;

QLineEdit* field(const QString& placeholder, const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QGroupBox* section(const QString& title, QVBoxLayout** layout, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    *layout = new QVBoxLayout(box);
    return box;
}

bool containsDevice(const DeviceStore& store, const QUuid& id)
{
    for (const CameraDevice& device : store.devices()) {
        if (device.id == id)
            return true;
    }
    return false;
}

}  // namespace

AddDeviceView::AddDeviceView(DeviceStore* store, const std::optional<CameraDevice>& editing, QWidget* window)
    : QDialog(window)
    , m_store(store)
    , m_base(editing)
    , m_isEditing(editing.has_value())
{
    setWindowTitle(m_isEditing ? QStringLiteral("编辑设备") : QStringLiteral("添加设备"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    // The size is fixed; the scroll area absorbs whatever height the form needs beyond it.
    setFixedSize(520, 620);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* title = SheetStyle::text(windowTitle(), Size::Title2, this, true);
    title->setObjectName(QStringLiteral("title"));
    title->setContentsMargins(20, 18, 20, 6);
    column->addWidget(title);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form is built before the button bar and both before the initial load. Its parent becomes
    // the scroll area's viewport.
    m_scroll->setWidget(buildForm());
    column->addWidget(m_scroll, 1);
    column->addWidget(buildButtonBar());

    // loadInitialValues and refresh touch every field and both buttons, so they run only after
    // both builders. refresh then enables the buttons to match the loaded values.
    loadInitialValues();
    refresh();
    m_name->setFocus();
}

QWidget* AddDeviceView::buildForm()
{
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(20, 6, 20, 6);

    QVBoxLayout* basics = nullptr;
    layout->addWidget(section(QStringLiteral("基本信息"), &basics, form));
    m_name = field(QStringLiteral("名称（可选）"), "name", form);
    basics->addWidget(m_name);
    auto* protocolRow = new QHBoxLayout;
    protocolRow->addWidget(new QLabel(QStringLiteral("协议"), form));
    // The group's ids are the ProtocolType values cast to int; form() and loadInitialValues cast
    // them back.
    m_protocol = new QButtonGroup(this);
    for (auto [text, type] : {std::pair{u"RTSP", CameraDevice::ProtocolType::Rtsp},
                              std::pair{u"ONVIF", CameraDevice::ProtocolType::Onvif}}) {
        auto* segment = new QPushButton(QString::fromUtf16(text), form);
        segment->setCheckable(true);
        m_protocol->addButton(segment, static_cast<int>(type));
        protocolRow->addWidget(segment);
    }
    protocolRow->addStretch();
    basics->addLayout(protocolRow);
    m_location = field(QStringLiteral("位置（可选）"), "location", form);
    basics->addWidget(m_location);

    QVBoxLayout* auth = nullptr;
    layout->addWidget(section(QStringLiteral("认证"), &auth, form));
    m_username = field(QStringLiteral("用户名"), "username", form);
    m_password = field(QStringLiteral("密码"), "password", form);
    m_password->setEchoMode(QLineEdit::Password);
    auth->addWidget(m_username);
    auth->addWidget(m_password);
    m_credentialWarning = new QWidget(form);
    m_credentialWarning->setObjectName(QStringLiteral("credentialWarning"));
    auto* warningRow = new QHBoxLayout(m_credentialWarning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    QLabel* warning = SheetStyle::text(
        QStringLiteral("摄像机通常要求认证。账号或密码为空时，画面会因「401 未授权」而无法显示。"), Size::Caption,
        m_credentialWarning);
    SheetStyle::setColor(warning, SheetStyle::kOrange);
    warningRow->addWidget(SymbolIcon::label(QStringLiteral("exclamationmark.triangle.fill"), 14, m_credentialWarning), 0,
                          Qt::AlignTop);
    warningRow->addWidget(warning, 1);
    auth->addWidget(m_credentialWarning);

    // Its title depends on the protocol, so it starts empty and placeStreamField sets it.
    m_addressBox = section(QString(), &m_addressLayout, form);
    layout->addWidget(m_addressBox);
    m_onvifURL = field(QStringLiteral("http://IP:端口/onvif/service"), "onvifURL", form);
    m_onvifCaption = SheetStyle::secondary(
        QStringLiteral("端口因厂商而异：TP-Link 用 2020、萤石与海康家用机用 8888、海康大华 ZEV 用 8000。\n"
                       "用「探测」页扫一遍会自动填好，比自己猜更可靠。"),
        Size::Caption, form);
    m_addressLayout->addWidget(m_onvifURL);
    m_addressLayout->addWidget(m_onvifCaption);

    // The RTSP field, its presets and caption form one widget so placeStreamField can move them
    // together between the address and stream sections.
    m_rtspPart = new QWidget(form);
    auto* rtspColumn = new QVBoxLayout(m_rtspPart);
    rtspColumn->setContentsMargins(0, 0, 0, 0);
    m_rtspURL = field(QString(), "rtspURL", m_rtspPart);
    m_rtspCaption = SheetStyle::secondary(QString(), Size::Caption, m_rtspPart);
    rtspColumn->addWidget(m_rtspURL);
    rtspColumn->addWidget(pathPresets());
    rtspColumn->addWidget(m_rtspCaption);
    m_addressLayout->addWidget(m_rtspPart);

    m_streamBox = section(QStringLiteral("取流地址（可选）"), &m_streamLayout, form);
    layout->addWidget(m_streamBox);

    QVBoxLayout* sub = nullptr;
    layout->addWidget(section(QStringLiteral("子码流地址（可选）"), &sub, form));
    m_subStreamURL = field(QStringLiteral("留空 = 由主码流地址自动推导"), "subStreamURL", form);
    sub->addWidget(m_subStreamURL);
    m_derivedCaption = SheetStyle::secondary(QString(), Size::Caption, form);
    m_derivedCaption->setObjectName(QStringLiteral("derivedCaption"));
    m_derivedCaption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sub->addWidget(m_derivedCaption);
    sub->addWidget(SheetStyle::secondary(
        QStringLiteral("多画面用子码流、单画面用主码流。若子码流拉不起来会自动回退主码流。"), Size::Caption, form));

    QVBoxLayout* result = nullptr;
    m_resultBox = section(QStringLiteral("测试结果"), &result, form);
    auto* resultRow = new QHBoxLayout;
    m_resultIcon = new QLabel(m_resultBox);
    m_resultText = SheetStyle::text(QString(), Size::Caption, m_resultBox);
    m_resultText->setObjectName(QStringLiteral("testResult"));
    resultRow->addWidget(m_resultIcon, 0, Qt::AlignTop);
    resultRow->addWidget(m_resultText, 1);
    result->addLayout(resultRow);
    layout->addWidget(m_resultBox);
    layout->addStretch();

    // Each keystroke in any field rebuilds the form and everything shown from it.
    for (QLineEdit* edit : {m_name, m_location, m_username, m_password, m_onvifURL, m_rtspURL, m_subStreamURL})
        connect(edit, &QLineEdit::textChanged, this, &AddDeviceView::refresh);
    // idClicked fires only on a user click, not on setChecked. That is why loadInitialValues calls
    // placeStreamField itself.
    connect(m_protocol, &QButtonGroup::idClicked, this, [this] {
        placeStreamField();
        refresh();
    });
    return form;
}

QWidget* AddDeviceView::pathPresets()
{
    // Made without a parent; adding it to the RTSP column reparents it.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* caption = SheetStyle::secondary(QStringLiteral("路径预设"), Size::Caption, row);
    caption->setWordWrap(false);
    layout->addWidget(caption);
    for (const PathPreset& preset : PathPresets::all()) {
        auto* button = new QPushButton(preset.label, row);
        button->setToolTip(preset.path);
        SheetStyle::setSize(button, Size::Caption);
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 5px; }"));  // five fit the sheet's width
        // Each button captures its own preset's path by value.
        connect(button, &QPushButton::clicked, this, [this, path = preset.path] { applyPath(path); });
        layout->addWidget(button);
    }
    layout->addStretch();
    return row;
}

QWidget* AddDeviceView::buildButtonBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 14, 20, 14);
    m_saveError = SheetStyle::text(QString(), Size::Caption, bar);
    m_saveError->setObjectName(QStringLiteral("saveError"));
    SheetStyle::setColor(m_saveError, SheetStyle::kRed);
    // Stays hidden until a save fails; nothing hides it again.
    m_saveError->hide();
    m_testButton = new QPushButton(bar);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), bar);
    m_saveButton = new QPushButton(m_isEditing ? QStringLiteral("保存") : QStringLiteral("添加"), bar);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    // Return adds or saves from the fields; the sheet's other buttons stay auto-default,
    // as in any dialog, so that Return on a focused one presses that one instead.
    m_saveButton->setDefault(true);
    row->addWidget(m_testButton);
    row->addWidget(m_saveError, 1);
    row->addWidget(cancel);
    row->addWidget(m_saveButton);
    connect(m_testButton, &QPushButton::clicked, this, &AddDeviceView::runTest);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, this, &AddDeviceView::save);
    return bar;
}

void AddDeviceView::loadInitialValues()
{
    // Editing starts from the device's values, adding from a default DeviceForm.
    const DeviceForm initial = m_base ? DeviceForm::from(*m_base) : DeviceForm{};
    m_name->setText(initial.name);
    // The initial protocol must be one of the two ids added in buildForm, since button() gives
    // null for any other.
    m_protocol->button(static_cast<int>(initial.protocolType))->setChecked(true);
    m_rtspURL->setText(initial.rtspURL);
    m_subStreamURL->setText(initial.subStreamURL);
    m_onvifURL->setText(initial.onvifURL);
    m_username->setText(initial.username);
    m_password->setText(initial.password);
    m_location->setText(initial.location);
    placeStreamField();
}

DeviceForm AddDeviceView::form() const
{
    // These values follow DeviceForm's member order for this brace initialisation, so reordering
    // either side mixes the fields up.
    return {m_name->text(),
            static_cast<CameraDevice::ProtocolType>(m_protocol->checkedId()),
            m_rtspURL->text(),
            m_subStreamURL->text(),
            m_onvifURL->text(),
            m_username->text(),
            m_password->text(),
            m_location->text()};
}

// The RTSP field is the main address of an RTSP camera and an optional fixed stream
// address of an ONVIF camera; it moves between the two sections.
void AddDeviceView::placeStreamField()
{
    // The protocol is read from the checked button through form().
    const bool rtsp = form().protocolType == CameraDevice::ProtocolType::Rtsp;
    m_addressBox->setTitle(rtsp ? QStringLiteral("RTSP 地址") : QStringLiteral("ONVIF 服务地址"));
    m_onvifURL->setVisible(!rtsp);
    m_onvifCaption->setVisible(!rtsp);
    m_streamBox->setVisible(!rtsp);
    (rtsp ? m_addressLayout : m_streamLayout)->addWidget(m_rtspPart);
    m_rtspURL->setPlaceholderText(rtsp ? QStringLiteral("rtsp://IP:554/…") : QStringLiteral("留空 = 向设备动态索取"));
    m_rtspCaption->setText(rtsp ? QStringLiteral("不同厂商取流路径不同，选错会连上但拉不到画面。")
                                : QStringLiteral("留空时按 ONVIF 上报的地址取流；填写后以这里为准，用于固定走主码流或子码流。"));
}

void AddDeviceView::refresh()
{
    const DeviceForm current = form();
    const bool valid = current.isValid();
    // The warning follows the fields on every change, not only when saving.
    m_credentialWarning->setVisible(current.credentialsMissing());
    const std::optional<QString> derived = current.derivedSubStream();
    m_derivedCaption->setVisible(derived.has_value());
    m_derivedCaption->setText(derived ? QStringLiteral("将自动推导为：") + *derived : QString());

    // The box shows only once a test has finished; runTest clears the result first so the box
    // hides while a test runs.
    m_resultBox->setVisible(m_testResult.has_value());
    if (m_testResult) {
        const bool success = m_testResult->startsWith(kSuccessPrefix);
        m_resultIcon->setPixmap(
            SymbolIcon::icon(success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"))
                .pixmap(16, 16));
        m_resultText->setText(*m_testResult);
        SheetStyle::setColor(m_resultText, success ? SheetStyle::kGreen : SheetStyle::kRed);
    }

    // Both Test and Save need a valid form. Test is also off while a test runs, which keeps a
    // second one from starting.
    m_testButton->setEnabled(!m_testing && valid);
    m_testButton->setText(m_testing ? QStringLiteral("测试中（等待画面数据）…") : QStringLiteral("测试连接"));
    m_testButton->setIcon(m_testing ? QIcon() : SymbolIcon::icon(QStringLiteral("bolt.horizontal")));
    m_saveButton->setEnabled(valid);
}

void AddDeviceView::applyPath(const QString& path)
{
    // The new text replaces the field and so reruns refresh through textChanged.
    m_rtspURL->setText(PathPresets::apply(m_rtspURL->text(), m_onvifURL->text(), path));
}

void AddDeviceView::runTest()
{
    // This guards the same conditions that disable the test button.
    if (m_testing || !form().isValid())
        return;
    // The device under test is built from m_base and the current reference time, exactly as save
    // would build it.
    const CameraDevice device = form().makeDevice(m_base, ReferenceTime::now());
    // Disabled while the test runs, the focused test button would hand the focus on to
    // 取消, where the key that started this test closes the sheet when pressed again: the
    // sheet itself holds the focus meanwhile (Return still adds, Escape cancels), and the
    // test button gets it back when the test ends, unless the user has moved it.
    m_focusParkedForTest = focusWidget() == m_testButton;
    if (m_focusParkedForTest)
        setFocus(Qt::OtherFocusReason);
    m_testing = true;
    m_testResult.reset();
    refresh();
    m_store->test(device, this, [this](const DeviceStore::TestResult& result) {
        if (m_closed)
            return;  // the sheet is gone for the user; its deletion is only pending
        m_testResult = (result.isSuccess() ? kSuccessPrefix : QStringLiteral("失败：")) + result.message;
        m_testing = false;
        refresh();
        // isEnabled is checked after refresh, which re-enables the button only if the form is
        // still valid. The flag is cleared whether or not focus moves.
        if (m_focusParkedForTest && focusWidget() == this && m_testButton->isEnabled())
            m_testButton->setFocus(Qt::OtherFocusReason);
        m_focusParkedForTest = false;
        // This runs after refresh, so the box is visible and holds the new text before it is laid
        // out.
        revealResult();
    });
}

// The result comes at the foot of the form, usually below what the sheet shows: the form
// is laid out with it now, rather than at the next turn of the event loop, so that the
// result can be scrolled into view where it will stand. The box's own layout goes first:
// until it has taken in the new text and icon, the box reports the height of the last
// result (or of none), and the form would place it by that.
void AddDeviceView::revealResult()
{
    m_resultBox->layout()->activate();
    m_scroll->widget()->layout()->activate();
    // A layout request is what has the scroll area size its form to what the form holds,
    // and show its scroll bar (narrowing the form) if it now needs one.
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &layoutRequest);
    // Zero margins scroll just far enough to bring the whole box into view.
    m_scroll->ensureWidgetVisible(m_resultBox, 0, 0);
}

void AddDeviceView::save()
{
    const DeviceForm current = form();
    // A closed sheet saves nothing, and an invalid form never reaches the store.
    if (m_closed || !current.isValid())
        return;
    const CameraDevice device = current.makeDevice(m_base, ReferenceTime::now());
    const QString name = device.displayName();
    LogCenter& log = LogCenter::shared();
    if (!m_base) {
        const bool saved = m_store->add(device);
        m_base = device;  // it is in the list now: a retry must not add it twice
        // After a failed add, m_base is set, so the next press takes the update branch and writes
        // the same device id instead of adding a new one.
        if (!saved)
            return showSaveError(QStringLiteral("设备清单保存失败，设备尚未写入磁盘。可稍后再点「添加」重试，详情见日志。"),
                                 QStringLiteral("添加设备 %1 失败：设备清单未能保存").arg(name));
    } else {
        // Checking before update gives a device removed meanwhile its own message rather than a
        // store failure.
        if (!containsDevice(*m_store, device.id))
            return showSaveError(QStringLiteral("该设备已被删除，修改未保存。"),
                                 QStringLiteral("更新设备 %1 失败：设备已不在清单中").arg(name));
        if (!m_store->update(device))
            return showSaveError(QStringLiteral("设备清单保存失败，修改尚未写入磁盘。可稍后重试，详情见日志。"),
                                 QStringLiteral("更新设备 %1 失败：设备清单未能保存").arg(name));
    }
    // The wording follows m_isEditing, not m_base, so an add that succeeds on a retry still logs
    // as added.
    log.info(kCategory, (m_isEditing ? QStringLiteral("已更新设备 ") : QStringLiteral("已添加设备 ")) + name);
    // accept goes through done, which sets m_closed before the dialog closes and is deleted.
    accept();
}

void AddDeviceView::showSaveError(const QString& shown, const QString& logged)
{
    // The log gets the detailed text with the device name; the sheet shows only the short message.
    LogCenter::shared().error(kCategory, logged);
    m_saveError->setText(shown);
    m_saveError->show();
}

void AddDeviceView::done(int result)
{
    // Set before QDialog::done, so the test callback and save, which can still run while deletion
    // is pending, treat the sheet as closed.
    m_closed = true;
    QDialog::done(result);
}
