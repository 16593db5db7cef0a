#include "Devices/DeviceListFile.h"

#include "Core/FileAside.h"
#include "Core/GuardedFileRead.h"
#include "Devices/DeviceListDecoding.h"
#include "Log/DataFileAside.h"
#include "Log/LogCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <optional>
#include <utility>

namespace {

const QString kCategory = QStringLiteral("设备");
// More devices than any home has; such a list still loads, and the log says it is unusual.
constexpr qsizetype kUsualDeviceLimit = 10000;
// Far beyond any list the program writes (60,000 devices take about 20 MB).
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

// A list we cannot read is kept for the user to inspect and is never overwritten.
bool setAsideCorrupt(const QString& path, const QString& reason)
{
    return setDataFileAside(path, kCategory, QStringLiteral("设备清单"), reason, QStringLiteral("以空清单启动"));
}

// Some elements were no device record: the others are loaded, and the file as it was is
// kept beside it before any save drops the skipped ones. False when no copy could be made.
bool keepCopyOfPartlyReadList(const QString& path, const QList<qsizetype>& skipped, qsizetype loaded)
{
    QStringList positions;
    for (qsizetype position : skipped)
        positions << QString::number(position);
    const QString what = QStringLiteral("设备清单第 %1 条记录无法解析，已跳过（其余 %2 台照常载入）")
                             .arg(positions.join(QStringLiteral("、")))
                             .arg(loaded);
    const QString target = FileAside::freeName(path, QStringLiteral("corrupt"));
    if (QFile::copy(path, target)) {
        LogCenter::shared().error(kCategory, what + QStringLiteral("；原文件已另存为 ") + QFileInfo(target).fileName());
        return true;
    }
    LogCenter::shared().error(kCategory, what + QStringLiteral("；原文件无法另存，本次运行不会覆盖它"));
    return false;
}

// Records that repeat an earlier identifier keep their place with a fresh one; until the
// next save the store reads the password kept under the identifier they came with.
void reportFreshIdentifiers(const DeviceListFileRead& read)
{
    QStringList names;
    for (const CameraDevice& device : read.devices) {
        if (read.renamedFrom.count(device.id))
            names << device.displayName();
    }
    LogCenter::shared().warn(kCategory, QStringLiteral("设备清单中 %1 台设备的标识与前面的设备重复，已改用新标识（下次保存时写入）：%2")
                                            .arg(names.size())
                                            .arg(names.join(QStringLiteral(", "))));
}

}  // namespace

DeviceListFileRead readDeviceListFile(const QString& path)
{
    DeviceListFileRead read;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const GuardedFileRead file = readFileGuarded(path, kMaxFileBytes, FileLinks::Refuse);
    if (file.isMissing())
        return read;
    if (!file.isRead()) {
        read.fileLocked = !setAsideCorrupt(path, file.reason);
        return read;
    }
    std::optional<DecodedDeviceList> decoded = decodeDeviceList(file.bytes);
    if (!decoded) {
        read.fileLocked = !setAsideCorrupt(path, QStringLiteral("内容无法解析"));
        return read;
    }
    read.devices = std::move(decoded->devices);
    read.renamedFrom = std::move(decoded->renamedFrom);
    if (!decoded->skipped.isEmpty())
        read.fileLocked = !keepCopyOfPartlyReadList(path, decoded->skipped, read.devices.size());
    if (!read.renamedFrom.empty())
        reportFreshIdentifiers(read);
    if (read.devices.size() > kUsualDeviceLimit)
        LogCenter::shared().warn(kCategory, QStringLiteral("设备清单包含 %1 台设备，远超家庭使用的常见规模；载入与显示可能较慢")
                                                .arg(read.devices.size()));
    return read;
}
