/*
 * Lists AI events in a list view whose rows are painted by EventRowLook, and fetches their
 * snapshot thumbnails lazily. The delegate calls pictureToPaint() for each painted row. That maps
 * the event's snapshot path to an address through the FrameURL callback and returns a cropped
 * pixmap from m_thumbnails or the loader's cache. Otherwise it records the row in m_waiting and
 * queues the address in m_toAsk for askLoader() to hand to the loader after the paint.
 * pictureArrived() repaints the waiting rows, and answerArrived() forgets the request. Row heights
 * are measured up front, and the view's height is fixed to their sum.
 */
#include "UI/Analysis/EventRows.h"

#include "UI/Analysis/AnalysisPieces.h"
#include "UI/Analysis/EventRowLook.h"
#include "UI/Media/EventPanels.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <utility>

namespace {

// Room for every row of the longest list the screen shows, and some lists before it.
constexpr int kThumbnailsKept = 600;

}  // namespace

class EventRows::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A flat list: child indexes have no rows.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_events.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the tooltip is served here; the delegate reads events() directly for painting. The
        // bounds check returns an empty value for a stale row.
        if (role == Qt::ToolTipRole && index.row() < m_events.size())
            return AnalysisPieces::plainTip(m_events[index.row()].displayText());
        return {};
    }
    void set(const QList<AIEvent>& events)
    {
        // A reset makes the view drop its old rows and ask for size hints again.
        beginResetModel();
        m_events = events;
        endResetModel();
    }
    const QList<AIEvent>& events() const { return m_events; }

private:
    QList<AIEvent> m_events;
};

class EventRows::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(EventRows* rows) : QStyledItemDelegate(rows), m_rows(rows) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The full contents width, and the height cached by measureRows() when still valid.
        return {m_rows->contentsRect().width(), m_rows->rowHeight(index.row())};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        const AIEvent& event = m_rows->events().at(row);
        // Kept in a local for the whole paint, because face.picture points into it.
        const std::optional<QPixmap> picture = m_rows->pictureToPaint(row);
        EventRowLook::Face face;
        face.picture = picture ? &*picture : nullptr;
        // Set even when a picture exists; EventRowLook draws the symbol only when the picture is
        // null.
        face.symbol = AIEventRow::missingPictureSymbol(event);
        face.hovered = option.state & QStyle::State_MouseOver;
        EventRowLook::paint(painter, option.rect, event, option.font, option.palette, face);
    }

private:
    EventRows* m_rows;
};

EventRows::EventRows(FrameURL frameURL, QWidget* parent)
    : QListView(parent)
    , m_frameURL(std::move(frameURL))
    , m_model(new Model(this))
    , m_thumbnails(kThumbnailsKept)
{
    setObjectName(QStringLiteral("eventRows"));
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    // Tracking lets the mouse-over state, and with it the hover card, follow the pointer without a
    // button pressed.
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::NoFrame);
    // With both bars off and the height fixed to the rows' sum, the surrounding pane does the
    // scrolling.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    viewport()->setAutoFillBackground(false);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { emit eventActivated(index.row()); });
    // Zero high until measureRows() sizes the view for real events.
    setFixedHeight(0);
    setThumbLoader(ThumbLoader::shared());
}

void EventRows::setThumbLoader(ThumbLoader& loader)
{
    // Signals from the previous loader would otherwise still change this view's request state.
    if (m_loader)
        disconnect(m_loader, nullptr, this, nullptr);
    m_loader = &loader;
    // Cached pixmaps and pending requests are keyed to the old loader, so all of them are dropped.
    m_thumbnails.clear();
    m_asked.clear();
    m_waiting.clear();
    m_toAsk.clear();
    connect(m_loader, &ThumbLoader::imageLoaded, this, &EventRows::pictureArrived);
    connect(m_loader, &ThumbLoader::failedChanged, this, &EventRows::answerArrived);
    // A repaint makes the visible rows ask the new loader.
    viewport()->update();
}

void EventRows::setEvents(const QList<AIEvent>& events)
{
    m_model->set(events);
    // m_asked is kept, so an address already requested is not asked again for the new list.
    m_waiting.clear();  // rows register again when they are painted
    measureRows();
}

const QList<AIEvent>& EventRows::events() const
{
    return m_model->events();
}

QString EventRows::placeholderSymbol(int row) const
{
    const AIEvent& event = events().at(row);
    // An event without a snapshot path goes straight to the missing-picture symbol.
    if (!event.snapshotPath.isEmpty()) {
        const std::optional<QUrl> address = m_frameURL ? m_frameURL(event.snapshotPath) : std::nullopt;
        // Returns "" only when the loader already holds the image; a picture still loading keeps
        // the placeholder.
        if (address && m_loader && m_loader->cached(address->toString(QUrl::FullyEncoded)))
            return {};
    }
    return AIEventRow::missingPictureSymbol(event);
}

QRect EventRows::thumbRect(int row) const
{
    return EventRowLook::thumbRect(visualRect(m_model->index(row, 0)));
}

void EventRows::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Only the width changes wrapping. Ignoring height changes also stops the view's own
    // setFixedHeight() from re-measuring again.
    if (event->size().width() != event->oldSize().width())
        measureRows();
}

std::optional<QPixmap> EventRows::pictureToPaint(int row)
{
    const std::optional<QUrl> address = m_frameURL ? m_frameURL(events().at(row).snapshotPath) : std::nullopt;
    if (!address || !m_loader)
        return std::nullopt;
    const QString key = address->toString(QUrl::FullyEncoded);
    const qreal ratio = viewport()->devicePixelRatioF();
    // A cached pixmap is reused only at the current pixel ratio. After a move to a screen with a
    // different ratio, it is cropped again.
    if (const QPixmap* done = m_thumbnails.object(key); done && done->devicePixelRatio() == ratio)
        return *done;
    if (const std::optional<QImage> picture = m_loader->cached(key)) {
        const QPixmap thumbnail = EventRowLook::thumbnail(*picture, ratio);
        // QCache takes ownership of the heap copy and may evict it when the cache is full.
        m_thumbnails.insert(key, new QPixmap(thumbnail));
        return thumbnail;
    }
    // A failed address gets no picture and no new request.
    if (m_loader->hasFailed(key))
        return std::nullopt;
    // The row is recorded even if the address was already requested, so every painted row showing
    // this picture is repainted when it arrives.
    m_waiting[key].insert(row);
    // m_asked stops repeated paints from sending duplicate requests until the loader answers.
    if (!m_asked.contains(key)) {
        m_asked.insert(key);
        m_toAsk << *address;
        // Asked after the paint, never from inside it.
        if (m_toAsk.size() == 1)
            QMetaObject::invokeMethod(this, &EventRows::askLoader, Qt::QueuedConnection);
    }
    return std::nullopt;
}

void EventRows::askLoader()
{
    // The queue is emptied first, so the next paint starts a new batch. If the loader is gone, the
    // batch is simply dropped.
    const QList<QUrl> addresses = std::exchange(m_toAsk, {});
    if (!m_loader)
        return;
    for (const QUrl& address : addresses)
        m_loader->load(address);
}

void EventRows::pictureArrived(const QString& key)
{
    m_asked.remove(key);
    // take() removes the entry. The row check keeps visualRect() off rows past the current list.
    for (int row : m_waiting.take(key)) {
        if (row < m_model->rowCount({}))
            viewport()->update(visualRect(m_model->index(row, 0)));
    }
}

void EventRows::answerArrived(const QString& key)
{
    // A failed picture keeps the placeholder the rows already show.
    m_asked.remove(key);
    // The waiting rows are dropped; once the loader reports the address as failed,
    // pictureToPaint() stops asking for it.
    m_waiting.remove(key);
}

int EventRows::rowHeight(int row) const
{
    // The cached value is used only when measured at the current width. During a resize before
    // measureRows(), the height is computed directly.
    if (row < m_heights.size() && m_measuredWidth == contentsRect().width())
        return m_heights[row];
    return EventRowLook::height(events().at(row), contentsRect().width(), font());
}

void EventRows::measureRows()
{
    // Records the width so rowHeight() can tell when the cached heights are stale.
    m_measuredWidth = contentsRect().width();
    m_heights.clear();
    m_heights.reserve(events().size());
    int total = 0;
    for (const AIEvent& event : events()) {
        m_heights << EventRowLook::height(event, m_measuredWidth, font());
        total += m_heights.last();
    }
    // The sum includes each row's spacing, so every row fits without an inner scroll.
    setFixedHeight(total);
    // A delayed layout makes the view fetch the new size hints once, after the current event.
    scheduleDelayedItemsLayout();
}
