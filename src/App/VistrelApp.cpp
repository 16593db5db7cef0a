#include "App/VistrelApp.h"

#include "App/AppDelegate.h"
#include "App/DataFilesReader.h"
#include "App/TerminationSignals.h"
#include "Events/EventStore.h"
#include "Backend/GatewayClient.h"
#include "Devices/DeviceStore.h"
#include "Log/LogCenter.h"
#include "UI/MainWindow/MainView.h"
#include "UI/Startup/StartupSequence.h"

#include <QApplication>

VistrelApp::VistrelApp(const QStringList& arguments, TerminationSignals& termination, QObject* parent)
    : QObject(parent)
    , m_delegate(new AppDelegate(this))
    , m_signals(termination)
    , m_reader(new DataFilesReader(this))
{
    if (const QString line = argumentLine(arguments); !line.isEmpty())
        LogCenter::shared().info(QStringLiteral("启动"), line);
    connect(qApp, &QCoreApplication::aboutToQuit, m_delegate,
            [this] { m_delegate->applicationWillTerminate(m_sharedStoresOpen); });
    // A signal that came before this point is taken up by the event loop, so it quits too.
    connect(&m_signals, &TerminationSignals::terminationRequested, this, &QCoreApplication::quit);
    m_signals.setLastWrites([] { EventStore::saveSharedUnsavedNow(); });
    // The session is restored at start-up, not when the analysis screen first opens: a
    // token an older build left in the settings file moves to the keyring now.
    GatewayClient::shared();
}

VistrelApp::~VistrelApp()
{
    m_signals.setLastWrites({});
    for (const QPointer<MainView>& window : m_windows)
        delete window.data();
}

QString VistrelApp::argumentLine(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return {};
    return QStringLiteral("命令行参数：") + arguments.mid(1).join(QLatin1Char(' '));
}

void VistrelApp::openWindow()
{
    const bool withSharedStores = !m_sharedStoresAsked;
    m_sharedStoresAsked = true;
    m_reader->start(withSharedStores, [this](DataFilesReader::Contents contents) {
        if (contents.capabilities)
            CapabilityStore::adoptShared(std::move(*contents.capabilities));
        if (contents.events)
            EventStore::adoptShared(std::move(*contents.events));
        m_sharedStoresOpen = true;
        DeviceStore::Dependencies store;
        store.preread = std::move(contents.devices);
        auto* window = new MainView(new DeviceStore(std::move(store)));
        window->setAttribute(Qt::WA_DeleteOnClose);
        connect(window, &MainView::newWindowRequested, this, &VistrelApp::openWindow);
        new StartupSequence(*window);  // runs when the window is first shown
        m_windows << window;
        window->show();
    });
}

QList<MainView*> VistrelApp::windows() const
{
    QList<MainView*> open;
    for (const QPointer<MainView>& window : m_windows) {
        if (window)
            open << window.data();
    }
    return open;
}
