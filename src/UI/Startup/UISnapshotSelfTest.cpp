/*
 * Runs the snapshot tour as a chain of single-shot scaled delays: step(index) waits that entry's
 * time, captures the window if the entry names a picture, applies the entry's navigation change,
 * then schedules the next entry, so only one wait is pending at any moment. Each navigation change
 * sets up the screen that the following entry captures. captureUISnapshot is static, works on any
 * QWidget, and logs and returns on each failure instead of stopping the tour.
 */
#include "UI/Startup/UISnapshotSelfTest.h"

#include "Log/LogCenter.h"
#include "Devices/DeviceStore.h"
#include "UI/MainWindow/MainView.h"
#include "UI/Common/PrivateFile.h"
#include "UI/Common/ScaledDelay.h"

#include <QBuffer>
#include <QDir>
#include <QPixmap>

namespace {

const QString kCategory = QStringLiteral("UI快照");

struct TourStep {
    int waitMs;
    int picture;  // index into fileNames(), or -1
    void (*then)(NavigationState& s, const QList<CameraDevice>& devices);
};

// Each change prepares the next entry's picture: entry 0 captures picture 0 at 55 s, then hides
// the sidebar, so picture 1 (collapsed) follows 1.5 s later. Entry 2 takes no picture and only
// opens events, which entry 3 captures. At scale 1 the waits add up to 88 000 ms.
const TourStep kTour[] = {
    {55000, 0, [](NavigationState& s, const QList<CameraDevice>&) { s.showSidebar = false; }},
    {1500, 1, [](NavigationState& s, const QList<CameraDevice>&) { s.showSidebar = true; }},
    {1500, -1,
     [](NavigationState& s, const QList<CameraDevice>&) {
         s.showMonitor = false;
         s.showEvents = true;
         s.selectedDevice.reset();
     }},
    {3000, 2,
     [](NavigationState& s, const QList<CameraDevice>& devices) {
         s.showEvents = false;
         s.showMonitor = false;
         s.showPlayback = false;
         // Entry 2 has already cleared the selection, so with no devices picture 3 is taken with
         // nothing selected.
         if (!devices.isEmpty())
             s.selectedDevice = devices.first().id;
     }},
    {9000, 3,
     [](NavigationState& s, const QList<CameraDevice>&) {
         s.showEvents = false;
         s.showMonitor = false;
         s.showPlayback = true;
         s.selectedDevice.reset();
     }},
    {8000, 4,
     [](NavigationState& s, const QList<CameraDevice>&) {
         s.showEvents = false;
         s.showMonitor = false;
         s.showPlayback = false;
         s.showAnalysis = true;
         s.selectedDevice.reset();
     }},
    {10000, 5, nullptr},
};

QString scaleText(double scale)
{
    QString text = QString::number(scale);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace

const QStringList& UISnapshotSelfTest::fileNames()
{
    static const QStringList names{
        QStringLiteral("vtl-ui-1-sidebar.png"), QStringLiteral("vtl-ui-2-collapsed.png"),
        QStringLiteral("vtl-ui-3-events.png"),  QStringLiteral("vtl-ui-4-single.png"),
        QStringLiteral("vtl-ui-5-playback.png"), QStringLiteral("vtl-ui-6-analysis.png"),
    };
    return names;
}

UISnapshotSelfTest::UISnapshotSelfTest(MainView& window, Options options, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_options(std::move(options))
{
}

void UISnapshotSelfTest::run(std::function<void()> done)
{
    m_done = std::move(done);
    step(0);
}

void UISnapshotSelfTest::step(int index)
{
    // Past the last entry the end line is logged and done runs; an empty done is skipped.
    if (index == std::ssize(kTour)) {
        LogCenter::shared().info(kCategory, QStringLiteral("UI 快照自测结束"));
        if (m_done)
            m_done();
        return;
    }
    const TourStep& current = kTour[index];
    // The time scale multiplies each wait; at 0.1 the first picture comes 5.5 s in.
    afterScaled(this, m_options.timeScale, std::chrono::milliseconds(current.waitMs), [this, index, current] {
        if (current.picture >= 0)
            captureUISnapshot(m_window, QDir(m_options.folder).filePath(fileNames()[current.picture]));
        if (current.then) {
            // The device list is read when the step fires, not when the tour starts, so a
            // discovery that finishes mid-tour decides which camera is selected.
            const QList<CameraDevice> devices = m_window.store().devices();
            m_window.navigate([&](MainNavigation& n) { n.apply([&](NavigationState& s) { current.then(s, devices); }); });
        }
        step(index + 1);
    });
}

void UISnapshotSelfTest::captureUISnapshot(QWidget& window, const QString& path)
{
    LogCenter& log = LogCenter::shared();
    // A hidden or minimized window only loses this picture; the tour still goes on.
    if (!window.isVisible() || window.isMinimized()) {
        log.warn(kCategory, QStringLiteral("找不到可用窗口，跳过"));
        return;
    }
    const double scale = window.devicePixelRatioF();
    const QSize size = window.size();
    if (size.width() <= 1 || size.height() <= 1) {
        log.warn(kCategory, QStringLiteral("创建绘图上下文失败"));
        return;
    }
    const QPixmap picture = window.grab();
    if (picture.isNull()) {
        log.warn(kCategory, QStringLiteral("创建绘图上下文失败"));
        return;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A PNG that fails to encode or comes out empty is skipped without a log line.
    if (!picture.save(&buffer, "PNG") || png.isEmpty())
        return;
    // replaceAtomically returns failure text, or nothing once the file is written.
    if (const std::optional<QString> failure = PrivateFile::replaceAtomically(path, png)) {
        log.warn(kCategory, QStringLiteral("写入失败：") + *failure);
        return;
    }
    // For example, "已写入 /tmp/vtl-ui-1-sidebar.png  窗口 1280×800 @2.0x".
    log.info(kCategory, QStringLiteral("已写入 %1  窗口 %2×%3 @%4x")
                            .arg(path, QString::number(size.width()), QString::number(size.height()), scaleText(scale)));
}
