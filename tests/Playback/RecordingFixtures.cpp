/*
 * Builds on-disk fixtures for the playback tests. encodedClip runs ffmpeg on a synthetic test
 * pattern to make an H.264 MP4 of the requested length, size and layout. It caches each result in
 * one temporary folder per process, under a name derived from every ClipKind field. placeClip
 * copies a cached clip to a target path, placeBytes writes filler files, and setModified sets a
 * file's modification time.
 */
#include "RecordingFixtures.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace rectest {

namespace {

// Function-local static, so one folder is shared by every call and created on first use.
QTemporaryDir& encodedDir()
{
    static QTemporaryDir dir;
    return dir;
}

}  // namespace

QString encodedClip(const ClipKind& kind)
{
    // Every ClipKind field is in the name, so distinct kinds never share a cache entry; the
    // defaults give "clip_2s_plain_160x120.mp4".
    const QString name = QStringLiteral("clip_%1s_%2_%3x%4.mp4")
                             .arg(kind.seconds)
                             .arg(kind.fragmented ? "frag" : "plain")
                             .arg(kind.width)
                             .arg(kind.height);
    const QString path = encodedDir().filePath(name);
    // A file already present under that name is returned without encoding again.
    if (QFile::exists(path))
        return path;
    // Ten frames per second with a keyframe every ten frames (one per second) and no B-frames; -y
    // lets ffmpeg overwrite.
    QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i",
                     QStringLiteral("testsrc2=size=%1x%2:rate=10").arg(kind.width).arg(kind.height), "-t",
                     QString::number(kind.seconds), "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset",
                     "ultrafast", "-g", "10", "-bf", "0"};
    // Fragments start at each keyframe and the moov box is written empty.
    if (kind.fragmented)
        args << "-movflags" << "frag_keyframe+empty_moov";
    args << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // Waits at most 300000 ms (five minutes); a timeout, a failed start or a non-zero exit logs
    // stderr and yields an empty path.
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg failed:" << ffmpeg.readAllStandardError();
        return {};
    }
    return path;
}

bool placeClip(const QString& path, const ClipKind& kind)
{
    const QString source = encodedClip(kind);
    if (source.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The old destination is removed first because QFile::copy does not overwrite.
    QFile::remove(path);
    return QFile::copy(source, path);
}

bool placeBytes(const QString& path, qint64 size, char fill)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Truncate makes the file exactly size bytes; success needs every byte written, and size 0
    // leaves an empty file.
    return file.write(QByteArray(size, fill)) == size;
}

bool setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    // setFileTime works on an open file; false if either the open or the time change fails.
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

}  // namespace rectest
