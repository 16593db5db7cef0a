#pragma once

#include <QObject>

// Stops every camera-event subscription when the application is about to quit.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void applicationWillTerminate();
};
