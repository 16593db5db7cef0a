#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

struct AVFrame;
struct SwsContext;

// Converts a region of a decoded picture to RGB in one libswscale pass, straight to
// the size it is shown at. Keeps its conversion context between calls of the same shape.
class FrameScaler {
public:
    FrameScaler() = default;
    ~FrameScaler();
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;

    // `source` lies within the picture; its origin is moved down onto the chroma grid.
    // A null image when the picture's format cannot be converted.
    QImage convert(const AVFrame* frame, QRect source, QSize size);

private:
    SwsContext* m_context = nullptr;
};
