#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

// The global hot key Alt+Super+V: passive grabs on the X root window (also with Lock and
// NumLock held) through a connection of its own, so a press reaches the program while
// another application is in front. Registered once per process, never released.
class HotKeyCenter : public QObject {
    Q_OBJECT

public:
    // How the key is written in log lines and help texts.
    static constexpr const char16_t* kKeyText = u"Alt+Super+V";

    struct Options {
        // The X display to grab on; absent: the default one, and only when the program's
        // windows are on X11 (Wayland and offscreen have no global grab).
        std::optional<QByteArray> display;
    };

    explicit HotKeyCenter(Options options = {}, QObject* parent = nullptr);
    ~HotKeyCenter() override;

    static HotKeyCenter& shared();

    // GUI thread. Stores the callback (replacing an earlier one, also when registered
    // already) and registers the key once; true when it is (or already was) registered.
    bool registerHotKey(std::function<void()> onFire);
    bool isRegistered() const { return m_isRegistered; }

private:
    bool openConnection(QString* why);
    // 0, or the X error code of the first grab that failed (the others are released).
    int grabAll();
    void readEvents();
    void fire();

    Options m_options;
    xcb_connection_t* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void()> m_onFire;
    bool m_isRegistered = false;
    uint8_t m_keycode = 0;
    std::vector<uint16_t> m_grabbedModifiers;
    std::optional<uint32_t> m_lastReleaseTime;
};
