/*
 * Asks the desktop file manager, over the D-Bus session bus, to show a file selected. It falls
 * back to opening the file's folder with QDesktopServices when there is no bus connection or the
 * call ends in an error. Both failure paths go through openFolderInstead. That function logs a
 * warning and calls onFailed only if the folder cannot be opened either, and only while context
 * still exists. Context is tracked through a QPointer taken before any work starts.
 */
#include "UI/Playback/FileReveal.h"

#include "Log/LogCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

// Shared by both failure paths; `why` is the bus or call error text, carried into the log line.
void openFolderInstead(const QString& path, const QString& why, const QPointer<QObject>& context,
                       const std::function<void(const QString&)>& onFailed)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return;
    LogCenter::shared().warn(QStringLiteral("回放"), QStringLiteral("在文件管理器中显示失败（%1）：%2；打开所在文件夹 %3 也失败")
                                                      .arg(file.fileName(), why, folder));
    // The QPointer turns null once context is destroyed, so a late reply after the owner is gone
    // reaches no callback.
    if (context && onFailed)
        onFailed(QStringLiteral("无法在文件管理器中显示「%1」：没有可用的文件管理器，也打不开所在文件夹 %2")
                     .arg(file.fileName(), folder));
}

}  // namespace

void revealFile(const QString& path, QObject* context, std::function<void(const QString& text)> onFailed)
{
    const QPointer<QObject> guard(context);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // A call on no connection never finishes: no watcher would ever hear of it.
        openFolderInstead(path, bus.lastError().message().isEmpty() ? QStringLiteral("没有 D-Bus 会话总线")
                                                                    : bus.lastError().message(),
                          guard, onFailed);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id; here the list holds one URI and the
    // startup id is empty.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asked without waiting: a file manager that is slow to answer never holds the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, guard, onFailed = std::move(onFailed)](QDBusPendingCallWatcher* done) {
                         // deleteLater frees the watcher after this slot returns, whether the call
                         // succeeded or failed.
                         done->deleteLater();
                         if (done->isError())
                             openFolderInstead(path, done->error().message(), guard, onFailed);
                     });
}
