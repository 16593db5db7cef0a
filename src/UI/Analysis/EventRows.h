#pragma once

#include "Analysis/AIEvent.h"
#include "UI/Media/ThumbLoader.h"

#include <QCache>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>

// A list of AI events drawn by one row delegate that looks like the shared event row:
// snapshot thumbnail, time, camera and up to three lines of the event's text. Tall enough
// for every row, so the pane around it scrolls, not the list.
//
// Pictures come from a thumbnail loader. Only rows that are painted ask for theirs, and
// each address is asked for once: later paints wait for the loader's answer, and a
// loaded or failed address is never asked again. A picture that arrives repaints the
// rows waiting for it.
class EventRows : public QListView {
    Q_OBJECT

public:
    // The snapshot address of a snapshot path; none for an empty path.
    using FrameURL = std::function<std::optional<QUrl>(const QString& snapshotPath)>;

    explicit EventRows(FrameURL frameURL, QWidget* parent = nullptr);  // asks ThumbLoader::shared()

    void setThumbLoader(ThumbLoader& loader);
    void setEvents(const QList<AIEvent>& events);
    const QList<AIEvent>& events() const;

    // What a row's snapshot box shows now: "" for the picture, else the placeholder
    // symbol ("photo.badge.exclamationmark" without a snapshot, "photo" otherwise).
    QString placeholderSymbol(int row) const;
    // A row's snapshot box, in the viewport's coordinates.
    QRect thumbRect(int row) const;

signals:
    void eventActivated(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Model;
    class Delegate;

    // The picture for a row being painted; asks the loader when it has none yet.
    std::optional<QPixmap> pictureToPaint(int row);
    int rowHeight(int row) const;
    void measureRows();
    void askLoader();
    void pictureArrived(const QString& key);
    void answerArrived(const QString& key);

    FrameURL m_frameURL;
    QPointer<ThumbLoader> m_loader;
    Model* m_model;
    QList<int> m_heights;  // per row, at m_measuredWidth
    int m_measuredWidth = -1;
    QCache<QString, QPixmap> m_thumbnails;   // pictures cropped to the box, by address
    QSet<QString> m_asked;                   // asked, no answer yet
    QHash<QString, QSet<int>> m_waiting;     // rows painted without their picture, by address
    QList<QUrl> m_toAsk;
};
