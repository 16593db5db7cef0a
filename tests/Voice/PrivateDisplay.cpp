/*
 * Starts an Xvfb server of its own and sends it synthetic key presses through XTest. The server
 * chooses a free display and writes its number on standard output; the constructor reads that
 * number into the display name, which stays empty if the server exits or stays silent. A client
 * connection is opened lazily, on the first chord or indicator query, and is reused after that.
 * The destructor closes that connection before it stops the server.
 */
#include "PrivateDisplay.h"

#include "support/TestSupport.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace voicetest {

namespace {

// Each key maps to its left-hand keysym. V, and any value not listed, falls through to XK_v.
KeySym symbol(PrivateDisplay::Key key)
{
    switch (key) {
    case PrivateDisplay::Key::Alt:
        return XK_Alt_L;
    case PrivateDisplay::Key::Super:
        return XK_Super_L;
    case PrivateDisplay::Key::NumLock:
        return XK_Num_Lock;
    case PrivateDisplay::Key::V:
        break;
    }
    return XK_v;
}

}  // namespace

PrivateDisplay::PrivateDisplay()
{
    // With -displayfd 1, Xvfb picks an unused display number and writes it to stdout, so parallel
    // tests never collide on a fixed display. With -nolisten tcp, only local clients can reach it.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("640x480x24")});
    // Returns early if the server dies. readLine then yields nothing, and the name stays empty.
    vtltest::waitUntil([&] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; },
                       std::chrono::seconds(30));
    const QByteArray number = m_server.readLine().trimmed();
    if (!number.isEmpty())
        m_name = ":" + number;
}

PrivateDisplay::~PrivateDisplay()
{
    // The connection is closed while the server still runs.
    if (m_input)
        XCloseDisplay(m_input);
    m_server.terminate();
    m_server.waitForFinished(5000);
}

_XDisplay* PrivateDisplay::input()
{
    if (!m_input)
        m_input = XOpenDisplay(m_name.constData());
    return m_input;
}

void PrivateDisplay::chord(std::initializer_list<Key> keys)
{
    Display* display = input();
    std::vector<KeyCode> codes;
    for (Key key : keys)
        codes.push_back(XKeysymToKeycode(display, symbol(key)));
    for (KeyCode code : codes)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    // Waits until the server has processed every fake event, so the grab holder can see the chord
    // before the caller checks for it.
    XSync(display, False);
}

bool PrivateDisplay::numLockOn()
{
    unsigned int state = 0;
    XkbGetIndicatorState(input(), XkbUseCoreKbd, &state);
    return (state & 2u) != 0;  // Num Lock is the second indicator of the default keymap
}

}  // namespace voicetest
