/*
 * Registers Alt+Super+V as passive grabs on an X connection separate from Qt's, watches that
 * connection's socket for key events, and runs the stored callback on each fresh press.
 * registerHotKey opens the connection on first use, looks up the V key code and grabs it under
 * four modifier sets; the socket notifier then drives readEvents, which hands presses to fire as
 * queued calls.
 */
#include "HotKey/HotKeyCenter.h"

#include "Log/LogCenter.h"
#include "HotKey/XcbKeyboard.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

const QString kCategory = QStringLiteral("语音唤醒");

constexpr uint32_t kKeysymV = 0x0076;
constexpr uint32_t kKeysymNumLock = 0xff7f;
constexpr uint32_t kKeysymAltL = 0xffe9;
constexpr uint32_t kKeysymSuperL = 0xffeb;

QString keyText()
{
    return QString::fromUtf16(HotKeyCenter::kKeyText);
}

}  // namespace

HotKeyCenter::HotKeyCenter(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

HotKeyCenter::~HotKeyCenter()
{
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);  // the server drops the grabs with the connection
}

HotKeyCenter& HotKeyCenter::shared()
{
    static HotKeyCenter* instance = new HotKeyCenter;  // lives as long as the process
    return *instance;
}

bool HotKeyCenter::registerHotKey(std::function<void()> onFire)
{
    m_onFire = std::move(onFire);
    if (m_isRegistered)
        return true;
    QString why;
    // A connection left open by an earlier call whose grab failed is reused; only the grabs are
    // tried again.
    if (!m_connection && !openConnection(&why)) {
        LogCenter::shared().error(kCategory, QStringLiteral("热键事件处理器安装失败：") + why);
        return false;
    }
    const int error = grabAll();
    if (error != 0) {
        LogCenter::shared().error(kCategory, QStringLiteral("全局热键 ") + keyText() + QStringLiteral(" 注册失败：X 错误码=")
                                                 + QString::number(error) + QStringLiteral("（可能被其他应用占用）"));
        return false;
    }
    m_isRegistered = true;
    LogCenter::shared().info(kCategory, QStringLiteral("全局热键 ") + keyText() + QStringLiteral(" 已注册"));
    return true;
}

bool HotKeyCenter::openConnection(QString* why)
{
    if (!m_options.display) {
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("xcb")) {
            *why = QStringLiteral("显示平台 ") + (platform.isEmpty() ? QStringLiteral("无") : platform)
                 + QStringLiteral(" 不支持全局按键抓取");
            return false;
        }
    }
    xcb_connection_t* connection = xcb_connect(m_options.display ? m_options.display->constData() : nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so it is disconnected here too.
    if (const int error = xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        *why = QStringLiteral("X 连接错误=") + QString::number(error);
        return false;
    }
    const std::vector<uint8_t> codes = XcbKeyboard::keycodesFor(connection, kKeysymV);
    if (codes.empty()) {
        xcb_disconnect(connection);
        *why = QStringLiteral("键盘映射里没有 V 键");
        return false;
    }
    m_connection = connection;
    // Only the first key code found is grabbed; other codes producing V do not fire.
    m_keycode = codes.front();
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HotKeyCenter::readEvents);
    return true;
}

int HotKeyCenter::grabAll()
{
    // Alt, Super and NumLock are looked up in the server's modifier map, falling back to Mod1,
    // Mod4 and Mod2 when a key is not mapped to any modifier.
    const uint16_t alt = XcbKeyboard::modifierMaskFor(m_connection, kKeysymAltL).value_or(XCB_MOD_MASK_1);
    const uint16_t super = XcbKeyboard::modifierMaskFor(m_connection, kKeysymSuperL).value_or(XCB_MOD_MASK_4);
    const uint16_t numLock = XcbKeyboard::modifierMaskFor(m_connection, kKeysymNumLock).value_or(XCB_MOD_MASK_2);
    const uint16_t base = alt | super;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;

    // Checked requests: a BadAccess (another client holds the combination) is read here,
    // not by a process-wide error handler.
    for (uint16_t extra : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), numLock, uint16_t(XCB_MOD_MASK_LOCK | numLock)}) {
        // A grab matches its modifiers exactly, so the key is grabbed four times: Alt+Super alone,
        // with Lock, with NumLock, and with both.
        const uint16_t modifiers = base | extra;
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 0, root, modifiers, m_keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
        if (error) {
            const int code = error->error_code;
            std::free(error);
            for (uint16_t held : m_grabbedModifiers)
                xcb_ungrab_key(m_connection, m_keycode, root, held);
            m_grabbedModifiers.clear();
            // The ungrab requests are unchecked and only buffered; the flush sends them before the
            // error code is returned.
            xcb_flush(m_connection);
            return code;
        }
        m_grabbedModifiers.push_back(modifiers);
    }
    return 0;
}

void HotKeyCenter::readEvents()
{
    // The whole queue is drained, since libxcb may already hold events it has read that the socket
    // notifier will not signal again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks an event sent by another client, so it is masked off before the
        // type is compared.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            // At the first press no release has been seen, so the empty time stamp never equals
            // the press time and it fires.
            if (key->detail == m_keycode) {
                // A held key repeats as release + press with one time stamp: not a new press.
                if (type == XCB_KEY_RELEASE)
                    m_lastReleaseTime = key->time;
                else if (m_lastReleaseTime != key->time)
                    fire();
            }
        }
        std::free(event);
    }
    // A broken connection keeps its socket readable, so the notifier is switched off rather than
    // firing on it again; registerHotKey returns early while registered, so nothing reopens it.
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
}

void HotKeyCenter::fire()
{
    // Queued, so the callback never runs inside the event reading.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<HotKeyCenter>(this)] {
            // The QPointer lets a queued call that outlives its instance end without running.
            if (self && self->m_onFire)
                self->m_onFire();
        },
        Qt::QueuedConnection);
}
