/*
 * Builds the floating PTZ panel. Its widgets only mirror a PTZController and pass presses on to
 * it. The constructor builds the header, direction pad, zoom row, preset section, error label and
 * position label, then ties controller signals to refresh or rebuildPresets. refresh redraws every
 * part that depends on state: enabled state, moving status, chevron, preset visibility, error,
 * position, and the folded body with its width. It then emits sizeChanged so the host can re-place
 * the panel. The controller is held in a QPointer, and the button handlers check it, so presses do
 * nothing once the controller is gone.
 */
#include "UI/Live/PTZPadView.h"

#include "UI/Common/HoldButton.h"
#include "UI/Common/SymbolIcon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Direction = PTZController::Direction;

constexpr int kPadWidth = 134;  // 3 × 42 + 2 × 4
// While expanded the panel has this fixed width; folded, it takes the width the header needs.
constexpr int kExpandedWidth = 156;

// Shared by the home, zoom and save cells; the disabled rule dims text while the controller is not
// enabled.
const QString kCellStyle = QStringLiteral(
    "QToolButton { background: rgba(255,255,255,41); color: rgba(255,255,255,230); border: none;"
    " border-radius: 7px; font-weight: 600; }"
    "QToolButton:disabled { color: rgba(255,255,255,90); }");

QString directionSymbol(Direction direction)
{
    switch (direction) {
    case Direction::Up:
        return QStringLiteral("arrow.up");
    case Direction::Down:
        return QStringLiteral("arrow.down");
    case Direction::Left:
        return QStringLiteral("arrow.left");
    case Direction::Right:
        return QStringLiteral("arrow.right");
    case Direction::UpLeft:
        return QStringLiteral("arrow.up.left");
    case Direction::UpRight:
        return QStringLiteral("arrow.up.right");
    case Direction::DownLeft:
        return QStringLiteral("arrow.down.left");
    case Direction::DownRight:
        return QStringLiteral("arrow.down.right");
    }
    // An unlisted direction gets an empty symbol name.
    return {};
}

// A cell's symbol in white at 90 %, fainter while the cell is disabled.
void setCellSymbol(QToolButton* button, const QString& symbol, int size)
{
    QIcon icon(SymbolIcon::tinted(symbol, size, QColor(255, 255, 255, 230)));
    icon.addPixmap(SymbolIcon::tinted(symbol, size, QColor(255, 255, 255, 90)), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(size, size));
    // The symbol name is stored as a property so it can be read back, as iconSymbol does for the
    // header icon.
    button->setProperty("symbol", symbol);
}

// Plain-text format keeps preset names, errors and positions from being read as rich text.
QLabel* smallLabel(const QString& style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

}  // namespace

PTZPadView::PTZPadView(PTZController* controller, bool expanded, QWidget* parent)
    : QFrame(parent)
    , m_controller(controller)
    , m_expanded(expanded)
{
    setObjectName(QStringLiteral("ptzPad"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ptzPad { background: rgba(0,0,0,158); border: 1px solid rgba(255,255,255,31);"
                                 " border-radius: 12px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    column->addWidget(header());

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    // The pad is centred; the divider, preset section and error label below are fixed at kPadWidth
    // to line up with it.
    body->addWidget(pad(), 0, Qt::AlignHCenter);
    body->addWidget(zoomRow());
    m_presetDivider = new QWidget(m_body);
    m_presetDivider->setFixedSize(kPadWidth, 1);
    m_presetDivider->setAttribute(Qt::WA_StyledBackground);
    m_presetDivider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,38);"));
    body->addWidget(m_presetDivider);
    m_presetSection = new QWidget(m_body);
    m_presetSection->setFixedWidth(kPadWidth);
    m_presetList = new QVBoxLayout(m_presetSection);
    m_presetList->setContentsMargins(0, 0, 0, 0);
    m_presetList->setSpacing(4);
    auto* caption = smallLabel(QStringLiteral("color: rgba(255,255,255,128); font-size: 10px;"), m_presetSection);
    caption->setText(QStringLiteral("预置位"));
    m_presetList->addWidget(caption);
    body->addWidget(m_presetSection);
    m_error = smallLabel(QStringLiteral("color: orange; font-size: 10px;"), m_body);
    m_error->setWordWrap(true);
    m_error->setFixedWidth(kPadWidth);
    // The error wraps but is capped at two lines plus 2 px, so a long message cannot grow the
    // panel.
    m_error->setMaximumHeight(m_error->fontMetrics().lineSpacing() * 2 + 2);
    body->addWidget(m_error);
    m_position = smallLabel(QStringLiteral("color: rgba(255,255,255,128); font-size: 10px; font-family: monospace;"),
                            m_body);
    body->addWidget(m_position);
    column->addWidget(m_body);

    // Without a controller nothing is connected. The panel is still built and refresh draws it
    // disabled.
    if (controller) {
        connect(controller, &PTZController::enabledChanged, this, &PTZPadView::refresh);
        connect(controller, &PTZController::movingChanged, this, &PTZPadView::refresh);
        connect(controller, &PTZController::statusTextChanged, this, &PTZPadView::refresh);
        connect(controller, &PTZController::lastErrorChanged, this, &PTZPadView::refresh);
        connect(controller, &PTZController::positionChanged, this, &PTZPadView::refresh);
        connect(controller, &PTZController::presetsChanged, this, &PTZPadView::rebuildPresets);
    }
    // rebuildPresets ends with refresh, so this call also draws the first state.
    rebuildPresets();
}

QWidget* PTZPadView::header()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon = smallLabel({}, box);
    m_title = smallLabel(QStringLiteral("color: rgba(255,255,255,230); font-size: 11px;"), box);
    m_chevron = new QToolButton(box);
    m_chevron->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none;"
                                            " color: rgba(255,255,255,179); font-size: 10px; }"));
    // The chevron only flips m_expanded; setExpanded redraws and tells the host.
    connect(m_chevron, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    row->addWidget(m_icon);
    row->addWidget(m_title);
    row->addSpacing(4);
    row->addStretch();
    row->addWidget(m_chevron);
    return box;
}

QWidget* PTZPadView::pad()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    // std::nullopt marks the centre cell, which becomes the home button instead of a direction.
    const std::array<std::array<std::optional<Direction>, 3>, 3> cells{{
        {Direction::UpLeft, Direction::Up, Direction::UpRight},
        {Direction::Left, std::nullopt, Direction::Right},
        {Direction::DownLeft, Direction::Down, Direction::DownRight},
    }};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const auto direction = cells[row][column];
            if (!direction) {
                m_home = new QToolButton(box);
                setCellSymbol(m_home, QStringLiteral("house"), 16);
                m_home->setFixedSize(42, 34);
                m_home->setStyleSheet(kCellStyle);
                m_home->setToolTip(QStringLiteral("回到默认位置"));
                connect(m_home, &QToolButton::clicked, this, [this] {
                    if (m_controller)
                        m_controller->goHome();
                });
                grid->addWidget(m_home, row, column);
                continue;
            }
            const Direction d = *direction;
            // A hold button starts the move on press and stops it on release. Both handlers check
            // that the controller still exists.
            auto* hold = new HoldButton(
                directionSymbol(d), QStringLiteral("按住向") + ptzDirectionLabel(d) + QStringLiteral("移动（松开停止）"),
                [this, d] {
                    if (m_controller)
                        m_controller->startMove(d);
                },
                [this] {
                    if (m_controller)
                        m_controller->stopMove();
                },
                box);
            // m_hold gets all eight directions, so holdButton's at() always finds its key.
            m_hold[d] = hold;
            grid->addWidget(hold, row, column);
        }
    }
    return box;
}

QWidget* PTZPadView::zoomRow()
{
    auto* box = new QWidget(this);
    box->setFixedWidth(kPadWidth);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // These actions call the controller without checking; zoomButton's wrapper checks it first and
    // drops the press when it is gone.
    m_zoomOut = zoomButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("缩小"), [this] { m_controller->zoom(-1); });
    m_zoomIn = zoomButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("放大"), [this] { m_controller->zoom(1); });
    m_save = zoomButton(QStringLiteral("bookmark"), QStringLiteral("把当前位置存为预置位"),
                        [this] { m_controller->saveCurrentAsPreset(QStringLiteral("位置")); });
    for (QToolButton* button : {m_zoomOut, m_zoomIn, m_save}) {
        // zoomButton created them under the panel; they are moved into the row's box so they lay
        // out inside it.
        button->setParent(box);
        row->addWidget(button, 1);
    }
    return box;
}

QToolButton* PTZPadView::zoomButton(const QString& symbol, const QString& help, std::function<void()> action)
{
    auto* button = new QToolButton(this);
    setCellSymbol(button, symbol, 15);
    button->setToolTip(help);
    button->setMinimumHeight(30);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(kCellStyle);
    connect(button, &QToolButton::clicked, this, [this, action = std::move(action)] {
        if (m_controller)
            action();
    });
    return button;
}

void PTZPadView::setExpanded(bool expanded)
{
    // An unchanged value returns early, so expandedChanged fires only on a real change.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    refresh();
    emit expandedChanged(expanded);
}

void PTZPadView::rebuildPresets()
{
    // Old preset buttons are deleted before new ones are built. Deleting a widget takes it out of
    // its layout, so the list holds only the current presets.
    for (QToolButton* button : m_presetButtons)
        delete button;
    m_presetButtons.clear();
    // Without a controller the list is empty, which hides the preset section in refresh.
    const QList<PTZController::Preset> presets = m_controller ? m_controller->presets() : QList<PTZController::Preset>();
    for (const PTZController::Preset& preset : presets) {
        auto* row = new QToolButton(m_presetSection);
        row->setText(preset.name);
        row->setIcon(QIcon(SymbolIcon::tinted(QStringLiteral("mappin.circle"), 12, QColor(255, 255, 255, 230))));
        row->setIconSize(QSize(12, 12));
        row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row->setToolTip(QStringLiteral("切换到预置位「") + preset.name + QStringLiteral("」"));
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255,255,255,31); color: rgba(255,255,255,230);"
                                          " border: none; border-radius: 5px; padding: 3px 6px; font-size: 11px;"
                                          " text-align: left; }"));
        // Each button captures its preset by value, so it stays valid when the controller's list
        // changes.
        connect(row, &QToolButton::clicked, this, [this, preset] {
            if (m_controller)
                m_controller->gotoPreset(preset);
        });
        m_presetList->addWidget(row);
        m_presetButtons << row;
    }
    refresh();
}

void PTZPadView::refresh()
{
    // Both flags are false once the controller is gone, which disables every control.
    const bool enabled = m_controller && m_controller->enabled();
    const bool moving = m_controller && m_controller->moving();
    const QString icon = moving ? QStringLiteral("dot.radiowaves.left.and.right") : QStringLiteral("move.3d");
    m_icon->setPixmap(SymbolIcon::tinted(icon, 13, moving ? QColor(0x34, 0xc7, 0x59) : QColor(255, 255, 255, 191)));
    m_icon->setProperty("symbol", icon);
    // moving can only be true with a live controller, so statusText is read safely here.
    m_title->setText(moving ? m_controller->statusText() : QStringLiteral("云台"));
    const QString chevron = m_expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    m_chevron->setIcon(QIcon(SymbolIcon::tinted(chevron, 11, QColor(255, 255, 255, 179))));
    m_chevron->setIconSize(QSize(11, 11));
    m_chevron->setProperty("symbol", chevron);
    m_chevron->setToolTip(m_expanded ? QStringLiteral("收起云台面板") : QStringLiteral("展开云台面板"));

    for (auto& [direction, hold] : m_hold)
        hold->setHoldEnabled(enabled);
    for (QToolButton* button : {m_home, m_zoomOut, m_zoomIn, m_save})
        button->setEnabled(enabled);

    // The divider and preset section appear only when at least one preset exists.
    const bool hasPresets = !m_presetButtons.isEmpty();
    m_presetDivider->setVisible(hasPresets);
    m_presetSection->setVisible(hasPresets);
    const auto error = m_controller ? m_controller->lastError() : std::nullopt;
    // The text is cleared when there is no error, so errorText never returns a stale message.
    m_error->setText(error ? QStringLiteral("⚠ ") + *error : QString());
    m_error->setVisible(error.has_value());
    const QString position = m_controller ? m_controller->position() : QString();
    m_position->setText(position);
    m_position->setVisible(!position.isEmpty());

    m_body->setVisible(m_expanded);
    // Expanded, the width is fixed at kExpandedWidth. Folded, the limits are lifted so adjustSize
    // can shrink the panel to the header.
    if (m_expanded) {
        setFixedWidth(kExpandedWidth);
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    adjustSize();
    // The host listens for this to keep the panel in its corner after the size changes.
    emit sizeChanged();
}

QString PTZPadView::titleText() const
{
    return m_title->text();
}

QString PTZPadView::iconSymbol() const
{
    return m_icon->property("symbol").toString();
}

QString PTZPadView::errorText() const
{
    // Reports empty while folded or while the label is hidden, even though the label may still
    // hold text.
    return m_expanded && !m_error->isHidden() ? m_error->text() : QString();
}

QString PTZPadView::positionText() const
{
    return m_expanded && !m_position->isHidden() ? m_position->text() : QString();
}

void PTZPadView::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // This runs on every hide, spontaneous or not, so minimising also ends a held move.
    if (m_controller)
        m_controller->stopMove();
}
