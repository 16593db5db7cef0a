/*
 * Turns symbol names into icons. A name with an entry in the theme table is drawn by the desktop
 * theme when the theme has that icon. Every other name goes to BundledEngine, which renders the
 * SVG under :/symbols at the requested size and recolours it for the icon mode. Tinted pixmaps and
 * labels always use the same render with the caller's colour. Labels and tool buttons record their
 * symbol in a "symbol" property.
 */
#include "UI/Common/SymbolIcon.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <QToolButton>

#include <memory>

namespace {

// The freedesktop icon-naming counterparts of the symbols that have a close one. A
// symbol left out here is always drawn from the bundled set: asking the theme for a
// loose match would draw a different picture on each desktop.
const QHash<QString, QString>& themeNames()
{
    // Several symbols may share one theme name, for example both radiowaves symbols map to
    // network-wireless; lookups only go from symbol to theme name.
    static const QHash<QString, QString> table{
        {QStringLiteral("arrow.up"), QStringLiteral("go-up")},
        {QStringLiteral("arrow.down"), QStringLiteral("go-down")},
        {QStringLiteral("arrow.left"), QStringLiteral("go-previous")},
        {QStringLiteral("arrow.right"), QStringLiteral("go-next")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("view-restore")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("view-refresh")},
        {QStringLiteral("backward.end.fill"), QStringLiteral("media-skip-backward")},
        {QStringLiteral("forward.end.fill"), QStringLiteral("media-skip-forward")},
        {QStringLiteral("gobackward.10"), QStringLiteral("media-seek-backward")},
        {QStringLiteral("goforward.10"), QStringLiteral("media-seek-forward")},
        {QStringLiteral("play.circle.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("pause.circle.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("repeat"), QStringLiteral("media-playlist-repeat")},
        {QStringLiteral("speaker.wave.2"), QStringLiteral("audio-volume-high")},
        {QStringLiteral("speaker.slash"), QStringLiteral("audio-volume-muted")},
        {QStringLiteral("mic"), QStringLiteral("audio-input-microphone")},
        {QStringLiteral("mic.fill"), QStringLiteral("audio-input-microphone")},
        {QStringLiteral("camera.circle"), QStringLiteral("camera-web")},
        {QStringLiteral("video"), QStringLiteral("camera-video")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("photo"), QStringLiteral("image-x-generic")},
        {QStringLiteral("calendar"), QStringLiteral("x-office-calendar")},
        {QStringLiteral("house"), QStringLiteral("go-home")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("plus.magnifyingglass"), QStringLiteral("zoom-in")},
        {QStringLiteral("minus.magnifyingglass"), QStringLiteral("zoom-out")},
        {QStringLiteral("bookmark"), QStringLiteral("bookmark-new")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help-browser")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("exclamationmark.octagon.fill"), QStringLiteral("dialog-error")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("dialog-error")},
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("key.fill"), QStringLiteral("dialog-password")},
        {QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("network-wireless")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("network-wireless")},
    };
    return table;
}

QString bundledPath(const QString& symbol)
{
    // isKnown refuses names containing a slash, so bundled never builds a path outside the symbols
    // folder.
    return QStringLiteral(":/symbols/") + symbol + QStringLiteral(".svg");
}

// The colour a bundled drawing takes in each mode, so it reads on its background
// (a selected row's highlight included).
QColor modeColor(QIcon::Mode mode)
{
    // This is read at each paint, so a palette change shows at the next repaint without rebuilding
    // the icon.
    const QPalette palette = QGuiApplication::palette();
    switch (mode) {
    case QIcon::Disabled: return palette.color(QPalette::Disabled, QPalette::WindowText);
    case QIcon::Selected: return palette.color(QPalette::HighlightedText);
    case QIcon::Normal:
    case QIcon::Active: break;
    }
    return palette.color(QPalette::WindowText);
}

// The drawing scaled into a square of `side` device pixels and filled with one colour.
QImage render(const QString& symbol, int side, const QColor& color)
{
    // When the drawing does not parse, or side is zero or less, this early return gives a
    // transparent square (a null image when side is not positive) rather than a failure.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(bundledPath(symbol));
    if (!renderer.isValid() || side <= 0)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // SourceIn keeps the drawing's alpha and replaces its colours. Each opaque or antialiased
    // pixel takes `color` at its own coverage, so the outline stays and the drawing's own colours
    // go.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

// Draws a bundled symbol at any size, coloured for the icon mode.
class BundledEngine : public QIconEngine {
public:
    explicit BundledEngine(QString symbol) : m_symbol(std::move(symbol)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // Only a centred square is drawn; a 40×24 rect gives side 24 placed at x + 8.
        const int side = std::min(rect.width(), rect.height());
        // Rendering in device pixels and tagging the image with the ratio keeps the drawing sharp.
        // At ratio 2, a side of 24 renders 48 pixels.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage image = render(m_symbol, qRound(side * ratio), modeColor(mode));
        image.setDevicePixelRatio(ratio);
        const QRect square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawImage(square, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Plain pixmap requests render at scale 1.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const int side = std::min(size.width(), size.height());
        // The pixmap is side × scale device pixels tagged with scale, so its logical size is the
        // smaller side squared whatever rectangle was asked for, matching actualSize.
        QPixmap pixmap = QPixmap::fromImage(render(m_symbol, qRound(side * scale), modeColor(mode)));
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    // The symbol name is the engine's only state, so a clone needs nothing else.
    QIconEngine* clone() const override { return new BundledEngine(m_symbol); }
    QString key() const override { return QStringLiteral("VistrelSymbol"); }
    QString iconName() override { return m_symbol; }

private:
    QString m_symbol;
};

}  // namespace

namespace SymbolIcon {

bool isKnown(const QString& symbol)
{
    // Only SVG files directly in :/symbols count; an empty name or one with a slash is refused
    // before the resource is looked up.
    return !symbol.isEmpty() && !symbol.contains(u'/') && QFile::exists(bundledPath(symbol));
}

QStringList symbols()
{
    QStringList names;
    for (const QString& file : QDir(QStringLiteral(":/symbols")).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        names << file.chopped(4);
    return names;
}

QString themeName(const QString& symbol)
{
    // value gives an empty string for a symbol not in the table, and icon takes that to mean the
    // theme is not asked.
    return themeNames().value(symbol);
}

QIcon bundled(const QString& symbol)
{
    if (!isKnown(symbol))
        return {};
    // QIcon takes ownership of the engine.
    return QIcon(new BundledEngine(symbol));
}

QIcon icon(const QString& symbol)
{
    const QString name = themeName(symbol);
    // A table entry whose theme icon this desktop lacks still falls back to the bundled drawing.
    // An unknown symbol with no entry ends as a null icon.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return bundled(symbol);
}

QPixmap tinted(const QString& symbol, int pixelSize, const QColor& color)
{
    // This uses the application's ratio rather than a particular screen's, and falls back to 1
    // without a QGuiApplication.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap = QPixmap::fromImage(render(symbol, qRound(pixelSize * ratio), color));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QLabel* label(const QString& symbol, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The pixmap is fixed when the label is made, so a later theme or palette change does not
    // redraw it.
    label->setPixmap(icon(symbol).pixmap(pixelSize, pixelSize));
    label->setProperty("symbol", symbol);
    return label;
}

QToolButton* toolButton(const QString& symbol, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon(symbol));
    button->setProperty("symbol", symbol);
    button->setToolTip(toolTip);
    // Auto-raise gives the flat look, with a frame only under the pointer.
    button->setAutoRaise(true);
    return button;
}

QLabel* tintedLabel(const QString& symbol, int pixelSize, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(tinted(symbol, pixelSize, color));
    label->setProperty("symbol", symbol);
    return label;
}

}  // namespace SymbolIcon
