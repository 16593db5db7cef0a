/*
 * Turns a region of a decoded picture into RGB32 through up to four cached libswscale passes.
 * convertTo picks the route. A YUV region at another size is scaled by scaleInYuv into the reused
 * 4:2:2 frame m_scaled, then goes through toRgbAsIs at 1:1. A region already at its shown size
 * goes to toRgbAsIs directly, and an RGB region at another size goes through runToRgb. toRgbAsIs
 * splits the work into pieces libswscale converts on its SIMD road, staging rows that lack room in
 * m_edge. run rebuilds a pass's context only when its Shape changes.
 */
#include "Video/FrameScaler.h"

#include <algorithm>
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
    // The J formats imply full range even when the frame's range field does not say so.
    return frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P;
}

// `point` moved down onto the chroma grid of `desc`'s format.
QPoint onChromaGrid(const AVPixFmtDescriptor* desc, QPoint point)
{
    // Clears the subsampled low bits; in 4:2:0, (5, 7) becomes (4, 6).
    return {point.x() & ~((1 << desc->log2_chroma_w) - 1), point.y() & ~((1 << desc->log2_chroma_h) - 1)};
}

}  // namespace

FrameScaler::~FrameScaler()
{
    sws_freeContext(m_scaling.context);
    sws_freeContext(m_toRgb.context);
    sws_freeContext(m_lastColumns.context);
    sws_freeContext(m_lastRow.context);
}

FrameScaler::Filter FrameScaler::filterFor(QSize source, QSize target)
{
    // Shrinking either side to half is enough: 1920×1080 to 960×540 uses the fast filter, while
    // 1920×1080 to 1280×720 uses bilinear.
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
    // Only 32-bit rows match what the RGB passes write.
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
    // The QImage frees the pixels with its last copy.
    return QImage(static_cast<uchar*>(pixels), size.width(), size.height(), qsizetype(bytesPerLine),
                  QImage::Format_RGB32, [](void* buffer) { std::free(buffer); }, pixels);
}

bool FrameScaler::convertTo(const AVFrame* frame, QRect source, std::uint8_t* pixels, int bytesPerLine, QSize size,
                            int room)
{
    if (room < 0)
        room = bytesPerLine / 4;
    if (!frame || !pixels || size.isEmpty() || room < size.width())
        return false;
    // The YUV frame is already cropped and scaled, so the second pass reads it whole from its
    // origin.
    if (scalesInYuv(frame, source, size))
        return scaleInYuv(frame, source, size, m_scaled) &&
               toRgbAsIs(m_scaled.avFrame(), QRect(QPoint(0, 0), size), pixels, bytesPerLine, room);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    // Clipped first, then snapped down; the size is kept, so the snapped region stays inside the
    // picture.
    source &= QRect(0, 0, frame->width, frame->height);
    if (!desc || source.isEmpty())
        return false;
    source.moveTopLeft(onChromaGrid(desc, source.topLeft()));
    // A YUV region gets here only at its shown size, because scalesInYuv has taken all the others.
    if (source.size() == size)
        return toRgbAsIs(frame, source, pixels, bytesPerLine, room);
    // An RGB picture shown at another size, scaled straight in RGB.
    return runToRgb(m_toRgb, frame, planesAt(frame, source.topLeft()), source.size(), pixels, bytesPerLine, room, size);
}

bool FrameScaler::toRgbAsIs(const AVFrame* frame, QRect region, std::uint8_t* pixels, int bytesPerLine, int room)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!desc)
        return false;
    const int width = region.width();
    const int height = region.height();
    // libswscale's SIMD road into RGB takes an even number of rows only: with an odd
    // one the whole picture would go through its generic scaler, many times the cost.
    const int rows = height & ~1;
    if (rows > 0) {
        // Without room for the last run, the whole runs go straight into the rows and the
        // columns after them are converted apart, from a start on the chroma grid.
        const int straight = room >= paddedWidth(width) ? width : width & ~15;
        if (straight > 0 && !runToRgb(m_toRgb, frame, planesAt(frame, region.topLeft()), {straight, rows}, pixels,
                                      bytesPerLine, room, {straight, rows}))
            return false;
        if (straight < width) {
            const int step = 1 << desc->log2_chroma_w;
            // The strip is the last 16 columns, started on the chroma grid; for a width of 1000 it
            // covers 984 to 999. It overlaps the straight part with the same pixels, and it fits
            // its remaining room of 16 exactly. It has its own pass, so m_toRgb keeps its context.
            const int from = std::max(0, width - 16) / step * step;
            const QSize strip(width - from, rows);
            if (!runToRgb(m_lastColumns, frame, planesAt(frame, region.topLeft() + QPoint(from, 0)), strip,
                          pixels + std::ptrdiff_t(from) * 4, bytesPerLine, room - from, strip))
                return false;
        }
    }
    if (height % 2 == 0)
        return true;
    // The last row of an odd number, as the second of two rows whose first is the row
    // above it (its own chroma row kept for both), through rows of room; the first is
    // dropped. A picture one row high is that row alone.
    const int pair = height > 1 ? 2 : 1;
    // Rows padded to whole runs of 16, so the pair's conversion never writes past m_edge.
    const int edgeBytesPerLine = paddedWidth(width) * 4;
    std::uint8_t* const edge = edgeRows(edgeBytesPerLine, pair);
    if (!runIntoRgbRows(m_lastRow, frame, planesAt(frame, region.topLeft() + QPoint(0, height - 1), pair - 1),
                        {width, pair}, edge, edgeBytesPerLine, {width, pair}))
        return false;
    // Only the second row of the pair is copied, and only the picture's width of it.
    std::memcpy(pixels + std::ptrdiff_t(height - 1) * bytesPerLine, edge + std::ptrdiff_t(pair - 1) * edgeBytesPerLine,
                std::size_t(width) * 4);
    return true;
}

bool FrameScaler::runIntoRgbRows(Pass& pass, const AVFrame* frame, const Planes& from, QSize sourceSize,
                                 std::uint8_t* pixels, int bytesPerLine, QSize size)
{
    // RGB32 is a single packed plane, so the other pointers and strides are unused.
    std::uint8_t* const rgb[4] = {pixels, nullptr, nullptr, nullptr};
    const int rgbStrides[4] = {bytesPerLine, 0, 0, 0};
    return run(pass, frame, from, sourceSize, AV_PIX_FMT_RGB32, rgb, rgbStrides, size);
}

std::uint8_t* FrameScaler::edgeRows(int bytesPerLine, int rows)
{
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(rows);
    // Grows only, so repeated calls reuse the same memory.
    if (m_edge.size() < bytes)
        m_edge.resize(bytes);
    return m_edge.data();
}

bool FrameScaler::runToRgb(Pass& pass, const AVFrame* frame, const Planes& from, QSize sourceSize,
                           std::uint8_t* pixels, int bytesPerLine, int room, QSize size)
{
    // Rows with room for whole runs take the output directly.
    if (room >= paddedWidth(size.width()))
        return runIntoRgbRows(pass, frame, from, sourceSize, pixels, bytesPerLine, size);
    const int edgeBytesPerLine = paddedWidth(size.width()) * 4;
    std::uint8_t* const edge = edgeRows(edgeBytesPerLine, size.height());
    if (!runIntoRgbRows(pass, frame, from, sourceSize, edge, edgeBytesPerLine, size))
        return false;
    // Only the picture's width is copied, so whatever lies right of the picture in each row stays
    // untouched.
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(pixels + std::ptrdiff_t(y) * bytesPerLine, edge + std::ptrdiff_t(y) * edgeBytesPerLine,
                    std::size_t(size.width()) * 4);
    return true;
}

bool FrameScaler::scalesInYuv(const AVFrame* frame, QRect source, QSize size)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    // Any format without the RGB flag counts as YUV here, gray included.
    const bool yuv = desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    return yuv && (source & QRect(0, 0, frame->width, frame->height)).size() != size;
}

bool FrameScaler::scaleInYuv(const AVFrame* frame, QRect source, QSize size, VideoFrame& scaled)
{
    if (!frame || size.isEmpty() || !scalesInYuv(frame, source, size))
        return false;
    // 4:2:2 keeps full-height chroma at half width, the layout the RGB pass takes.
    constexpr AVPixelFormat kScaled = AV_PIX_FMT_YUV422P;
    const AVFrame* kept = scaled.writable();
    // A new frame is allocated only when the kept one is missing, of another size or format, or
    // not writable because another copy holds it.
    if (!kept || kept->width != size.width() || kept->height != size.height() || kept->format != kScaled)
        scaled = VideoFrame::allocate(kScaled, size.width(), size.height());
    AVFrame* into = scaled.writable();
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    source &= QRect(0, 0, frame->width, frame->height);
    // Only the plane starts snap to the chroma grid; the clipped size is scaled as it is.
    if (!into || !run(m_scaling, frame, planesAt(frame, onChromaGrid(desc, source.topLeft())), source.size(), kScaled,
                      into->data, into->linesize, size))
        return false;
    // The RGB pass reads range and matrix from this frame, so they are copied from the source.
    into->color_range = isFullRange(frame) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    into->colorspace = frame->colorspace;
    return true;
}

FrameScaler::Planes FrameScaler::planesAt(const AVFrame* frame, QPoint origin, int rowsBack)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    // Empty planes make run fail, since it needs data[0].
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL)))
        return {};
    // Each plane's start moved to the origin; chroma planes by the subsampled amount.
    Planes planes;
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        int step = 1;
        bool chroma = false;
        // A plane counts as chroma when its component is Cb or Cr of a non-RGB format; step is the
        // bytes per pixel, for example 2 for NV12's interleaved plane.
        for (int c = 0; c < desc->nb_components; ++c) {
            if (desc->comp[c].plane != plane)
                continue;
            step = std::max(step, desc->comp[c].step);
            chroma = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && (c == 1 || c == 2);
        }
        // In NV12 at (100, 50), plane 0 starts at row 50 and byte 100, and plane 1 at row 25,
        // column 50 × 2 = byte 100.
        const int px = chroma ? origin.x() >> desc->log2_chroma_w : origin.x();
        const bool subsampled = chroma && desc->log2_chroma_h > 0;
        // rowsBack moves only planes with full vertical resolution, leaving subsampled chroma on
        // its own row.
        const int py = subsampled ? origin.y() >> desc->log2_chroma_h : origin.y() - rowsBack;
        planes.data[plane] = frame->data[plane] + std::ptrdiff_t(py) * frame->linesize[plane] + std::ptrdiff_t(px) * step;
        planes.strides[plane] = frame->linesize[plane];
    }
    return planes;
}

bool FrameScaler::run(Pass& pass, const AVFrame* frame, const Planes& from, QSize sourceSize, int format,
                      std::uint8_t* const planes[4], const int strides[4], QSize size)
{
    if (!frame || !from.data[0] || sourceSize.isEmpty() || size.isEmpty())
        return false;
    const auto sourceFormat = static_cast<AVPixelFormat>(frame->format);
    // Everything the context depends on, so equal shapes can share it.
    const Shape shape{sourceSize.width(),
                      sourceSize.height(),
                      sourceFormat,
                      format,
                      size.width(),
                      size.height(),
                      filterFor(sourceSize, size),
                      isFullRange(frame),
                      frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT};
    // If creation fails, the null context makes the next call try again.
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
        // Brightness 0 and contrast and saturation of 1<<16, which is 1.0 in 16.16 fixed point,
        // leave the picture unchanged apart from range and matrix.
        sws_setColorspaceDetails(pass.context, sws_getCoefficients(shape.matrix), shape.fullRange,
                                 sws_getCoefficients(rgb ? SWS_CS_DEFAULT : shape.matrix), rgb || shape.fullRange, 0,
                                 1 << 16, 1 << 16);
    }

    // sws_scale returns the rows it wrote, here the whole source height as one slice starting at
    // row 0.
    return sws_scale(pass.context, from.data, from.strides, 0, sourceSize.height(), planes, strides) > 0;
}
