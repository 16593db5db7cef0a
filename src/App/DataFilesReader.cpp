/*
 * Each start() call reads the files on a new QThread and posts the result back to the reader
 * through a queued call. m_running holds threads not yet cleaned up, so the destructor can wait
 * for them.
 */
#include "App/DataFilesReader.h"

#include "Core/AppPaths.h"

#include <QThread>

#include <memory>
#include <utility>

DataFilesReader::DataFilesReader(QObject* parent) : DataFilesReader(Read(readFiles), parent) {}

DataFilesReader::DataFilesReader(Read read, QObject* parent) : QObject(parent), m_read(std::move(read)) {}

DataFilesReader::~DataFilesReader()
{
    // Waiting keeps a worker from posting to a destroyed reader. Threads still listed were never
    // handed to deleteLater, so they are deleted here.
    for (QThread* thread : std::as_const(m_running)) {
        thread->wait();
        delete thread;
    }
}

DataFilesReader::Contents DataFilesReader::readFiles(bool withSharedStores)
{
    Contents contents;
    contents.devices = readDeviceListFile(AppPaths::filePath(QStringLiteral("devices.json")));
    if (withSharedStores) {
        contents.capabilities = CapabilityStore::readFile(AppPaths::filePath(QStringLiteral("capabilities.json")));
        contents.events = EventHistoryRead::of(AppPaths::filePath(QStringLiteral("events.json")));
    }
    return contents;
}

void DataFilesReader::start(bool withSharedStores, std::function<void(Contents)> done)
{
    QThread* thread = QThread::create([this, read = m_read, withSharedStores, done = std::move(done)]() mutable {
        // Shared, so the queued call can be copied; the contents are moved out once.
        auto contents = std::make_shared<Contents>(read(withSharedStores));
        QMetaObject::invokeMethod(
            this, [done = std::move(done), contents] { done(std::move(*contents)); }, Qt::QueuedConnection);
    });
    thread->setObjectName(QStringLiteral("vtl-data-files"));
    m_running << thread;
    // Runs on the reader's thread after the worker ends. It forgets the thread and deletes it
    // later rather than inside its own finished signal.
    connect(thread, &QThread::finished, this, [this, thread] {
        m_running.removeOne(thread);
        thread->deleteLater();
    });
    thread->start();
}
