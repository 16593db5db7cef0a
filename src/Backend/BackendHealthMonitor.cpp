#include "Backend/BackendHealthMonitor.h"

BackendHealthMonitor& BackendHealthMonitor::shared()
{
    static BackendHealthMonitor* instance = new BackendHealthMonitor;  // lives as long as the process
    return *instance;
}

void BackendHealthMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    refresh();
}

void BackendHealthMonitor::refresh()
{
    // The gateway health check is not wired up yet: the status stays as it is.
}

void BackendHealthMonitor::setStatus(const Status& status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}
