/*
 * Makes and reads test streams through ffmpeg, ffprobe and libavformat, and splits or packetizes
 * them for the tests. makeClip encodes a synthetic pattern into a process-wide temporary directory
 * and reuses a file once it exists; probe and readAccessUnits read clips back; splitAnnexB
 * underlies isKeyFrame and packetize, which builds RTP packets with single-unit, aggregation and
 * fragmentation payloads.
 */
#include "TestClips.h"

#include <QProcess>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include <QDebug>

namespace cliptest {

namespace {

QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    // Waits up to 300000 ms; a timeout, crash or nonzero exit logs stderr and returns an empty
    // string, which callers get as no output.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << "failed:" << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QTemporaryDir& clipDir()
{
    // One directory for the whole process, made on first use and removed at exit, so tests share
    // clips.
    static QTemporaryDir dir;
    return dir;
}

}  // namespace

QString makeClip(const ClipSpec& spec)
{
    // The name encodes every spec field, so equal specs reuse one file: H.264, 320x240, 10 frames,
    // 2 slices, key interval 5, raw, gives h264_320x240_10f_2s_5k.h264.
    const QString name = QStringLiteral("%1_%2x%3_%4f_%5s_%6k%7")
                             .arg(spec.h265 ? "h265" : "h264")
                             .arg(spec.width)
                             .arg(spec.height)
                             .arg(spec.frames)
                             .arg(spec.slices)
                             .arg(spec.keyInterval)
                             .arg(spec.mp4 ? ".mp4" : spec.h265 ? ".hevc" : ".h264");
    const QString path = clipDir().filePath(name);
    if (QFile::exists(path))
        return path;
    // -bf 0 and, for x265, bframes=0 keep B-frames out, so decode order equals display order; -g
    // sets the key-frame interval.
    QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i",
                     QStringLiteral("testsrc2=size=%1x%2:rate=25").arg(spec.width).arg(spec.height),
                     "-frames:v", QString::number(spec.frames), "-pix_fmt", "yuv420p", "-g",
                     QString::number(spec.keyInterval), "-bf", "0"};
    // Slices reach only x264; repeat-headers makes both encoders write parameter sets again at key
    // frames.
    if (spec.h265)
        args << "-c:v" << "libx265" << "-preset" << "ultrafast" << "-x265-params"
             << QStringLiteral("bframes=0:repeat-headers=1:log-level=error:keyint=%1").arg(spec.keyInterval);
    else
        args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-x264-params"
             << QStringLiteral("slices=%1:repeat-headers=1").arg(spec.slices);
    args << path;
    // The tool's status is not checked; the file's existence decides, and an empty path means
    // failure.
    runTool(QStringLiteral("ffmpeg"), args);
    return QFile::exists(path) ? path : QString();
}

ProbeInfo probe(const QString& path)
{
    const QString out = runTool(QStringLiteral("ffprobe"),
                                {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                 "stream=nb_read_frames,width,height", "-of", "default=noprint_wrappers=1", path});
    ProbeInfo info;
    // Each output line is key=value; section splits at the first '=', and keys never printed leave
    // ProbeInfo's defaults.
    for (const QString& line : out.split(u'\n')) {
        const QString key = line.section(u'=', 0, 0), value = line.section(u'=', 1);
        if (key == "nb_read_frames")
            info.frames = value.toInt();
        else if (key == "width")
            info.width = value.toInt();
        else if (key == "height")
            info.height = value.toInt();
    }
    return info;
}

std::vector<Bytes> readAccessUnits(const QString& path)
{
    std::vector<Bytes> units;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        qWarning().noquote() << "cannot open" << path;
        return units;
    }
    AVPacket* packet = av_packet_alloc();
    // Each demuxed packet becomes one entry, taken as one access unit; the loop ends at end of
    // file or on a read error.
    while (av_read_frame(format, packet) >= 0) {
        units.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return units;
}

std::vector<Bytes> splitAnnexB(const Bytes& bytes)
{
    std::vector<Bytes> units;
    std::vector<std::pair<std::size_t, std::size_t>> codes;  // (start of code, start of unit)
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            // A zero just before 00 00 01 belongs to a four-byte code, so the previous unit ends
            // before it: 00 00 00 01 67 AA 00 00 01 68 BB gives codes (0,4) and (6,9) and units 67
            // AA and 68 BB; bytes before the first code are dropped.
            codes.emplace_back(i > 0 && bytes[i - 1] == 0 ? i - 1 : i, i + 3);
            // Skips the code's own bytes so they are not matched again.
            i += 2;
        }
    }
    for (std::size_t c = 0; c < codes.size(); ++c) {
        const std::size_t end = c + 1 < codes.size() ? codes[c + 1].first : bytes.size();
        units.emplace_back(bytes.begin() + codes[c].second, bytes.begin() + end);
    }
    return units;
}

bool isParameterSet(const Bytes& unit, bool h265)
{
    if (unit.empty())
        return false;
    if (h265) {
        const int type = (unit[0] >> 1) & 0x3F;
        // H.265 types 32 to 34 are VPS, SPS and PPS; H.264 types 7 and 8 are SPS and PPS.
        return type >= 32 && type <= 34;
    }
    const int type = unit[0] & 0x1F;
    return type == 7 || type == 8;
}

bool isKeyFrame(const Bytes& accessUnit, bool h265)
{
    for (const Bytes& unit : splitAnnexB(accessUnit)) {
        if (unit.empty())
            continue;
        // H.265 IRAP types 16 to 21 and H.264 IDR type 5 count as key pictures.
        if (h265 ? (((unit[0] >> 1) & 0x3F) >= 16 && ((unit[0] >> 1) & 0x3F) <= 21) : (unit[0] & 0x1F) == 5)
            return true;
    }
    return false;
}

Packetized packetize(const std::vector<Bytes>& accessUnits, bool h265, std::size_t mtu)
{
    Packetized out;
    std::uint16_t sequence = 4000;
    const std::size_t headerSize = h265 ? 2 : 1;
    for (std::size_t index = 0; index < accessUnits.size(); ++index) {
        // firstPacketOfUnit[i] is the index of access unit i's first packet.
        out.firstPacketOfUnit.push_back(out.packets.size());
        const std::uint32_t timestamp = timestampOf(index);
        const auto push = [&](Bytes payload) {
            RTPPacket p;
            p.payloadType = 96;
            p.sequence = sequence++;
            p.timestamp = timestamp;
            p.payload = std::move(payload);
            out.packets.push_back(std::move(p));
        };
        const std::vector<Bytes> units = splitAnnexB(accessUnits[index]);
        Bytes aggregate;  // aggregation packet under way
        std::size_t aggregated = 0;
        const auto flushAggregate = [&] {
            if (aggregated == 1)  // a lone unit goes as a single-unit packet
                push(Bytes(aggregate.begin() + headerSize + 2, aggregate.end()));
            else if (aggregated > 1)
                push(aggregate);
            aggregate.clear();
            aggregated = 0;
        };
        for (const Bytes& unit : units) {
            if (unit.size() < headerSize)
                continue;
            // The room check counts the unit, its 16-bit size and a header against the aggregate
            // so far.
            if (unit.size() + 2 + headerSize + aggregate.size() <= mtu) {
                if (aggregate.empty()) {
                    if (h265)
                        aggregate = {static_cast<std::uint8_t>((unit[0] & 0x81) | (48 << 1)), unit[1]};
                    else
                        aggregate = {static_cast<std::uint8_t>((unit[0] & 0xE0) | 24)};
                }
                // Each aggregated unit is preceded by its size as a big-endian 16-bit value.
                aggregate.push_back(static_cast<std::uint8_t>(unit.size() >> 8));
                aggregate.push_back(static_cast<std::uint8_t>(unit.size()));
                aggregate.insert(aggregate.end(), unit.begin(), unit.end());
                ++aggregated;
                continue;
            }
            // Flushing before a larger unit keeps units in stream order.
            flushAggregate();
            if (unit.size() <= mtu) {
                push(unit);
                continue;
            }
            // Fragments: the unit's header is rebuilt from the indicator and FU header.
            const std::uint8_t type = h265 ? (unit[0] >> 1) & 0x3F : unit[0] & 0x1F;
            std::size_t offset = headerSize;
            while (offset < unit.size()) {
                // Each fragment fills a packet: with mtu 500, an 800-byte H.264 unit gives 498 and
                // 301 bytes after its header byte, each behind a two-byte FU-A prefix; H.265 takes
                // mtu - 3 behind three bytes.
                const std::size_t take = std::min(mtu - headerSize - 1, unit.size() - offset);
                std::uint8_t fuHeader = type;
                // The start bit goes on the first fragment and the end bit on the last; a unit
                // larger than mtu always needs at least two.
                if (offset == headerSize)
                    fuHeader |= 0x80;
                if (offset + take == unit.size())
                    fuHeader |= 0x40;
                Bytes payload = h265 ? Bytes{static_cast<std::uint8_t>((unit[0] & 0x81) | (49 << 1)), unit[1], fuHeader}
                                     : Bytes{static_cast<std::uint8_t>((unit[0] & 0xE0) | 28), fuHeader};
                payload.insert(payload.end(), unit.begin() + offset, unit.begin() + offset + take);
                push(std::move(payload));
                offset += take;
            }
        }
        flushAggregate();
        // The marker goes on the access unit's last packet, if the unit produced any.
        if (out.packets.size() > out.firstPacketOfUnit.back())
            out.packets.back().marker = true;
    }
    return out;
}

}  // namespace cliptest
