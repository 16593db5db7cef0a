#pragma once

#include "UI/MainWindow/MainView.h"
#include "UI/Startup/SelfTestSwitches.h"
#include "UI/Startup/StartupSequence.h"
#include "support/UiFixtures.h"

#include <QMap>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace uitest {

// Switch inputs from a fixed environment, command line and a private settings file.
struct FakeSwitches {
    QTemporaryDir dir;
    QMap<QString, QString> environment;
    QStringList arguments{QStringLiteral("/usr/bin/vistrel")};

    SwitchInputs inputs() const
    {
        SwitchInputs in;
        in.environment = [env = environment](const QString& name) -> std::optional<QString> {
            if (!env.contains(name))
                return std::nullopt;
            return env.value(name);
        };
        in.arguments = arguments;
        in.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        return in;
    }

    std::unique_ptr<QSettings> settings() const { return inputs().openSettings(); }
};

// A main window over a private device list, not yet shown.
struct TestWindow {
    QTemporaryDir dir;
    std::unique_ptr<MainView> view{new MainView(makeStore(dir))};
};

}  // namespace uitest
