#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vtltest {

// A small tmpfs over a fresh temporary folder, to run out of disk space on purpose. The
// test run is root inside a mount namespace of its own (scripts/test.sh), so nobody
// outside it sees the mount. fill() takes every free byte; release() gives them back.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 512 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }

    void fill();
    void release();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

}  // namespace vtltest
