/*
 * Builds the day timeline region and keeps it in step with a PlaybackController. The strip's
 * presses, drags and hovers go to the controller. The owner calls refreshClips when the day's clip
 * list changes and refreshPosition when the played position or hover read-out changes.
 * refreshClips passes the clips and the day start to the strip and updates the count label. It
 * always ends in refreshPosition, so a new list also moves the cursor and updates the chip. The
 * chip is restyled only when the controller's dragging state flips, which m_chipDragging tracks.
 */
#include "UI/Playback/DayTimelinePanel.h"

#include "Playback/PlaybackViewModel.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Playback/DayTimeline.h"
#include "UI/Playback/PlaybackController.h"
#include "UI/Playback/PlaybackLabels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DayTimelinePanel::DayTimelinePanel(PlaybackController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(4);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(PlaybackLabels::caption(this, PlaybackLabels::kCaption, QStringLiteral("当日时间轴"), true));
    auto* hint = PlaybackLabels::caption(this, PlaybackLabels::kCaption2, QStringLiteral("拖动游标定位到任意时刻"));
    hint->setStyleSheet(QStringLiteral("color: #6e6e6e;"));
    title->addWidget(hint);
    title->addStretch(1);
    auto* chip = new QWidget(this);
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setObjectName(QStringLiteral("readoutChip"));
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(6, 1, 6, 1);
    chipRow->setSpacing(4);
    m_chipSymbol = new QLabel(chip);
    m_chipText = PlaybackLabels::caption(chip);
    chipRow->addWidget(m_chipSymbol);
    chipRow->addWidget(m_chipText);
    title->addWidget(chip);
    m_count = PlaybackLabels::caption(this, PlaybackLabels::kCaption2);
    title->addWidget(m_count);
    column->addLayout(title);

    m_strip = new DayTimeline(this);
    m_strip->setFixedHeight(44);
    // The strip reports moments, not clip offsets. The controller hit-tests them against the day's
    // clips, and isFinal marks the release that ends a drag.
    m_strip->onScrub = [controller](const QDateTime& moment, bool isFinal) { controller->scrubToMoment(moment, isFinal); };
    // Hover sets the controller's read-out moment, which readoutText prefers over the played
    // position; nullopt hands the read-out back to the position.
    m_strip->onHover = [controller](const std::optional<QDateTime>& moment) { controller->setTimelineReadout(moment); };
    column->addWidget(m_strip);

    auto* hours = new QHBoxLayout;
    const QStringList labels{"00:00", "06:00", "12:00", "18:00", "24:00"};
    // A stretch goes between each pair of labels and none after the last, so 00:00 sits at the
    // left edge and 24:00 at the right.
    for (const QString& text : labels) {
        auto* label = PlaybackLabels::caption(this, PlaybackLabels::kCaption2, text);
        label->setStyleSheet(QStringLiteral("color: #6e6e6e;"));
        hours->addWidget(label);
        if (text != labels.last())
            hours->addStretch(1);
    }
    column->addLayout(hours);
    // Fills the strip once at construction. Because refreshClips ends in refreshPosition, the chip
    // starts with both text and a style.
    refreshClips();
}

void DayTimelinePanel::refreshClips()
{
    const auto clips = m_controller->dayClips();
    m_strip->setClips(clips);
    m_strip->setDayStart(m_controller->dayStart());
    // An empty day hides the count instead of showing zero. Clips are start-ascending, so first()
    // is the earliest: three clips starting at 08:15:02 read "3 段 · 最早 08:15:02".
    m_count->setVisible(!clips.isEmpty());
    if (!clips.isEmpty()) {
        m_count->setText(QStringLiteral("%1 段 · 最早 ").arg(clips.size()) +
                         clips.first().start.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    }
    refreshPosition();
}

void DayTimelinePanel::refreshPosition()
{
    const PlaybackViewModel* playback = m_controller->playback();
    // With no current clip, the strip gets nullopt as the clip id, paired with the player's
    // position.
    m_strip->setCurrent(playback->current() ? std::optional<QString>(playback->current()->id) : std::nullopt,
                        playback->position());
    m_chipText->setText(m_controller->readoutText());
    const bool dragging = m_controller->timelineDragging();
    if (m_chipDragging == dragging)
        return;  // restyling repaints the whole chip
    // m_chipDragging starts as nullopt, which never equals a bool, so the first call always sets
    // the chip's look.
    m_chipDragging = dragging;
    const QString symbol = dragging ? QStringLiteral("hand.draw") : QStringLiteral("smallcircle.filled.circle");
    const QColor color = dragging ? palette().color(QPalette::Highlight) : QColor(0x6e, 0x6e, 0x6e);
    m_chipSymbol->setPixmap(SymbolIcon::tinted(symbol, 12, color));
    m_chipSymbol->setProperty("symbol", symbol);
    m_chipText->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    // The chip's background is styled through its object name; its alpha is 150 while dragging and
    // 64 otherwise.
    m_chipText->parentWidget()->setStyleSheet(
        QStringLiteral("#readoutChip { background: rgba(128,128,128,%1); border-radius: 8px; }").arg(dragging ? 150 : 64));
}
