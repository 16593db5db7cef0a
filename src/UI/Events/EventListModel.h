#pragma once

#include "Events/EventModels.h"

#include <QAbstractListModel>
#include <QSet>
#include <QUuid>

#include <optional>

class EventStore;

// The rows of the event list: the store's history, in its order, through the three
// filters. Recomputed by one pass over the history whenever the store or a filter changes.
class EventListModel : public QAbstractListModel {
    Q_OBJECT

public:
    struct Filter {
        std::optional<QUuid> device;   // none: every device
        QSet<CameraEventKind> kinds;   // empty: every kind
        bool onlyActive = false;

        bool accepts(const CameraEvent& event) const;
        friend bool operator==(const Filter&, const Filter&) = default;
    };

    explicit EventListModel(EventStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const CameraEvent& eventAt(int row) const { return m_rows.at(row); }
    const QList<CameraEvent>& rows() const { return m_rows; }

    const Filter& filter() const { return m_filter; }
    void setFilter(const Filter& filter);

    // Counts over the whole history, whatever the filters.
    qsizetype totalCount() const;
    qsizetype unreadCount() const;

    static QList<CameraEvent> filtered(const QList<CameraEvent>& events, const Filter& filter);

private:
    void rebuild();

    EventStore& m_store;
    Filter m_filter;
    QList<CameraEvent> m_rows;
};
