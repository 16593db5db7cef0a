#include "Video/FrameScaler.h"
#include "Video/FrameSlot.h"
#include "Video/VideoDisplayView.h"
#include "Video/VideoPlacement.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

struct Yuv {
    std::uint8_t y, u, v;
};
// BT.601 limited range.
constexpr Yuv kRed{81, 90, 240}, kGreen{145, 54, 34}, kBlue{41, 240, 110}, kWhite{235, 128, 128};
const QColor kRedRgb(255, 0, 0), kGreenRgb(0, 255, 0), kBlueRgb(0, 0, 255), kWhiteRgb(255, 255, 255),
    kBlackRgb(0, 0, 0);

// A yuv420p picture (320×180 unless told) in four quadrants: red, green / blue, white.
VideoFrame quadrantFrame(Yuv topLeft = kRed, Yuv topRight = kGreen, Yuv bottomLeft = kBlue, Yuv bottomRight = kWhite,
                         QSize size = {320, 180})
{
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    av_frame_get_buffer(frame, 0);
    for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) {
            const bool top = y < frame->height / 2;
            const bool left = x < frame->width / 2;
            const Yuv& c = top ? (left ? topLeft : topRight) : (left ? bottomLeft : bottomRight);
            frame->data[0][y * frame->linesize[0] + x] = c.y;
            frame->data[1][(y / 2) * frame->linesize[1] + x / 2] = c.u;
            frame->data[2][(y / 2) * frame->linesize[2] + x / 2] = c.v;
        }
    }
    VideoFrame out = VideoFrame::referencing(frame);
    av_frame_free(&frame);
    return out;
}

// A limited-range picture whose every pixel differs from its neighbours in luma and
// every chroma sample from the next, so a column or row shifted, repeated or blended
// shows.
VideoFrame detailedFrame(AVPixelFormat format, QSize size)
{
    VideoFrame out = VideoFrame::allocate(format, size.width(), size.height());
    AVFrame* frame = out.writable();
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane ? AV_CEIL_RSHIFT(size.width(), desc->log2_chroma_w) : size.width();
        const int height = plane ? AV_CEIL_RSHIFT(size.height(), desc->log2_chroma_h) : size.height();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] =
                    std::uint8_t(16 + (x * (37 - 8 * plane) + y * (11 + 12 * plane)) % 220);
    }
    return out;
}

// libswscale's own conversion of a yuv422p picture into RGB in one pass at an aligned
// size (whole runs of 16 columns, an even number of rows), the road an aligned picture
// takes: the picture copied into the top-left of one that size, converted, cut back.
QImage alignedReference(const AVFrame* picture)
{
    const QSize aligned(FrameScaler::paddedWidth(picture->width), (picture->height + 1) & ~1);
    VideoFrame copy = VideoFrame::allocate(AV_PIX_FMT_YUV422P, aligned.width(), aligned.height());
    AVFrame* into = copy.writable();
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane ? (aligned.width() + 1) / 2 : aligned.width();
        const int shown = plane ? (picture->width + 1) / 2 : picture->width;
        for (int y = 0; y < aligned.height(); ++y)
            for (int x = 0; x < width; ++x)
                into->data[plane][y * into->linesize[plane] + x] =
                    picture->data[plane][std::min(y, picture->height - 1) * picture->linesize[plane] + std::min(x, shown - 1)];
    }
    QImage rgb(aligned, QImage::Format_RGB32);
    SwsContext* context = sws_getContext(aligned.width(), aligned.height(), AV_PIX_FMT_YUV422P, aligned.width(),
                                         aligned.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    sws_setColorspaceDetails(context, sws_getCoefficients(SWS_CS_DEFAULT), 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
    std::uint8_t* const planes[4] = {rgb.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(rgb.bytesPerLine()), 0, 0, 0};
    sws_scale(context, into->data, into->linesize, 0, aligned.height(), planes, strides);
    sws_freeContext(context);
    return rgb.copy(0, 0, picture->width, picture->height);
}

// Where `image` (its top-left at `at`) differs from `reference`: the count in its last
// column, in its last row and in all, and the first pixel that does.
std::string differences(const QImage& image, QPoint at, const QImage& reference)
{
    int lastColumn = 0, lastRow = 0, all = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            if ((image.pixel(at + QPoint(x, y)) & 0xffffff) == (reference.pixel(x, y) & 0xffffff))
                continue;
            lastColumn += x == reference.width() - 1;
            lastRow += y == reference.height() - 1;
            if (all++ == 0)
                first = {x, y};
        }
    }
    if (all == 0)
        return {};
    return "last column " + std::to_string(lastColumn) + ", last row " + std::to_string(lastRow) + ", all " +
           std::to_string(all) + " pixels differ, first at " + std::to_string(first.x()) + "," +
           std::to_string(first.y()) + ": " + QColor(image.pixel(at + first)).name().toStdString() + " against " +
           QColor(reference.pixel(first)).name().toStdString();
}

bool near(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) <= 40 && std::abs(actual.green() - expected.green()) <= 40 &&
           std::abs(actual.blue() - expected.blue()) <= 40;
}

struct Probe {
    QPoint at;
    QColor colour;
};

struct LayoutCase {
    const char* name;
    QSize widget;
    bool fill;
    std::vector<Probe> probes;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayLayout : public testing::TestWithParam<LayoutCase> {};

// The grab shows the quadrants where fit or fill puts them; fit leaves black bars,
// fill crops the overhang and leaves none. Switching the mode needs no new picture.
TEST_P(DisplayLayout, GrabShowsThePatternInPlace)
{
    const LayoutCase& c = GetParam();
    FrameSlot slot;
    VideoDisplayView view(&slot, !c.fill);
    view.resize(c.widget);
    slot.enqueue(quadrantFrame());
    (void)view.grab();
    view.setFill(c.fill);  // live switch

    const QImage image = view.grab().toImage();
    ASSERT_EQ(image.size(), c.widget);
    for (const Probe& probe : c.probes)
        EXPECT_TRUE(near(image.pixelColor(probe.at), probe.colour))
            << "at " << probe.at.x() << "," << probe.at.y() << " got " << image.pixelColor(probe.at).name().toStdString()
            << " want " << probe.colour.name().toStdString();
}

// Shown, a picture is converted by the producer for the view's surface; after a fill
// switch the picture already there is converted at paint time. Both land alike.
TEST_P(DisplayLayout, ShownViewPaintsThePatternInPlace)
{
    const LayoutCase& c = GetParam();
    FrameSlot slot;
    VideoDisplayView view(&slot, !c.fill);
    view.resize(c.widget);
    view.show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return view.isVisible(); }));
    const auto painted = [&](const std::function<void()>& change) {
        const std::uint64_t before = view.convertedFrames();
        change();
        const bool done = vtltest::waitUntil([&] { return view.convertedFrames() > before; });
        QCoreApplication::processEvents();
        return done;
    };
    const VideoFrame large = quadrantFrame(kRed, kGreen, kBlue, kWhite, {1280, 720});
    // Only the bars are filled: every pixel around the picture is black, up to its edge,
    // also where the window showed the picture all over before (the fill switch).
    const QRect picture = VideoPlacement::compute({1280, 720}, c.widget, 1.0, c.fill).target;
    const auto expectPattern = [&](const char* road) {
        const QImage shot = view.screen()->grabWindow(view.winId()).toImage();
        ASSERT_EQ(shot.size(), c.widget) << road;
        for (const Probe& probe : c.probes)
            EXPECT_TRUE(near(shot.pixelColor(probe.at), probe.colour))
                << road << " at " << probe.at.x() << "," << probe.at.y() << " got "
                << shot.pixelColor(probe.at).name().toStdString();
        int litAround = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                litAround += !picture.contains(x, y) && shot.pixelColor(x, y) != kBlackRgb;
        EXPECT_EQ(litAround, 0) << road << ": pixels around the picture that are not black";
    };

    ASSERT_TRUE(painted([&] { slot.enqueue(large); }));
    ASSERT_TRUE(painted([&] { view.setFill(c.fill); }));  // the picture came for the other fill
    expectPattern("converted at paint time");
    ASSERT_TRUE(painted([&] { slot.enqueue(large); }));
    expectPattern("converted by the producer");
}

const LayoutCase kLayouts[] = {
    {"square fit: bars above and below", {400, 400}, false,
     {{{100, 130}, kRedRgb}, {{300, 130}, kGreenRgb}, {{100, 270}, kBlueRgb}, {{300, 270}, kWhiteRgb},
      {{200, 20}, kBlackRgb}, {{200, 380}, kBlackRgb}}},
    {"square fill: sides cropped, no bars", {400, 400}, true,
     {{{5, 5}, kRedRgb}, {{100, 100}, kRedRgb}, {{300, 100}, kGreenRgb}, {{100, 300}, kBlueRgb},
      {{300, 300}, kWhiteRgb}, {{395, 395}, kWhiteRgb}}},
    {"wide fit: bars left and right", {800, 200}, false,
     {{{300, 50}, kRedRgb}, {{500, 50}, kGreenRgb}, {{300, 150}, kBlueRgb}, {{500, 150}, kWhiteRgb},
      {{50, 100}, kBlackRgb}, {{750, 100}, kBlackRgb}}},
    {"wide fill: top and bottom cropped", {800, 200}, true,
     {{{5, 5}, kRedRgb}, {{200, 50}, kRedRgb}, {{600, 50}, kGreenRgb}, {{200, 150}, kBlueRgb},
      {{600, 150}, kWhiteRgb}, {{795, 195}, kWhiteRgb}}},
};

INSTANTIATE_TEST_SUITE_P(VideoDisplayView, DisplayLayout, testing::ValuesIn(kLayouts));

bool allBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixelColor(x, y) != kBlackRgb)
                return false;
    return true;
}

TEST(VideoDisplayView, BlackBeforeTheFirstPictureAndAfterAFlush)
{
    FrameSlot slot;
    VideoDisplayView view(&slot, true);
    view.resize(160, 90);
    EXPECT_TRUE(allBlack(view.grab().toImage()));

    slot.enqueue(quadrantFrame());
    EXPECT_FALSE(allBlack(view.grab().toImage()));
    slot.flushAndRemoveImage();
    EXPECT_TRUE(allBlack(view.grab().toImage()));

    VideoDisplayView unattached;
    unattached.resize(50, 50);
    EXPECT_TRUE(allBlack(unattached.grab().toImage()));
}

// A producer far faster than the screen: the slot keeps only the newest picture,
// tells the screen once, and the screen converts only what it shows.
TEST(VideoDisplayView, SlowScreenDropsPicturesInsteadOfQueueing)
{
    FrameSlot slot;
    VideoDisplayView view(&slot, true);
    view.resize(64, 36);
    view.show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return view.isVisible(); }));
    QCoreApplication::processEvents();
    const std::uint64_t convertedBefore = view.convertedFrames();

    std::atomic<int> notifications{0};
    QObject::connect(&slot, &FrameSlot::changed, &slot, [&] { ++notifications; }, Qt::DirectConnection);
    const VideoFrame red = quadrantFrame(kRed, kRed, kRed, kRed);
    const VideoFrame green = quadrantFrame(kGreen, kGreen, kGreen, kGreen);
    std::thread producer([&] {
        for (int i = 0; i < 99; ++i)
            slot.enqueue(red);
        slot.enqueue(green);
    });
    producer.join();
    EXPECT_EQ(notifications.load(), 1);
    EXPECT_EQ(slot.droppedFrames(), 99u);

    ASSERT_TRUE(vtltest::waitUntil([&] { return view.convertedFrames() > convertedBefore; }));
    vtltest::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(view.convertedFrames(), convertedBefore + 1);
    EXPECT_TRUE(near(view.grab().toImage().pixelColor(32, 18), kGreenRgb));

    // Taken by the screen: the next picture notifies again.
    slot.enqueue(red);
    EXPECT_EQ(notifications.load(), 2);
}

// The producer scales only for a surface it was given and only a picture at least
// twice the area it covers there (a smaller one the paint converts in place), to its
// placement; a surface taken back (a hidden view) stops it.
TEST(FrameSlot, ConvertsForTheSurfaceItWasGiven)
{
    FrameSlot slot;
    slot.enqueue(quadrantFrame());
    EXPECT_TRUE(slot.take().picture.isNull());

    slot.setSurface({QSize(160, 160), false});
    slot.enqueue(quadrantFrame());
    const FrameSlot::Snapshot fit = slot.take();
    ASSERT_EQ(fit.at, QRect(0, 35, 160, 90));
    ASSERT_EQ(QSize(fit.picture.width(), fit.picture.height()), fit.at.size());
    FrameScaler toRgb;
    const QImage fitRgb = toRgb.convert(fit.picture.avFrame(), {0, 0, 160, 90}, {160, 90});
    EXPECT_TRUE(near(fitRgb.pixelColor(40, 22), kRedRgb));
    EXPECT_TRUE(near(fitRgb.pixelColor(120, 68), kWhiteRgb));

    const struct {
        FrameSlot::Surface surface;
        bool converted;
    } cases[] = {
        {{QSize(100, 100), true}, true},    // covers a 180×180 crop: 3.2 times its area
        {{QSize(160, 160), true}, false},   // covers a 180×180 crop: 1.3 times
        {{QSize(224, 126), false}, true},   // 320×180 over 224×126: 2.04 times
        {{QSize(228, 128), false}, false},  // over about 227×128: 1.98 times
        {{QSize(400, 400), false}, false},  // enlarged
    };
    for (const auto& c : cases) {
        slot.setSurface(c.surface);
        slot.enqueue(quadrantFrame());
        const FrameSlot::Snapshot snapshot = slot.take();
        EXPECT_EQ(!snapshot.picture.isNull(), c.converted) << c.surface.size.width() << "x" << c.surface.size.height();
        if (c.converted) {
            EXPECT_EQ(snapshot.at, QRect(QPoint(0, 0), c.surface.size));
        }
    }

    slot.setSurface({});
    slot.enqueue(quadrantFrame());
    EXPECT_TRUE(slot.take().picture.isNull());
}

// A picture scaled ahead while it waits for its time is the one handed over; when the
// surface changed meanwhile it still names the surface it was made for, so the display
// converts for the new one instead of showing it at the old size.
TEST(FrameSlot, APicturePreparedAheadKeepsTheSurfaceItWasMadeFor)
{
    FrameSlot slot;
    slot.setSurface({QSize(160, 160), false});
    const VideoFrame frame = quadrantFrame();
    FrameSlot::Prepared ahead = slot.prepare(frame);
    ASSERT_FALSE(ahead.picture.isNull());
    const std::uint8_t* made = ahead.picture.avFrame()->data[0];
    slot.enqueue(frame, std::move(ahead));
    FrameSlot::Snapshot shown = slot.take();
    EXPECT_EQ(shown.picture.avFrame()->data[0], made);
    EXPECT_EQ(shown.at, QRect(0, 35, 160, 90));

    FrameSlot::Prepared stale = slot.prepare(frame);
    slot.setSurface({QSize(100, 100), true});
    slot.enqueue(frame, std::move(stale));
    shown = slot.take();
    EXPECT_EQ(shown.surface, (FrameSlot::Surface{QSize(160, 160), false}));
    EXPECT_EQ(QSize(shown.picture.width(), shown.picture.height()), QSize(160, 90));
}

TEST(VideoDisplayView, ViewOutlivesItsSlot)
{
    VideoDisplayView view;
    view.resize(32, 32);
    {
        FrameSlot slot;
        view.setFrameSlot(&slot);
        slot.enqueue(quadrantFrame());
        EXPECT_FALSE(allBlack(view.grab().toImage()));
    }
    EXPECT_EQ(view.frameSlot(), nullptr);
    EXPECT_TRUE(allBlack(view.grab().toImage()));
}

// A picture is painted into the window at the view's place and nowhere else: the
// window around it and an opaque widget lying over part of it keep their pixels.
TEST(VideoDisplayView, PaintsInPlaceInsideItsWindow)
{
    const auto filled = [](QWidget* widget, Qt::GlobalColor colour) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    };
    QWidget window;
    window.resize(400, 260);
    filled(&window, Qt::magenta);
    FrameSlot slot;
    VideoDisplayView view(&slot, false, &window);
    view.setGeometry(30, 40, 320, 180);
    QWidget cover(&window);
    cover.setGeometry(300, 200, 80, 40);
    filled(&cover, Qt::yellow);
    window.show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return view.isVisible(); }));

    for (int round = 0; round < 2; ++round) {  // the second picture meets a painted window
        const std::uint64_t before = view.convertedFrames();
        slot.enqueue(round == 0 ? quadrantFrame() : quadrantFrame(kWhite, kBlue, kGreen, kRed));
        ASSERT_TRUE(vtltest::waitUntil([&] { return view.convertedFrames() > before; }));
        QCoreApplication::processEvents();
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
        const QColor topLeft = round == 0 ? kRedRgb : kWhiteRgb;
        const QColor topRight = round == 0 ? kGreenRgb : kBlueRgb;
        EXPECT_TRUE(near(shot.pixelColor(30 + 80, 40 + 45), topLeft)) << round;
        EXPECT_TRUE(near(shot.pixelColor(30 + 240, 40 + 45), topRight)) << round;
        EXPECT_TRUE(near(shot.pixelColor(30 + 80, 40 + 135), round == 0 ? kBlueRgb : kGreenRgb)) << round;
        EXPECT_TRUE(near(shot.pixelColor(10, 10), QColor(Qt::magenta))) << round;
        EXPECT_TRUE(near(shot.pixelColor(30 + 320 + 5, 100), QColor(Qt::magenta))) << round;
        EXPECT_TRUE(near(shot.pixelColor(30 + 80, 40 + 180 + 5), QColor(Qt::magenta))) << round;
        EXPECT_TRUE(near(shot.pixelColor(320, 210), QColor(Qt::yellow))) << round;
    }
}

// A view of an odd size whose picture reaches its right edge and bottom, with the window
// going on past it, is painted in the window to its last column and row with the
// pixels of the aligned conversion, and the window right of it and below keeps its own.
TEST(VideoDisplayView, AnOddSizeIsPaintedToItsLastColumnAndRow)
{
    QWidget window;
    window.resize(420, 280);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::magenta);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    FrameSlot slot;
    VideoDisplayView view(&slot, true, &window);
    window.show();
    ASSERT_TRUE(vtltest::waitUntil([&] { return view.isVisible(); }));
    const VideoFrame large = detailedFrame(AV_PIX_FMT_YUV420P, {1920, 1080});

    for (const QSize size : {QSize(345, 195), QSize(337, 190), QSize(352, 199)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        view.setGeometry(QRect(QPoint(30, 40), size));
        QCoreApplication::processEvents();
        const std::uint64_t before = view.convertedFrames();
        slot.enqueue(large);
        ASSERT_TRUE(vtltest::waitUntil([&] { return view.convertedFrames() > before; }));
        QCoreApplication::processEvents();
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage();

        const auto placement = VideoPlacement::forFrame(large.avFrame(), size, true);
        VideoFrame scaled;
        ASSERT_TRUE(FrameScaler().scaleInYuv(large.avFrame(), placement.source, size, scaled));
        EXPECT_EQ(differences(shot, {30, 40}, alignedReference(scaled.avFrame())), "");
        EXPECT_EQ(shot.pixelColor(30 + size.width(), 40 + size.height() / 2), QColor(Qt::magenta));
        EXPECT_EQ(shot.pixelColor(30 + size.width() / 2, 40 + size.height()), QColor(Qt::magenta));
    }
}

TEST(FrameScaler, CheaperFilterOnlyWhenShrinkingByHalfOrMore)
{
    struct Case {
        QSize source, target;
        FrameScaler::Filter filter;
    };
    using F = FrameScaler::Filter;
    const Case cases[] = {
        {{1920, 1080}, {640, 360}, F::fastBilinear},   // a 1080p stream in a tile
        {{1920, 1080}, {960, 540}, F::fastBilinear},   // exactly half
        {{1920, 1080}, {1280, 720}, F::bilinear},      // the single view
        {{640, 360}, {640, 360}, F::bilinear},         // 1:1
        {{640, 360}, {1280, 720}, F::bilinear},        // enlarged
        {{1920, 1080}, {1920, 500}, F::fastBilinear},  // one way is enough
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameScaler::filterFor(c.source, c.target), c.filter) << c.target.width() << "x" << c.target.height();
}

// Scaling goes through YUV before RGB; it keeps the picture's range and matrix, so a
// scaled picture shows the colours the same picture shows at 1:1.
// libswscale's RGB conversion works in runs of 16 pixels. At any width every pixel of
// the destination is converted, up to the last column, and nothing is written past the
// rows it was given, at 1:1 and after scaling, into tight rows and into an image of its own.
TEST(FrameScaler, EveryWidthIsConvertedToItsLastPixelAndNoFurther)
{
    constexpr std::uint8_t kUntouched = 0xAB;
    constexpr int kHeight = 90;
    FrameScaler scaler;
    for (const int width : {356, 360, 640, 981, 984}) {
        for (const QSize from : {QSize(width, kHeight), QSize(1920, 1080)}) {
            SCOPED_TRACE(testing::Message() << width << " wide from " << from.width() << "x" << from.height());
            const VideoFrame frame = quadrantFrame(kRed, kGreen, kBlue, kWhite, from);
            const int bytesPerLine = width * 4;
            std::vector<std::uint8_t> rows(std::size_t(bytesPerLine) * kHeight + 64, kUntouched);
            ASSERT_TRUE(scaler.convertTo(frame.avFrame(), {0, 0, from.width(), from.height()}, rows.data(),
                                         bytesPerLine, {width, kHeight}));
            const QImage tight(rows.data(), width, kHeight, bytesPerLine, QImage::Format_RGB32);
            const QImage own = scaler.convert(frame.avFrame(), {0, 0, from.width(), from.height()}, {width, kHeight});
            ASSERT_EQ(own.size(), QSize(width, kHeight));
            for (const QImage* image : {&tight, &own}) {
                EXPECT_TRUE(near(image->pixelColor(width - 1, 10), kGreenRgb))
                    << image->pixelColor(width - 1, 10).name().toStdString();
                EXPECT_TRUE(near(image->pixelColor(width - 1, kHeight - 1), kWhiteRgb))
                    << image->pixelColor(width - 1, kHeight - 1).name().toStdString();
            }
            EXPECT_TRUE(std::all_of(rows.end() - 64, rows.end(), [](std::uint8_t b) { return b == kUntouched; }))
                << "written past the last row";
        }
    }
}

// At any size, odd or not a whole number of runs, the picture is converted to its last
// column and row with exactly the pixels libswscale gives at an aligned size (no
// black, repeated or blended edge), into rows with no room past it and into rows with
// room, at 1:1 and after scaling a 1080p picture, and nothing past the rows is written.
TEST(FrameScaler, EverySizeGivesThePixelsOfTheAlignedConversion)
{
    constexpr std::uint8_t kUntouched = 0xAB;
    const VideoFrame large = detailedFrame(AV_PIX_FMT_YUV420P, {1920, 1080});
    FrameScaler scaler;
    for (const QSize size : {QSize(1279, 719), QSize(1281, 721), QSize(1307, 735), QSize(1280, 719), QSize(1279, 720),
                             QSize(345, 195), QSize(345, 194), QSize(9, 5), QSize(33, 3)}) {
        VideoFrame scaled;
        ASSERT_TRUE(FrameScaler().scaleInYuv(large.avFrame(), {0, 0, 1920, 1080}, size, scaled));
        const VideoFrame asIs = detailedFrame(AV_PIX_FMT_YUV422P, size);
        const struct {
            const char* road;
            const AVFrame* from;
            QRect source;
            const AVFrame* shown;  // the yuv422p picture the RGB pass turns into RGB
        } roads[] = {{"at 1:1", asIs.avFrame(), QRect(QPoint(0, 0), size), asIs.avFrame()},
                     {"scaled", large.avFrame(), QRect(0, 0, 1920, 1080), scaled.avFrame()}};
        for (const auto& road : roads) {
            const QImage reference = alignedReference(road.shown);
            for (const int room : {size.width(), FrameScaler::paddedWidth(size.width())}) {
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " " << road.road
                                                << ", rows of " << room << " pixels");
                const int bytesPerLine = room * 4;
                std::vector<std::uint8_t> rows(std::size_t(bytesPerLine) * size.height() + 64, kUntouched);
                ASSERT_TRUE(scaler.convertTo(road.from, road.source, rows.data(), bytesPerLine, size));
                const QImage image(rows.data(), size.width(), size.height(), bytesPerLine, QImage::Format_RGB32);
                EXPECT_EQ(differences(image, {0, 0}, reference), "");
                EXPECT_TRUE(std::all_of(rows.end() - 64, rows.end(), [](std::uint8_t b) { return b == kUntouched; }))
                    << "written past the last row";
            }
        }
    }
}

TEST(FrameScaler, ScaledPictureKeepsTheColoursOfItsRangeAndMatrix)
{
    const struct {
        const char* name;
        AVPixelFormat format;
        AVColorRange range;
        AVColorSpace matrix;
    } cases[] = {
        {"limited range, BT.601", AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_BT470BG},
        {"full range by flag", AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, AVCOL_SPC_BT470BG},
        {"full range by format", AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED},
        {"limited range, BT.709", AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_BT709},
    };
    for (const auto& c : cases) {
        VideoFrame picture = quadrantFrame();
        AVFrame* frame = picture.writable();
        ASSERT_NE(frame, nullptr);
        frame->format = c.format;
        frame->color_range = c.range;
        frame->colorspace = c.matrix;
        FrameScaler scaler;
        const QImage whole = scaler.convert(frame, {0, 0, 320, 180}, {320, 180});
        const QImage scaled = scaler.convert(frame, {0, 0, 320, 180}, {80, 45});
        ASSERT_FALSE(whole.isNull()) << c.name;
        ASSERT_FALSE(scaled.isNull()) << c.name;
        for (const QPoint quadrant : {QPoint(1, 1), QPoint(3, 1), QPoint(1, 3), QPoint(3, 3)}) {
            const QColor expected = whole.pixelColor(quadrant.x() * 80, quadrant.y() * 45);
            const QColor actual = scaled.pixelColor(quadrant.x() * 20, quadrant.y() * 11);
            EXPECT_LE(std::abs(actual.red() - expected.red()) + std::abs(actual.green() - expected.green()) +
                          std::abs(actual.blue() - expected.blue()),
                      6)
                << c.name << " quadrant " << quadrant.x() << "," << quadrant.y() << ": "
                << actual.name().toStdString() << " against " << expected.name().toStdString();
        }
    }
}

TEST(VideoPlacement, FitsAndFills)
{
    const struct {
        QSize picture, surface;
        double pixelAspect;
        bool fill;
        QRect source, target;
    } cases[] = {
        {{1920, 1080}, {400, 400}, 1, false, {0, 0, 1920, 1080}, {0, 87, 400, 225}},
        {{1920, 1080}, {400, 400}, 1, true, {420, 0, 1080, 1080}, {0, 0, 400, 400}},
        {{1920, 1080}, {800, 200}, 1, false, {0, 0, 1920, 1080}, {222, 0, 356, 200}},
        {{1920, 1080}, {800, 200}, 1, true, {0, 300, 1920, 480}, {0, 0, 800, 200}},
        {{1920, 1080}, {960, 540}, 1, true, {0, 0, 1920, 1080}, {0, 0, 960, 540}},
        {{720, 576}, {1024, 576}, 64.0 / 45, false, {0, 0, 720, 576}, {0, 0, 1024, 576}},  // anamorphic 16:9
        {{1920, 1080}, {0, 400}, 1, false, {}, {}},
        {{0, 0}, {400, 400}, 1, true, {}, {}},
    };
    for (const auto& c : cases) {
        const VideoPlacement placement = VideoPlacement::compute(c.picture, c.surface, c.pixelAspect, c.fill);
        EXPECT_EQ(placement.source, c.source) << c.surface.width() << "x" << c.surface.height() << " fill " << c.fill;
        EXPECT_EQ(placement.target, c.target) << c.surface.width() << "x" << c.surface.height() << " fill " << c.fill;
    }
}

}  // namespace
