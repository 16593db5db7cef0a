/*
 * Checks the icon helpers. Every bundled symbol must render at 11, 16 and 48 px with some but not
 * total coverage. Each symbol name the screens use must be known and render. Bundled drawings must
 * follow the palette colour of the icon mode, while tinted() keeps its given colour. An icon in
 * the installed desktop theme must replace the bundled drawing for a mapped name. inkOf is the
 * shared measure: it counts pixels solid enough to count as drawn, and the fully solid ones whose
 * colour differs from the expected one.
 */
#include "UI/Common/SymbolIcon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// The drawn pixels of an image, and how many of the solid ones stray from a colour.
struct Ink {
    // Pixels with alpha of at least 80.
    int opaque = 0;
    // Pixels with alpha of at least 200 whose colour is not near() the expected one; pixels with
    // alpha from 80 to 199 are edges and count only as opaque.
    int strays = 0;
    // True only when something is drawn and no solid pixel strays, so a blank image fails.
    bool allOf() const { return opaque > 0 && strays == 0; }
};

// Compares RGB only, each channel within 8, ignoring alpha: (255,149,0) against (250,155,3)
// passes, against (255,160,0) fails on green by 11.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

Ink inkOf(const QImage& source, const QColor& color)
{
    // Converting first lets pixelColor read every source format the same way.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 80)
                continue;
            ++ink.opaque;
            if (pixel.alpha() >= 200 && !near(pixel, color))
                ++ink.strays;
        }
    }
    return ink;
}

// The symbols the window, the sidebar, the live screens, the PTZ pad, the log viewer and
// the device sheets draw.
const char* const kScreenSymbols[] = {
    "sidebar.leading", "square.grid.2x2", "bell.badge", "bell.slash", "bell", "play.rectangle.on.rectangle",
    "doc.text.magnifyingglass", "plus", "dot.radiowaves.left.and.right", "list.bullet.rectangle",
    "arrow.up.left.and.arrow.down.right", "arrow.down.right.and.arrow.up.left", "checkmark",
    "sparkle.magnifyingglass", "camera.circle", "play.circle", "key.slash", "key.fill", "move.3d",
    "rectangle", "square.grid.3x2", "chevron.left", "chevron.right", "chevron.down", "video.slash",
    "arrow.up", "arrow.down", "arrow.left", "arrow.right", "arrow.up.left", "arrow.up.right",
    "arrow.down.left", "arrow.down.right", "house", "minus.magnifyingglass", "plus.magnifyingglass",
    "bookmark", "mappin.circle", "exclamationmark.triangle", "exclamationmark.triangle.fill",
    "xmark.circle.fill", "checkmark.circle.fill", "arrow.down.to.line", "trash", "bolt.horizontal",
    "antenna.radiowaves.left.and.right", "plus.rectangle.on.rectangle", "slider.horizontal.3",
    "rectangle.split.3x1",
};

}  // namespace

TEST(SymbolIcon, EveryBundledSymbolDrawsAtSmallAndLargeSizes)
{
    const QStringList symbols = SymbolIcon::symbols();
    // Requiring at least 90 keeps an empty or cut-short list from letting the loop pass with
    // nothing checked.
    ASSERT_GE(symbols.size(), 90);
    for (const QString& symbol : symbols) {
        SCOPED_TRACE(symbol.toStdString());
        for (int side : {11, 16, 48}) {
            const QPixmap pixmap = SymbolIcon::bundled(symbol).pixmap(side, side);
            ASSERT_EQ(pixmap.size(), QSize(side, side));
            // Only coverage matters here, so the colour passed to inkOf has no effect on opaque.
            const int opaque = inkOf(pixmap.toImage(), Qt::black).opaque;
            // At 16 px the bounds are at least 8 and below 230 opaque pixels (16*16*9/10 in
            // integer division); at 11 px, at least 5 and below 108.
            EXPECT_GE(opaque, side / 2) << side;         // something is drawn
            EXPECT_LT(opaque, side * side * 9 / 10) << side;  // and it is not a filled box
        }
    }
}

TEST(SymbolIcon, EverySymbolTheScreensUseIsKnownAndDrawsWithoutATheme)
{
    for (const char* name : kScreenSymbols) {
        const QString symbol = QString::fromLatin1(name);
        SCOPED_TRACE(name);
        // Every name must be known, and its icon must be non-null and draw some ink at 16 px.
        EXPECT_TRUE(SymbolIcon::isKnown(symbol));
        const QIcon icon = SymbolIcon::icon(symbol);
        ASSERT_FALSE(icon.isNull());
        EXPECT_GT(inkOf(icon.pixmap(16, 16).toImage(), Qt::black).opaque, 0);
    }
    // A path-like name is rejected like an unknown one, and icon() returns a null QIcon for an
    // unknown name.
    EXPECT_FALSE(SymbolIcon::isKnown(QStringLiteral("no.such.symbol")));
    EXPECT_FALSE(SymbolIcon::isKnown(QStringLiteral("../symbols/plus")));
    EXPECT_TRUE(SymbolIcon::icon(QStringLiteral("no.such.symbol")).isNull());
}

TEST(SymbolIcon, BundledDrawingTakesTheColourOfItsModeAndTintedItsOwn)
{
    // The expected colours come from the application palette, so the test holds whatever the
    // platform style.
    const QPalette palette = QApplication::palette();
    const QIcon icon = SymbolIcon::bundled(QStringLiteral("bell"));
    struct {
        QIcon::Mode mode;
        QColor expected;
    } cases[] = {
        {QIcon::Normal, palette.color(QPalette::WindowText)},
        {QIcon::Selected, palette.color(QPalette::HighlightedText)},
        {QIcon::Disabled, palette.color(QPalette::Disabled, QPalette::WindowText)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // allOf requires every solid pixel to match the mode's colour within 8 per channel.
        EXPECT_TRUE(inkOf(icon.pixmap(QSize(24, 24), c.mode).toImage(), c.expected).allOf());
    }
    // A mark on a selected row keeps its own colour: tinted() draws exactly that colour.
    const QColor orange(255, 149, 0);
    EXPECT_TRUE(inkOf(SymbolIcon::tinted(QStringLiteral("key.slash"), 11, orange).toImage(), orange).allOf());
    // The label has no parent here, so the test deletes it; its symbol property records which
    // symbol it shows.
    QLabel* label = SymbolIcon::tintedLabel(QStringLiteral("move.3d"), 11, orange, nullptr);
    EXPECT_EQ(label->property("symbol").toString(), QStringLiteral("move.3d"));
    delete label;
}

TEST(SymbolIcon, ThemeIconWinsWhereTheDesktopHasTheMappedName)
{
    // Builds a throwaway icon theme on disk, with one fixed 16x16 directory holding a solid red
    // go-up.png.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString theme = root.path() + QStringLiteral("/vtltest");
    ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/16x16/actions")));
    QFile index(theme + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=vtltest\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n");
    index.close();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(theme + QStringLiteral("/16x16/actions/go-up.png")));

    // Theme search paths and theme name are process-wide, so they are saved here and restored at
    // the end for later tests.
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({root.path()});
    QIcon::setThemeName(QStringLiteral("vtltest"));

    // arrow.up maps to go-up, which the test theme holds, so the icon comes out as the red image.
    EXPECT_EQ(SymbolIcon::themeName(QStringLiteral("arrow.up")), QStringLiteral("go-up"));
    const QImage themed = SymbolIcon::icon(QStringLiteral("arrow.up")).pixmap(16, 16).toImage();
    EXPECT_TRUE(inkOf(themed, Qt::red).allOf());
    // Mapped but missing from the theme, and not mapped at all: the bundled drawing.
    for (const QString& symbol : {QStringLiteral("arrow.down"), QStringLiteral("chevron.right")}) {
        const QImage drawn = SymbolIcon::icon(symbol).pixmap(16, 16).toImage();
        const QColor text = QApplication::palette().color(QPalette::WindowText);
        EXPECT_TRUE(inkOf(drawn, text).allOf()) << symbol.toStdString();
    }

    // Restores the theme name before the search paths, the reverse of the order they were set.
    QIcon::setThemeName(oldTheme);
    QIcon::setThemeSearchPaths(oldPaths);
}
