/*
 * Each time the store's alert changes, schedules a delayed clear that acts only if no later change
 * happened and the same alert is still current. A generation counter makes earlier timers void,
 * and the constructor calls alertChanged once so an alert already present gets timed too.
 */
#include "UI/MainWindow/AlertBannerTimer.h"

#include "Events/EventStore.h"

#include <QPointer>
#include <QTimer>

AlertBannerTimer::AlertBannerTimer(EventStore& store, QObject* parent, Scheduler scheduler)
    : QObject(parent)
    , m_store(store)
    , m_scheduler(std::move(scheduler))
{
    // The default scheduler is a single-shot QTimer with this object as its context.
    if (!m_scheduler) {
        m_scheduler = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            QTimer::singleShot(delay, this, std::move(fire));
        };
    }
    connect(&store, &EventStore::alertEventChanged, this, &AlertBannerTimer::alertChanged);
    alertChanged();
}

void AlertBannerTimer::alertChanged()
{
    const auto& alert = m_store.alertEvent();
    const QUuid id = alert ? alert->id : QUuid();
    if (id == m_shownID)
        return;
    m_shownID = id;
    const quint64 generation = ++m_generation;  // a timer of an earlier alert no longer counts
    if (id.isNull())
        return;
    m_scheduler(kDisplayTime, [self = QPointer<AlertBannerTimer>(this), generation, id] {
        if (!self || self->m_generation != generation)
            return;
        const auto& current = self->m_store.alertEvent();
        if (current && current->id == id)
            self->m_store.setAlertEvent(std::nullopt);
    });
}
