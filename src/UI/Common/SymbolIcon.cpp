#include "UI/Common/SymbolIcon.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace {

struct Counterpart {
    const char* theme;
    QStyle::StandardPixmap fallback;
};

const QHash<QString, Counterpart>& counterparts()
{
    static const QHash<QString, Counterpart> table{
        {QStringLiteral("exclamationmark.triangle.fill"), {"dialog-warning", QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("checkmark.circle.fill"), {"emblem-ok", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("xmark.circle.fill"), {"dialog-error", QStyle::SP_MessageBoxCritical}},
        {QStringLiteral("checkmark"), {"object-select", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("bolt.horizontal"), {"network-connect", QStyle::SP_BrowserReload}},
        {QStringLiteral("key.slash"), {"dialog-password", QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("key.fill"), {"dialog-password", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("dot.radiowaves.left.and.right"), {"network-wireless", QStyle::SP_DriveNetIcon}},
        {QStringLiteral("antenna.radiowaves.left.and.right"), {"network-wireless", QStyle::SP_DriveNetIcon}},
        {QStringLiteral("magnifyingglass"), {"edit-find", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("sparkle.magnifyingglass"), {"edit-find", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("doc.text.magnifyingglass"), {"edit-find", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("plus.rectangle.on.rectangle"), {"list-add", QStyle::SP_FileDialogNewFolder}},
        {QStringLiteral("square.grid.2x2"), {"view-grid", QStyle::SP_FileDialogListView}},
        {QStringLiteral("bell"), {"preferences-desktop-notification", QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("bell.badge"), {"preferences-desktop-notification", QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("bell.slash"), {"notifications-disabled", QStyle::SP_MediaVolumeMuted}},
        {QStringLiteral("play.rectangle.on.rectangle"), {"media-playback-start", QStyle::SP_MediaPlay}},
        {QStringLiteral("camera.circle"), {"camera-web", QStyle::SP_ComputerIcon}},
        {QStringLiteral("play.circle"), {"media-playback-start", QStyle::SP_MediaPlay}},
        {QStringLiteral("move.3d"), {"transform-move", QStyle::SP_ArrowUp}},
    };
    return table;
}

}  // namespace

namespace SymbolIcon {

QIcon icon(const QString& symbol)
{
    const auto found = counterparts().constFind(symbol);
    if (found == counterparts().constEnd())
        return {};
    const QIcon fallback = QApplication::style()->standardIcon(found->fallback);
    return QIcon::fromTheme(QString::fromLatin1(found->theme), fallback);
}

QPixmap tinted(const QString& symbol, int pixelSize, const QColor& color)
{
    QPixmap pixmap = icon(symbol).pixmap(pixelSize, pixelSize);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

QLabel* label(const QString& symbol, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(icon(symbol).pixmap(pixelSize, pixelSize));
    label->setProperty("symbol", symbol);
    return label;
}

}  // namespace SymbolIcon
