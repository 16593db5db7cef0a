/*
 * Builds the grid's control bar from layout buttons, a page group and a full-screen button, and
 * redraws them from a Model value. The constructor creates every widget once and wires the clicks
 * to signals. setModel sets the symbols, captions, styles, page visibility and enabled states, and
 * returns early when the model is unchanged. The full-screen button reads m_model when clicked to
 * pick which of its two signals to emit.
 */
#include "UI/Live/GridControlBar.h"

#include "UI/Common/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

// Content colour of the current tile, and the dimmer white of the others at alpha 204 of 255.
constexpr int kSymbolSize = 16;
const QColor kCurrentContent = Qt::white;
const QColor kOtherContent(255, 255, 255, 204);

// Layout and full-screen buttons: a symbol over a caption, tinted when current.
QToolButton* makeTileButton(int width, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(kSymbolSize, kSymbolSize));
    // Every tile button is 44 pixels tall; the width differs between the layout buttons and the
    // full-screen button.
    button->setFixedSize(width, 44);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setContent(QToolButton* button, const QString& symbol, const QString& title, bool current)
{
    // The symbol name is kept as a property on the button, next to the icon tinted from it.
    button->setProperty("symbol", symbol);
    button->setText(title);
    button->setIcon(QIcon(SymbolIcon::tinted(symbol, kSymbolSize, current ? kCurrentContent : kOtherContent)));
    // The icon and the style sheet both follow `current`: the palette highlight with white
    // content, or a translucent black tile with dimmer content.
    button->setStyleSheet(current ? QStringLiteral("QToolButton { background: palette(highlight); color: white;"
                                                   " border: none; border-radius: 8px; font-size: 10px; }")
                                  : QStringLiteral("QToolButton { background: rgba(0,0,0,140);"
                                                   " color: rgba(255,255,255,204); border: none; border-radius: 8px;"
                                                   " font-size: 10px; }"));
}

QString layoutSymbol(GridLayout layout)
{
    switch (layout) {
    case GridLayout::Single:
        return QStringLiteral("rectangle");
    case GridLayout::Quad:
        return QStringLiteral("square.grid.2x2");
    case GridLayout::Hex:
        return QStringLiteral("square.grid.3x2");
    }
    // An enum value outside the three cases gets an empty symbol name.
    return {};
}

QWidget* makeDivider(QWidget* parent)
{
    auto* divider = new QWidget(parent);
    divider->setFixedSize(1, 28);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,51);"));
    return divider;
}

// White, and white at 30 % while disabled.
QToolButton* makeChevron(const QString& symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    QIcon icon(SymbolIcon::tinted(symbol, kSymbolSize, Qt::white));
    // QIcon picks the Disabled pixmap by itself when setModel disables a chevron, so the ends of
    // the page range need no restyling.
    icon.addPixmap(SymbolIcon::tinted(symbol, kSymbolSize, QColor(255, 255, 255, 77)), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(kSymbolSize, kSymbolSize));
    button->setProperty("symbol", symbol);
    button->setFixedSize(26, 28);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    return button;
}

}  // namespace

GridControlBar::GridControlBar(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("gridControlBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#gridControlBar { background: rgba(0,0,0,89); border: 1px solid rgba(255,255,255,38);"
                                 " border-radius: 12px; }"
                                 "#pageGroup { background: rgba(0,0,0,89); border-radius: 6px; }"
                                 "#pageText { color: white; font-size: 11px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);

    // m_layoutButtons holds one slot per entry of kAllGridLayouts, in the same order; setModel and
    // layoutButton rely on that order.
    for (std::size_t i = 0; i < kAllGridLayouts.size(); ++i) {
        const GridLayout layout = kAllGridLayouts[i];
        m_layoutButtons[i] = makeTileButton(56, this);
        // The layout is captured by value, so each button reports its own layout.
        connect(m_layoutButtons[i], &QToolButton::clicked, this, [this, layout] { emit layoutChosen(layout); });
        row->addWidget(m_layoutButtons[i]);
    }

    // Only this divider is kept as a member, because it is hidden along with the page group; the
    // divider before the full-screen button always shows.
    m_pageDivider = makeDivider(this);
    row->addWidget(m_pageDivider);
    m_pageGroup = new QWidget(this);
    m_pageGroup->setObjectName(QStringLiteral("pageGroup"));
    m_pageGroup->setAttribute(Qt::WA_StyledBackground);
    auto* group = new QHBoxLayout(m_pageGroup);
    group->setContentsMargins(4, 0, 4, 0);
    group->setSpacing(6);
    m_previous = makeChevron(QStringLiteral("chevron.left"), m_pageGroup);
    m_pageText = new QLabel(m_pageGroup);
    m_pageText->setObjectName(QStringLiteral("pageText"));
    m_next = makeChevron(QStringLiteral("chevron.right"), m_pageGroup);
    group->addWidget(m_previous);
    group->addWidget(m_pageText);
    group->addWidget(m_next);
    connect(m_previous, &QToolButton::clicked, this, &GridControlBar::previousPage);
    connect(m_next, &QToolButton::clicked, this, &GridControlBar::nextPage);
    row->addWidget(m_pageGroup);

    row->addWidget(makeDivider(this));
    m_fullScreen = makeTileButton(68, this);
    connect(m_fullScreen, &QToolButton::clicked, this, [this] {
        // Decided when clicked, from the last model given, not from the window's own state.
        if (m_model.fullScreen)
            emit exitFullScreen();
        else
            emit enterFullScreen();
    });
    row->addWidget(m_fullScreen);

    // The default Model has pageCount 1, so setModel({}) would compare equal and return before
    // giving the buttons icons and captions; a 0 makes the two models differ.
    m_model.pageCount = 0;  // forces the first setModel() to draw
    setModel({});
}

void GridControlBar::setModel(const Model& model)
{
    // An unchanged model skips the restyling and the adjustSize.
    if (model == m_model)
        return;
    m_model = model;
    for (std::size_t i = 0; i < kAllGridLayouts.size(); ++i) {
        const GridLayout layout = kAllGridLayouts[i];
        setContent(m_layoutButtons[i], layoutSymbol(layout), gridLayoutTitle(layout), layout == model.layout);
    }

    // With a single page the group and its divider are hidden, but the label and chevrons are
    // still updated, so they are current when the group reappears.
    const bool paged = model.pageCount >= 2;
    m_pageDivider->setVisible(paged);
    m_pageGroup->setVisible(paged);
    // Shown one-based: page 0 of 3 reads "1/3".
    m_pageText->setText(QStringLiteral("%1/%2").arg(model.page + 1).arg(model.pageCount));
    m_pageGroup->setToolTip(QStringLiteral("共 %1 台设备，分 %2 页").arg(model.devices).arg(model.pageCount));
    m_previous->setEnabled(model.page > 0);
    // On page 0 of 3, previous is disabled and next enabled; on page 2, next is disabled because 2
    // < 2 fails.
    m_next->setEnabled(model.page < model.pageCount - 1);

    if (model.fullScreen) {
        setContent(m_fullScreen, QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("退出(ESC)"), true);
        m_fullScreen->setToolTip(QStringLiteral("退出全屏（ESC）"));
    } else {
        setContent(m_fullScreen, QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("全屏"), false);
        m_fullScreen->setToolTip(QStringLiteral("进入全屏（ESC 退出）"));
    }
    // Showing or hiding the page group changes the bar's width, so the bar is resized to its new
    // size hint.
    adjustSize();
}

QToolButton* GridControlBar::layoutButton(GridLayout layout) const
{
    // Searches kAllGridLayouts and returns null for a value not in that table.
    for (std::size_t i = 0; i < kAllGridLayouts.size(); ++i) {
        if (kAllGridLayouts[i] == layout)
            return m_layoutButtons[i];
    }
    return nullptr;
}

QString GridControlBar::pageText() const
{
    // Empty while the page group is hidden, even though the label keeps its last text.
    return m_pageGroup->isHidden() ? QString() : m_pageText->text();
}
