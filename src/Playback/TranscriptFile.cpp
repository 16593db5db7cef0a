#include "Playback/TranscriptFile.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

QList<TranscriptLine> readTranscriptText(QStringView text)
{
    QList<TranscriptLine> lines;
    for (QStringView piece : text.tokenize(u'\n')) {
        piece = piece.trimmed();
        if (piece.isEmpty())
            continue;
        if (auto line = readTranscriptRecord(piece.toUtf8()))
            lines.append(std::move(*line));
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TranscriptLine& a, const TranscriptLine& b) { return a.start < b.start; });
    return lines;
}

TranscriptFileResult readTranscriptFile(const QString& path)
{
    TranscriptFileResult result;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return result;
        result.exists = true;
        result.error = systemError(errno);
        return result;
    }
    result.exists = true;
    // Non-blocking open: a FIFO put in place after the check must not hang the read.
    const FdCloser file{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        result.error = systemError(errno);
        return result;
    }
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.error = QStringLiteral("不是普通文件");
        return result;
    }
    if (info.st_size > kMaxTranscriptFileBytes) {
        result.error = QStringLiteral("文件过大（%1 字节）").arg(qint64(info.st_size));
        return result;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // Grown since the check: read on, up to the cap.
            if (bytes.size() > kMaxTranscriptFileBytes) {
                result.error = QStringLiteral("文件过大（超过 %1 字节）").arg(kMaxTranscriptFileBytes);
                return result;
            }
            bytes.resize(bytes.size() + 64 * 1024);
        }
        const ssize_t got = ::read(file.fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.error = systemError(errno);
            return result;
        }
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        result.error = QStringLiteral("文件不是有效的 UTF-8 文本");
        return result;
    }
    result.lines = readTranscriptText(text);
    return result;
}
