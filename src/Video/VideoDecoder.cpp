/*
 * Turns NAL units of one stream into decoded pictures with libavcodec. Parameter sets arrive
 * through configure() or in-band and are held until tryOpen() has every set the codec needs; it
 * then opens the codec with them as Annex-B extradata. Once open, feed() passes units through the
 * assembler, and each completed access unit is copied into the reused packet, sent, and every
 * ready picture is drained to the callbacks. A rejected open is remembered, so a later key picture
 * that brings no fresh sets ends decoding for good.
 */
#include "Video/VideoDecoder.h"

#include "Log/LogCenter.h"
#include "Rtp/NALUnit.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <cstring>

namespace {

const QString kCategory = QStringLiteral("解码");

}  // namespace

VideoDecoder::VideoDecoder(Codec codec, int threadCount) : m_codec(codec), m_threadCount(threadCount) {}

VideoDecoder::~VideoDecoder()
{
    // The three are still null when the codec never opened.
    avcodec_free_context(&m_context);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
}

QString VideoDecoder::codecName() const
{
    return m_codec == Codec::h265 ? QStringLiteral("H.265") : QStringLiteral("H.264");
}

std::span<const std::uint8_t> VideoDecoder::stripStartCode(std::span<const std::uint8_t> bytes)
{
    // Example: 00 00 00 01 65 … yields the unit from 65; 00 00 01 65 … the same with three bytes
    // dropped.
    if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1)
        return bytes.subspan(4);
    if (bytes.size() >= 3 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1)
        return bytes.subspan(3);
    return bytes;
}

void VideoDecoder::configure(const std::vector<std::vector<std::uint8_t>>& parameterSets)
{
    auto& log = LogCenter::shared();
    const std::size_t count = parameterSets.size();
    if (count == 0) {
        log.warn(kCategory, QStringLiteral("SDP 未提供参数集（parameterSets 为空），等待流内 SPS/PPS/VPS"));
        return;
    }
    if (m_codec == Codec::h265) {
        // Too few sets stores none of them, not even those given: two sets for H.265 leave every
        // slot empty.
        if (count < 3) {
            log.warn(kCategory, QStringLiteral("H.265 的 SDP 只带 %1 个参数集（需 VPS+SPS+PPS），等待码流补齐").arg(count));
            return;
        }
        // Sets are taken by position, not checked by NAL type.
        m_vps = parameterSets[0];
        m_sps = parameterSets[1];
        m_pps = parameterSets[2];
    } else {
        if (count < 2) {
            log.warn(kCategory, QStringLiteral("H.264 的 SDP 只带 %1 个参数集（需 SPS+PPS），等待码流补齐").arg(count));
            return;
        }
        m_sps = parameterSets[0];
        m_pps = parameterSets[1];
    }
    tryOpen();
}

int VideoDecoder::nalType(std::span<const std::uint8_t> unit) const
{
    // Callers have already removed the start code and rejected an empty unit, so the first byte is
    // the header.
    return nalHeaderType(unit[0], m_codec == Codec::h265);
}

// Holds a copy of a parameter set; false for every other unit.
bool VideoDecoder::storeParameterSet(std::span<const std::uint8_t> unit)
{
    const int type = nalType(unit);
    std::optional<Bytes>* slot = nullptr;
    if (m_codec == Codec::h264)
        slot = type == 7 ? &m_sps : type == 8 ? &m_pps : nullptr;
    else
        slot = type == 32 ? &m_vps : type == 33 ? &m_sps : type == 34 ? &m_pps : nullptr;
    if (!slot)
        return false;
    // A newer set replaces the one held in its slot.
    slot->emplace(unit.begin(), unit.end());
    return true;
}

void VideoDecoder::feed(std::span<const std::uint8_t> unit, std::uint32_t timestamp, bool endsAccessUnit)
{
    unit = stripStartCode(unit);
    if (unit.empty() || m_failed)
        return;
    // While closed, a set is only stored and triggers another open; once open, sets go on to the
    // assembler with the pictures.
    if (storeParameterSet(unit) && !m_context) {
        tryOpen();
        return;
    }
    if (!m_context) {
        // A camera sends new sets before its key pictures: one that comes without them
        // meets the rejected sets again, and so will every picture after it.
        if (m_rejection && isKeyPictureType(nalType(unit), m_codec == Codec::h265)) {
            m_failed = true;
            if (onFailure)
                onFailure(*m_rejection);
            return;
        }
        // Warned once per decoder, however many units are dropped.
        if (!m_noSessionLogged) {
            m_noSessionLogged = true;
            LogCenter::shared().warn(kCategory, QStringLiteral("收到视频帧但解码会话未建立（等待参数集），先丢弃"));
        }
        return;
    }
    // In-band parameter sets travel with their picture, so the codec follows them.
    auto completed = m_assembler.add(unit, timestamp, endsAccessUnit);
    // Either may be empty; the previous unit is decoded before the current one.
    decodeAccessUnit(completed.previous);
    decodeAccessUnit(completed.current);
}

void VideoDecoder::flush()
{
    if (!m_context)
        return;
    // The null packet puts the codec into draining so it hands out every picture it holds; the
    // flush then resets it so later packets decode again.
    decodeAccessUnit(m_assembler.takePending());
    send(nullptr);
    avcodec_flush_buffers(m_context);
}

void VideoDecoder::tryOpen()
{
    // An empty set (an empty Base64 item in the SDP) counts as missing.
    const auto held = [](const std::optional<Bytes>& set) { return set && !set->empty(); };
    // m_vps is never filled for H.264, so only H.265 waits for it.
    if (m_context || m_failed || !held(m_sps) || !held(m_pps) || (m_codec == Codec::h265 && !held(m_vps)))
        return;

    const AVCodec* decoder = avcodec_find_decoder(m_codec == Codec::h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!decoder) {
        fail(QStringLiteral("%1 解码器不可用").arg(codecName()));
        return;
    }
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    // The packet and frame are kept across attempts, so a reopen after a rejection reuses them.
    m_packet = m_packet ? m_packet : av_packet_alloc();
    m_frame = m_frame ? m_frame : av_frame_alloc();
    if (!context || !m_packet || !m_frame) {
        avcodec_free_context(&context);
        fail(QStringLiteral("%1 解码器打开失败（内存不足）").arg(codecName()));
        return;
    }
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    m_pictures.attach(context);
    context->thread_type = FF_THREAD_SLICE;
    context->thread_count = m_threadCount;

    // The held sets in Annex-B form are the codec's extradata.
    Bytes extradata;
    for (const auto* set : {&m_vps, &m_sps, &m_pps}) {
        if (!held(*set))
            continue;
        extradata.insert(extradata.end(), std::begin(kAnnexBStartCode), std::end(kAnnexBStartCode));
        extradata.insert(extradata.end(), (*set)->begin(), (*set)->end());
    }
    // The padding is zeroed as libavcodec reads past the data; if allocation fails the codec opens
    // without extradata.
    context->extradata = static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata) {
        std::memcpy(context->extradata, extradata.data(), extradata.size());
        context->extradata_size = static_cast<int>(extradata.size());
    }

    // Sets the codec rejects fail the open here rather than every picture later.
    const int errorRecognition = context->err_recognition;
    context->err_recognition |= AV_EF_EXPLODE;
    const int status = avcodec_open2(context, decoder, nullptr);
    if (status < 0) {
        avcodec_free_context(&context);
        // The held sets stay: the next in-band set makes another attempt.
        m_rejection = QStringLiteral("%1 参数集创建失败（status=%2）").arg(codecName()).arg(status);
        reportFailure(*m_rejection);
        return;
    }
    // Restored after a successful open, so damaged pictures later are handled with the codec's
    // usual tolerance.
    context->err_recognition = errorRecognition;
    m_context = context;
}

void VideoDecoder::fail(const QString& message)
{
    m_failed = true;
    reportFailure(message);
}

void VideoDecoder::reportFailure(const QString& message)
{
    LogCenter::shared().error(kCategory, message);
    if (onFailure)
        onFailure(message);
}

void VideoDecoder::decodeAccessUnit(const std::optional<AccessUnit>& unit)
{
    if (!unit)
        return;
    // A failed allocation is counted as an out-of-memory error and the unit is dropped.
    if (av_new_packet(m_packet, static_cast<int>(unit->data.size())) < 0) {
        countError(AVERROR(ENOMEM), true);
        return;
    }
    std::memcpy(m_packet->data, unit->data.data(), unit->data.size());
    m_packet->pts = static_cast<std::int64_t>(unit->timestamp);
    send(m_packet);
    av_packet_unref(m_packet);
}

void VideoDecoder::send(const AVPacket* packet)
{
    int status = avcodec_send_packet(m_context, packet);
    // EAGAIN means the codec's output is full: drain it, then resend once.
    if (status == AVERROR(EAGAIN)) {
        receiveFrames();
        status = avcodec_send_packet(m_context, packet);
    }
    // AVERROR_EOF, returned while the codec is draining, is not counted.
    if (status < 0 && status != AVERROR_EOF)
        countError(status, true);
    receiveFrames();
}

void VideoDecoder::receiveFrames()
{
    for (;;) {
        const int status = avcodec_receive_frame(m_context, m_frame);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return;
        if (status < 0) {
            // Receive errors are counted but never logged.
            countError(status, false);
            return;
        }
        ++m_decodeCount;
        // m_width starts at 0, so the first picture always reports its size; 1920×1080 then
        // 1280×720 reports twice.
        if (m_frame->width != m_width || m_frame->height != m_height) {
            m_width = m_frame->width;
            m_height = m_frame->height;
            LogCenter::shared().info(kCategory, QStringLiteral("%1 解码会话建立：%2×%3").arg(codecName()).arg(m_width).arg(m_height));
            if (onResolutionChange)
                onResolutionChange(m_width, m_height);
        }
        if (onFrame)
            onFrame(VideoFrame::referencing(m_frame));
        // Releases this decoder's hold so m_frame can take the next picture.
        av_frame_unref(m_frame);
    }
}

void VideoDecoder::countError(int status, bool logIt)
{
    ++m_errorCount;
    // Only the first five errors are logged; the sixth is counted silently.
    if (logIt && m_errorCount <= 5)
        LogCenter::shared().error(kCategory, QStringLiteral("解码失败 status=%1（第 %2 次）").arg(status).arg(m_errorCount));
}
