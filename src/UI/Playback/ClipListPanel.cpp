/*
 * Shows the controller's clips for the selected day as a list of custom row widgets, or an
 * empty-state page when there are none. rebuild compares the new clips with the shown ones by id:
 * with the same ids it only refreshes texts, otherwise it recreates every row. Each row's labels
 * carry a "part" property equal to the constants below, which updateRow uses to know what to set,
 * so rebuild's parts list must keep their order. m_filling marks row changes made by code, so
 * currentRowChanged does not write them back to the controller as a selection. The row menu
 * forwards reveal, play and trash to the controller.
 */
#include "UI/Playback/ClipListPanel.h"

#include "Playback/PlaybackViewModel.h"
#include "Playback/RecordingLibrary.h"
#include "UI/Common/SymbolIcon.h"
#include "UI/Playback/PlaybackController.h"
#include "UI/Playback/PlaybackLabels.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The values of each row label's "part" property, equal to the label's index in rebuild's parts
// list.
constexpr int kSymbolLabel = 0, kRangeLabel = 1, kDetailsLabel = 2, kEmptyMark = 3, kPercentLabel = 4;

}  // namespace

ClipListPanel::ClipListPanel(PlaybackController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(12, 8, 12, 8);
    m_day = new QLabel(this);
    QFont bold = m_day->font();
    bold.setBold(true);
    m_day->setFont(bold);
    heading->addWidget(m_day);
    heading->addStretch(1);
    m_count = PlaybackLabels::caption(this);
    heading->addWidget(m_count);
    column->addLayout(heading);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    m_stack = new QStackedWidget(this);
    m_list = new QListWidget(m_stack);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Stack page 0 is the list and page 1 the empty state; showsEmptyState and rebuild rely on
    // these indices.
    m_stack->addWidget(m_list);
    auto* empty = new QWidget(m_stack);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* symbol = SymbolIcon::tintedLabel(QStringLiteral("film.slash"), 30, QColor(0x6e, 0x6e, 0x6e), empty);
    symbol->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(symbol);
    m_emptyTitle = new QLabel(empty);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyTitle);
    m_emptyHint = PlaybackLabels::caption(empty, PlaybackLabels::kCaption2);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    // The hint's second line is the recordings folder, with the home folder shortened to a tilde.
    m_emptyHint->setText(QStringLiteral("录像由录制服务（recorder）写入\n") + recordingsFolderText());
    emptyColumn->addWidget(m_emptyHint);
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);
    column->addWidget(m_stack, 1);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Only user choices reach the controller; row -1 from a cleared list and rows past m_clips
        // are ignored.
        if (!m_filling && row >= 0 && row < m_clips.size())
            m_controller->setSelectedClipID(m_clips.at(row).id);
    });
    connect(m_list, &QListWidget::customContextMenuRequested, this, &ClipListPanel::showMenu);
    // Fills the list and heading at once from the controller's current state.
    rebuild();
}

QString ClipListPanel::recordingsFolderText()
{
    QString folder = RecordingLibrary::defaultRoot() + u'/';
    const QString home = QDir::homePath();
    // Home becomes a tilde only when the folder lies inside it: /home/u/Rec/ becomes ~/Rec/. The
    // trailing slash keeps /home/u2/Rec/ from matching the home /home/u.
    if (folder.startsWith(home + u'/'))
        folder = u'~' + folder.mid(home.size());
    return folder;
}

bool ClipListPanel::showsEmptyState() const
{
    return m_stack->currentIndex() == 1;
}

void ClipListPanel::refreshHeading()
{
    // The day is shown in local time.
    m_day->setText(m_controller->selectedDay().toLocalTime().toString(QStringLiteral("yyyy-MM-dd")));
    m_count->setText(QStringLiteral("%1 段").arg(m_clips.size()));
}

void ClipListPanel::rebuild()
{
    const QList<RecordingClip> clips = m_controller->dayClips();
    // Same ids in the same order; other clip fields may differ and are handled by the text refresh
    // below.
    const bool sameRows = clips.size() == m_clips.size() &&
                          std::equal(clips.cbegin(), clips.cend(), m_clips.cbegin(),
                                     [](const RecordingClip& a, const RecordingClip& b) { return a.id == b.id; });
    const bool noCameras = m_controller->library()->cameras().isEmpty();
    // An empty library and an empty day get different titles, and only the empty library shows the
    // folder hint.
    m_emptyTitle->setText(noCameras ? QStringLiteral("录像目录为空") : QStringLiteral("这一天没有录像"));
    m_emptyHint->setVisible(noCameras);
    m_stack->setCurrentIndex(clips.isEmpty() ? 1 : 0);
    if (sameRows) {
        m_clips = clips;  // lengths may have been learned
        for (int row = 0; row < m_clips.size(); ++row)
            updateRow(row);
        refreshHeading();
        return;
    }
    // m_filling stays set while clear() and the new items move the current row, so the
    // controller's selection is not overwritten.
    m_filling = true;
    m_clips = clips;
    m_list->clear();
    for (int row = 0; row < m_clips.size(); ++row) {
        auto* item = new QListWidgetItem(m_list);
        // The row widget starts without a parent; setItemWidget places it in the list's viewport.
        auto* widget = new QWidget;
        auto* layout = new QHBoxLayout(widget);
        layout->setContentsMargins(6, 3, 6, 3);
        auto* symbol = new QLabel(widget);
        symbol->setFixedWidth(18);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* range = new QLabel(widget);
        range->setTextFormat(Qt::PlainText);
        auto* detailsRow = new QHBoxLayout;
        detailsRow->setSpacing(4);  // else it takes the column's 0 and the mark runs into the size
        auto* details = PlaybackLabels::caption(widget, PlaybackLabels::kCaption2);
        auto* mark = PlaybackLabels::caption(widget, PlaybackLabels::kCaption2);
        mark->setText(QStringLiteral("空段"));
        mark->setStyleSheet(QStringLiteral("color: orange;"));
        detailsRow->addWidget(details);
        detailsRow->addWidget(mark);
        detailsRow->addStretch(1);
        texts->addWidget(range);
        texts->addLayout(detailsRow);
        auto* percent = PlaybackLabels::caption(widget, PlaybackLabels::kCaption2);
        layout->addWidget(symbol);
        layout->addLayout(texts, 1);
        layout->addWidget(percent);
        const QList<QWidget*> parts{symbol, range, details, mark, percent};
        for (int i = 0; i < parts.size(); ++i)
            parts[i]->setProperty("part", i);
        item->setSizeHint(widget->sizeHint());
        m_list->setItemWidget(item, widget);
        updateRow(row);
    }
    m_filling = false;
    refreshHeading();
    // Puts the controller's selection back onto the new rows and refreshes every row.
    refreshSelection();
}

void ClipListPanel::updateRow(int row)
{
    // Nothing to update when the row has no widget.
    QWidget* widget = m_list->itemWidget(m_list->item(row));
    if (!widget)
        return;
    const RowTexts texts = rowTexts(row);
    // Labels are told apart by their part property, not by their order among the children.
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        switch (label->property("part").toInt()) {
        case kSymbolLabel: {
            const auto& playing = m_controller->playback()->current();
            const bool isCurrent = playing && playing->id == m_clips.at(row).id;
            // The current clip gets the highlight tint whether or not it plays; only the symbol
            // depends on playing.
            const QColor color = isCurrent ? palette().color(QPalette::Highlight) : QColor(0x6e, 0x6e, 0x6e);
            // A new pixmap repaints the label: only when the symbol or its tint changes.
            if (label->property("symbol").toString() == texts.symbol && label->property("tint").value<QColor>() == color)
                break;
            label->setPixmap(SymbolIcon::tinted(texts.symbol, 16, color));
            label->setProperty("symbol", texts.symbol);
            label->setProperty("tint", color);
            break;
        }
        case kRangeLabel:
            label->setText(texts.range);
            break;
        case kDetailsLabel:
            label->setText(texts.details);
            break;
        case kEmptyMark:
            // For a clip that is not empty, the mark is hidden rather than cleared.
            label->setVisible(texts.emptyMark);
            break;
        case kPercentLabel:
            label->setText(texts.percent);
            break;
        }
    }
}

ClipListPanel::RowTexts ClipListPanel::rowTexts(int row) const
{
    RowTexts texts;
    // A row out of range gives empty texts and no mark.
    if (row < 0 || row >= m_clips.size())
        return texts;
    const RecordingClip& clip = m_clips.at(row);
    const PlaybackViewModel* playback = m_controller->playback();
    const bool isCurrent = playback->current() && playback->current()->id == clip.id;
    // The filled play symbol appears only while the current clip plays; a paused current clip
    // keeps the plain symbol with the highlight tint.
    texts.symbol = isCurrent && playback->isPlaying() ? QStringLiteral("play.circle.fill") : QStringLiteral("video.circle");
    texts.range = clip.rangeText();
    texts.details = clip.durationText() + QStringLiteral(" · ") + clip.sizeText();
    texts.emptyMark = clip.isEmpty();
    // The percent is truncated, not rounded, so progress 0.999 shows 99%. It is not shown while
    // the duration is zero or unknown.
    if (isCurrent && playback->duration() > 0)
        texts.percent = QStringLiteral("%1%").arg(qint64(std::trunc(playback->progress() * 100)));
    return texts;
}

void ClipListPanel::refreshSelection()
{
    const auto& id = m_controller->selectedClipID();
    int row = -1;
    // With no selection the loop stops at once and row stays -1, which clears the list's current
    // row. With duplicate ids the last match wins.
    for (int i = 0; id && i < m_clips.size(); ++i) {
        if (m_clips.at(i).id == *id)
            row = i;
    }
    // Guarded so that setting the row from code is not sent back to the controller as a new
    // selection.
    m_filling = true;
    m_list->setCurrentRow(row);
    m_filling = false;
    if (row >= 0)
        m_list->scrollToItem(m_list->item(row), QAbstractItemView::PositionAtCenter);
    for (int i = 0; i < m_clips.size(); ++i)
        updateRow(i);
}

void ClipListPanel::refreshCurrentRow()
{
    const auto& current = m_controller->playback()->current();
    // Updates only the rows of the playing clip; nothing happens when no clip is current.
    for (int i = 0; current && i < m_clips.size(); ++i) {
        if (m_clips.at(i).id == current->id)
            updateRow(i);
    }
}

void ClipListPanel::showMenu(const QPoint& position)
{
    // A click outside every row gives a null item and row -1, so no menu opens.
    const int row = m_list->row(m_list->itemAt(position));
    if (row < 0 || row >= m_clips.size())
        return;
    // The clip is copied into each action, so an action still has it if m_clips is replaced while
    // the menu is open.
    const RecordingClip clip = m_clips.at(row);
    QMenu menu(this);
    menu.addAction(QStringLiteral("在文件管理器中显示"), this, [this, clip] { m_controller->reveal(clip.id); });
    menu.addAction(QStringLiteral("播放"), this, [this, clip] { m_controller->setSelectedClipID(clip.id); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("移入废纸篓"), this, [this, clip] { m_controller->requestTrash(clip); });
    // exec blocks until the menu closes; the position is mapped from viewport to screen
    // coordinates.
    menu.exec(m_list->viewport()->mapToGlobal(position));
}
