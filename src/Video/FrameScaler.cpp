#include "Video/FrameScaler.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

bool isFullRange(const AVFrame* frame)
{
    const auto format = static_cast<AVPixelFormat>(frame->format);
    return frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P;
}

}  // namespace

FrameScaler::~FrameScaler()
{
    sws_freeContext(m_scaling.context);
    sws_freeContext(m_toRgb.context);
}

FrameScaler::Filter FrameScaler::filterFor(QSize source, QSize target)
{
    const bool shrinksByHalf = target.width() * 2 <= source.width() || target.height() * 2 <= source.height();
    return shrinksByHalf ? Filter::fastBilinear : Filter::bilinear;
}

QImage FrameScaler::convert(const AVFrame* frame, QRect source, QSize size)
{
    if (size.isEmpty())
        return {};
    QImage image = makeImage(size);
    if (image.isNull() || !convertInto(frame, source, image))
        return {};
    return image;
}

bool FrameScaler::convertInto(const AVFrame* frame, QRect source, QImage& image)
{
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        return false;
    return convertTo(frame, source, image.bits(), int(image.bytesPerLine()), image.size());
}

QImage FrameScaler::makeImage(QSize size)
{
    if (size.isEmpty())
        return {};
    // A whole number of 64-byte lines, as aligned_alloc wants.
    const std::size_t bytesPerLine = std::size_t(paddedWidth(size.width())) * 4;
    void* pixels = std::aligned_alloc(64, bytesPerLine * std::size_t(size.height()));
    if (!pixels)
        return {};
    return QImage(static_cast<uchar*>(pixels), size.width(), size.height(), qsizetype(bytesPerLine),
                  QImage::Format_RGB32, [](void* buffer) { std::free(buffer); }, pixels);
}

bool FrameScaler::convertTo(const AVFrame* frame, QRect source, std::uint8_t* pixels, int bytesPerLine, QSize size)
{
    if (!frame || !pixels || size.isEmpty())
        return false;
    if (bytesPerLine < paddedWidth(size.width()) * 4) {
        if (m_padded.size() != size)
            m_padded = makeImage(size);
        if (m_padded.isNull() ||
            !convertTo(frame, source, m_padded.bits(), int(m_padded.bytesPerLine()), size))
            return false;
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(pixels + std::ptrdiff_t(y) * bytesPerLine, m_padded.constScanLine(y), std::size_t(size.width()) * 4);
        return true;
    }
    std::uint8_t* const rgb[4] = {pixels, nullptr, nullptr, nullptr};
    const int rgbStrides[4] = {bytesPerLine, 0, 0, 0};
    if (!scalesInYuv(frame, source, size))
        return run(m_toRgb, frame, source, AV_PIX_FMT_RGB32, rgb, rgbStrides, size);
    return scaleInYuv(frame, source, size, m_scaled) &&
           run(m_toRgb, m_scaled.avFrame(), QRect(QPoint(0, 0), size), AV_PIX_FMT_RGB32, rgb, rgbStrides, size);
}

bool FrameScaler::scalesInYuv(const AVFrame* frame, QRect source, QSize size)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    const bool yuv = desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    return yuv && (source & QRect(0, 0, frame->width, frame->height)).size() != size;
}

bool FrameScaler::scaleInYuv(const AVFrame* frame, QRect source, QSize size, VideoFrame& scaled)
{
    if (!frame || size.isEmpty() || !scalesInYuv(frame, source, size))
        return false;
    constexpr AVPixelFormat kScaled = AV_PIX_FMT_YUV422P;
    const AVFrame* kept = scaled.writable();
    if (!kept || kept->width != size.width() || kept->height != size.height() || kept->format != kScaled)
        scaled = VideoFrame::allocate(kScaled, size.width(), size.height());
    AVFrame* into = scaled.writable();
    if (!into || !run(m_scaling, frame, source, kScaled, into->data, into->linesize, size))
        return false;
    into->color_range = isFullRange(frame) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    into->colorspace = frame->colorspace;
    return true;
}

bool FrameScaler::run(Pass& pass, const AVFrame* frame, QRect source, int format, std::uint8_t* const planes[4],
                      const int strides[4], QSize size)
{
    if (!frame || size.isEmpty())
        return false;
    source &= QRect(0, 0, frame->width, frame->height);
    const auto sourceFormat = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(sourceFormat);
    if (source.isEmpty() || !desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL)))
        return false;

    // Crop by moving each plane's start; chroma planes move by the subsampled amount.
    const int x = source.x() & ~((1 << desc->log2_chroma_w) - 1);
    const int y = source.y() & ~((1 << desc->log2_chroma_h) - 1);
    const std::uint8_t* from[4] = {};
    int fromStrides[4] = {};
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        int step = 1;
        bool chroma = false;
        for (int c = 0; c < desc->nb_components; ++c) {
            if (desc->comp[c].plane != plane)
                continue;
            step = std::max(step, desc->comp[c].step);
            chroma = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && (c == 1 || c == 2);
        }
        const int px = chroma ? x >> desc->log2_chroma_w : x;
        const int py = chroma ? y >> desc->log2_chroma_h : y;
        from[plane] = frame->data[plane] + std::ptrdiff_t(py) * frame->linesize[plane] + std::ptrdiff_t(px) * step;
        fromStrides[plane] = frame->linesize[plane];
    }

    const Shape shape{source.width(),
                      source.height(),
                      sourceFormat,
                      format,
                      size.width(),
                      size.height(),
                      filterFor(source.size(), size),
                      isFullRange(frame),
                      frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT};
    if (!pass.context || !(shape == pass.shape)) {
        sws_freeContext(pass.context);
        pass.context = sws_getContext(shape.sourceWidth, shape.sourceHeight, sourceFormat, shape.width, shape.height,
                                      static_cast<AVPixelFormat>(format),
                                      shape.filter == Filter::fastBilinear ? SWS_FAST_BILINEAR : SWS_BILINEAR, nullptr,
                                      nullptr, nullptr);
        pass.shape = shape;
        if (!pass.context)
            return false;
        // RGB is full range; YUV keeps the picture's range, so a later RGB pass reads it as such.
        const bool rgb = format == AV_PIX_FMT_RGB32;
        sws_setColorspaceDetails(pass.context, sws_getCoefficients(shape.matrix), shape.fullRange,
                                 sws_getCoefficients(rgb ? SWS_CS_DEFAULT : shape.matrix), rgb || shape.fullRange, 0,
                                 1 << 16, 1 << 16);
    }

    return sws_scale(pass.context, from, fromStrides, 0, source.height(), planes, strides) > 0;
}
