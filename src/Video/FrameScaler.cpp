#include "Video/FrameScaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

FrameScaler::~FrameScaler()
{
    sws_freeContext(m_context);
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
    QImage image(size, QImage::Format_RGB32);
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

bool FrameScaler::convertTo(const AVFrame* frame, QRect source, std::uint8_t* pixels, int bytesPerLine, QSize size)
{
    if (!frame || !pixels || size.isEmpty())
        return false;
    source &= QRect(0, 0, frame->width, frame->height);
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (source.isEmpty() || !desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL)))
        return false;

    // Crop by moving each plane's start; chroma planes move by the subsampled amount.
    const int x = source.x() & ~((1 << desc->log2_chroma_w) - 1);
    const int y = source.y() & ~((1 << desc->log2_chroma_h) - 1);
    const std::uint8_t* planes[4] = {};
    int strides[4] = {};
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
        planes[plane] = frame->data[plane] + std::ptrdiff_t(py) * frame->linesize[plane] + std::ptrdiff_t(px) * step;
        strides[plane] = frame->linesize[plane];
    }

    const Shape shape{source.width(),
                      source.height(),
                      format,
                      size.width(),
                      size.height(),
                      filterFor(source.size(), size),
                      frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                          format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P,
                      frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT};
    if (!m_context || !(shape == m_shape)) {
        sws_freeContext(m_context);
        m_context = sws_getContext(shape.sourceWidth, shape.sourceHeight, format, shape.width, shape.height,
                                   AV_PIX_FMT_RGB32,
                                   shape.filter == Filter::fastBilinear ? SWS_FAST_BILINEAR : SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
        m_shape = shape;
        if (!m_context)
            return false;
        sws_setColorspaceDetails(m_context, sws_getCoefficients(shape.matrix), shape.fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }

    std::uint8_t* out[4] = {pixels, nullptr, nullptr, nullptr};
    const int outStrides[4] = {bytesPerLine, 0, 0, 0};
    return sws_scale(m_context, planes, strides, 0, source.height(), out, outStrides) > 0;
}
