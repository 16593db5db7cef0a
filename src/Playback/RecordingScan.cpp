/*
 * Walks the recordings root with POSIX directory calls made relative to open folder descriptors,
 * and builds clip records from entry names and stat attributes alone. Camera folders are visited
 * in byte order of their names. Entries that cannot be examined or opened as folders are skipped.
 * Entries named like clips that are not regular files go to notFiles instead of the list. A clip
 * whose attributes cannot be read is still counted, but it gets no stamp. The finished list is
 * stable-sorted by start.
 */
#include "Playback/RecordingScan.h"

#include "Playback/RecordingFileName.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Gives a null handle when openat fails, for example on a non-folder, because of O_DIRECTORY. It
// closes the descriptor itself when fdopendir fails. On success the DIR owns the descriptor, and
// DirCloser's closedir releases both.
DirHandle openFolderAt(int parent, const char* name)
{
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* dir = fdopendir(fd);
    if (!dir)
        close(fd);
    return DirHandle(dir);
}

// Names of a folder in listing order, "." and ".." left out.
std::vector<QByteArray> listNames(DIR* dir)
{
    std::vector<QByteArray> names;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Skips exactly "." and ".." here; other dot names such as ".x.mp4" are kept and rejected
        // later by isClipName.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        names.emplace_back(name);
    }
    return names;
}

// Byte-level twin of isClipFileName. The size check keeps the pointer to the last four bytes
// inside the name, so "a.MP4" passes and "mp4" fails.
bool isClipName(const QByteArray& name)
{
    if (name.startsWith('.') || name.size() < 4)
        return false;
    return qstrnicmp(name.constData() + name.size() - 4, ".mp4", 4) == 0;
}

}  // namespace

bool isClipFileName(QStringView name)
{
    return !name.startsWith(u'.') && name.endsWith(u".mp4", Qt::CaseInsensitive);
}

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

RecordingScanResult scanRecordingFolder(const QString& root)
{
    RecordingScanResult result;
    const QByteArray rootBytes = QFile::encodeName(root);
    // AT_FDCWD resolves a relative root against the current working directory; a root that cannot
    // be opened returns the empty result.
    DirHandle rootDir = openFolderAt(AT_FDCWD, rootBytes.constData());
    if (!rootDir)
        return result;
    std::vector<QByteArray> cameraNames = listNames(rootDir.get());
    // Byte order of UTF-8 names is code-point order.
    std::sort(cameraNames.begin(), cameraNames.end());

    for (const QByteArray& cameraName : cameraNames) {
        struct stat folderInfo {};
        // Flags 0 follow symlinks, so a link to a folder counts as a camera folder.
        if (fstatat(dirfd(rootDir.get()), cameraName.constData(), &folderInfo, 0) != 0 || !S_ISDIR(folderInfo.st_mode))
            continue;
        DirHandle cameraDir = openFolderAt(dirfd(rootDir.get()), cameraName.constData());
        if (!cameraDir)
            continue;
        const QString camera = QFile::decodeName(cameraName);
        const QString folderPath = root + u'/' + camera + u'/';
        CameraUsage usage;
        for (const QByteArray& name : listNames(cameraDir.get())) {
            if (!isClipName(name))
                continue;
            RecordingClip clip;
            const QString fileName = QFile::decodeName(name);
            clip.id = folderPath + fileName;
            clip.url = QUrl::fromLocalFile(clip.id);
            clip.camera = camera;
            QDateTime modified = distantPast();
            struct stat info {};
            // A failed stat, for example on an entry removed since listing, leaves `described`
            // false. The clip is then kept with its default size and no stamp.
            const bool described = fstatat(dirfd(cameraDir.get()), name.constData(), &info, 0) == 0;
            if (described && !S_ISREG(info.st_mode)) {
                // A FIFO would block whoever opens it; a folder or device is no clip either.
                result.notFiles.append(clip.id);
                continue;
            }
            if (described) {
                clip.sizeBytes = info.st_size;
                // Builds nanoseconds so that the stamp notices sub-millisecond rewrites; the
                // qint64 holds them up to about 9.2e18 ns past the epoch. For example, 1700000000
                // s plus 500000000 ns gives 1700000000500000000 ns and 1700000000500 ms.
                const qint64 ns = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
                modified = QDateTime::fromMSecsSinceEpoch(ns / 1'000'000);
                result.stamps.insert(clip.id, ClipFileStamp{clip.sizeBytes, ns});
            }
            // Passes the modification time as `modified`, or distantPast() when the attributes
            // could not be read.
            const ClipNameStart start = parseClipStart(fileName, modified);
            clip.start = start.start;
            clip.hasMillisecondSuffix = start.hasMillisecondSuffix;
            usage.count += 1;
            usage.bytes += clip.sizeBytes;
            result.totalBytes += clip.sizeBytes;
            if (clip.isEmpty())
                result.emptyClipCount += 1;
            result.clips.append(std::move(clip));
        }
        // A folder without clips drops out of cameras and usage, though any of its notFiles
        // entries stay reported.
        if (usage.count > 0) {
            result.cameras.append(camera);
            result.usage.insert(camera, usage);
        }
    }
    // Stable, so among equal starts the camera-name order and then the listing order remain.
    std::stable_sort(result.clips.begin(), result.clips.end(),
                     [](const RecordingClip& a, const RecordingClip& b) { return a.start < b.start; });
    return result;
}
