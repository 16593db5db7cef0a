#pragma once

#include "../../Onvif/OnvifFakeCamera.h"
#include "Core/CameraDevice.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

// Test peers and picture checks shared by the live-screen tests.
namespace livetest {

// The GStreamer RTSP server with a small picture, so several streams decode quickly
// under the sanitizers.
inline bool startRtspServer(vtltest::FixtureProcess& server, const QStringList& extra = {})
{
    return server.start("/usr/bin/python3", QStringList{vtltest::fixturePath("rtsp_server.py"), "--width", "320",
                                                        "--height", "240", "--fps", "15", "--gop", "15", "--kbps",
                                                        "300"} + extra);
}

inline QString rtspAddress(const vtltest::FixtureProcess& server, const QString& mount = QStringLiteral("/h264"))
{
    return QStringLiteral("rtsp://") + server.readyInfo() + mount;
}

// The share of sampled pixels in the rectangle that are clearly not black.
inline double litShare(const QImage& image, const QRect& area)
{
    int lit = 0;
    int sampled = 0;
    for (int y = area.top() + 2; y < area.bottom() - 2; y += 4) {
        for (int x = area.left() + 2; x < area.right() - 2; x += 4) {
            const QColor c = image.pixelColor(x, y);
            ++sampled;
            if (c.red() + c.green() + c.blue() > 60)
                ++lit;
        }
    }
    return sampled ? double(lit) / sampled : 0;
}

// A left press and release at a point of the widget (its centre by default).
inline void press(QWidget* widget, QPointF at = {-1, -1})
{
    if (at.x() < 0)
        at = QRectF(widget->rect()).center();
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void release(QWidget* widget, QPointF at = {-1, -1})
{
    if (at.x() < 0)
        at = QRectF(widget->rect()).center();
    QMouseEvent event(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void click(QWidget* widget)
{
    press(widget);
    release(widget);
}

inline CameraDevice rtspCamera(const QString& name, const QString& address)
{
    CameraDevice device;
    device.name = name;
    device.protocolType = CameraDevice::ProtocolType::Rtsp;
    device.rtspURL = address;
    device.username = QStringLiteral("admin");
    device.password = QStringLiteral("pw");
    return device;
}

inline CameraDevice onvifCamera(const QString& name, const QUrl& service)
{
    CameraDevice device;
    device.name = name;
    device.protocolType = CameraDevice::ProtocolType::Onvif;
    device.onvifURL = service.toString();
    device.username = QStringLiteral("admin");
    device.password = QStringLiteral("pw");
    return device;
}

}  // namespace livetest
