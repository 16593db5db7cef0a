#pragma once

#include "Video/VideoFrame.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

// Converts a region of a decoded picture to RGB at the size it is shown at. A picture
// that needs scaling is scaled first still in YUV, chroma at half width as the RGB
// conversion takes it, then turned into RGB at 1:1: the two libswscale passes cost
// less than scaling into RGB in one (whose scaled RGB output has no SIMD road), with
// the same result. Keeps its conversion contexts between calls of the same shape.
class FrameScaler {
public:
    enum class Filter { bilinear, fastBilinear };

    FrameScaler() = default;
    ~FrameScaler();
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;

    // Bilinear near 1:1 and when enlarging; the fast two-tap filter once the picture
    // shrinks to half its size or less either way, where it costs about a third and
    // the tile is too small to show the difference.
    static Filter filterFor(QSize source, QSize target);

    // libswscale's RGB conversion writes whole runs of 16 pixels: it fills a row up to the
    // next multiple of 16 pixels where the stride leaves room, and leaves the last pixels
    // unwritten where it does not (overrunning the buffer with the last row when the
    // width is an odd multiple of 8). Rows with room up to this width take it as is.
    static int paddedWidth(int width) { return (width + 15) & ~15; }
    // An RGB32 image of `size` whose rows have that room (a null image when out of memory).
    static QImage makeImage(QSize size);

    // `source` lies within the picture; its origin is moved down onto the chroma grid.
    // A null image when the picture's format cannot be converted.
    QImage convert(const AVFrame* frame, QRect source, QSize size);
    // The same into `image` (RGB32, already of the target size), reusing its pixels.
    bool convertInto(const AVFrame* frame, QRect source, QImage& image);
    // The first pass alone: the region scaled to `size`, still in YUV (the picture's
    // range and matrix kept), into `scaled`, whose buffers are reused while no other copy
    // holds them. False when the picture needs no scaling or cannot be converted.
    bool scaleInYuv(const AVFrame* frame, QRect source, QSize size, VideoFrame& scaled);
    // The same into 32-bit pixels (B, G, R, 255 in memory) of `size` at `pixels`, each
    // row `room` pixels long at most (bytesPerLine / 4 unless told: a window's rows hold
    // other widgets' pixels right of the picture). With room up to paddedWidth() a row is
    // converted in one run; with less, the whole runs of 16 go straight into the rows and
    // only the last few columns through a small buffer of their own. Every size but a
    // single row takes libswscale's SIMD road and gives the pixels the aligned one does.
    bool convertTo(const AVFrame* frame, QRect source, std::uint8_t* pixels, int bytesPerLine, QSize size,
                   int room = -1);

private:
    struct Shape {
        int sourceWidth = 0;
        int sourceHeight = 0;
        int sourceFormat = -1;
        int format = -1;
        int width = 0;
        int height = 0;
        Filter filter = Filter::bilinear;
        bool fullRange = false;
        int matrix = 0;
        bool operator==(const Shape&) const = default;
    };

    // One libswscale pass and the shape its context was made for.
    struct Pass {
        SwsContext* context = nullptr;
        Shape shape;
    };
    // A region's plane starts in a picture.
    struct Planes {
        const std::uint8_t* data[4] = {};
        int strides[4] = {};
    };
    // The planes of `frame` from `origin` (luma pixels; chroma rows and columns rounded
    // down); `rowsBack` moves the planes that are not subsampled vertically up that many
    // rows. Empty when the format cannot be converted.
    static Planes planesAt(const AVFrame* frame, QPoint origin, int rowsBack = 0);
    // Runs `pass` over `from` (`sourceSize` of `frame`'s format, range and matrix) into
    // `format` planes of `size`.
    static bool run(Pass& pass, const AVFrame* frame, const Planes& from, QSize sourceSize, int format,
                    std::uint8_t* const planes[4], const int strides[4], QSize size);
    // The same into one plane of RGB rows.
    static bool runIntoRgbRows(Pass& pass, const AVFrame* frame, const Planes& from, QSize sourceSize,
                               std::uint8_t* pixels, int bytesPerLine, QSize size);
    // m_edge, grown to hold `rows` rows of `bytesPerLine`.
    std::uint8_t* edgeRows(int bytesPerLine, int rows);
    // Runs `pass` into RGB rows of `room` pixels: straight when they have the room for the
    // conversion's runs, else through m_edge.
    bool runToRgb(Pass& pass, const AVFrame* frame, const Planes& from, QSize sourceSize, std::uint8_t* pixels,
                  int bytesPerLine, int room, QSize size);
    // `region` of a YUV or RGB picture into RGB at 1:1, in pieces that each take
    // libswscale's SIMD road (an even number of rows, whole runs of 16 where the rows
    // have no room for more).
    bool toRgbAsIs(const AVFrame* frame, QRect region, std::uint8_t* pixels, int bytesPerLine, int room);
    // Whether the region goes through the YUV scaling pass to reach `size`.
    static bool scalesInYuv(const AVFrame* frame, QRect source, QSize size);

    Pass m_scaling;  // into YUV at the shown size
    Pass m_toRgb;
    Pass m_lastColumns;  // the columns right of the last whole run, when the rows lack room
    Pass m_lastRow;      // the last row of an odd number
    VideoFrame m_scaled;  // the scaling pass's picture, reused
    std::vector<std::uint8_t> m_edge;  // RGB rows with room for the pieces that lack it
};
