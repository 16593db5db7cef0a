#pragma once

#include <QByteArray>
#include <QProcess>

#include <initializer_list>

struct _XDisplay;

namespace voicetest {

// An Xvfb server of the test's own (gone with the object) and XTest key presses on it.
class PrivateDisplay {
public:
    enum class Key { Alt, Super, NumLock, V };

    PrivateDisplay();
    ~PrivateDisplay();

    // Empty when the server did not start.
    QByteArray name() const { return m_name; }
    // Presses the keys in order and releases them in reverse, like a user's chord.
    void chord(std::initializer_list<Key> keys);
    bool numLockOn();

private:
    _XDisplay* input();

    QProcess m_server;
    QByteArray m_name;
    _XDisplay* m_input = nullptr;
};

}  // namespace voicetest
