#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Where the self-test switches are read: the environment (read anew at every check), the
// command line (program path first) and the user's settings.
struct SwitchInputs {
    std::function<std::optional<QString>(const QString& name)> environment;
    QStringList arguments;
    QString settingsFile;  // empty = the application's own settings

    // The running process: its environment, its arguments and its settings.
    static SwitchInputs process();

    std::optional<QString> variable(const QString& name) const;
    std::unique_ptr<QSettings> openSettings() const;
};

enum class SelfTest { FullScreen, EventDialog, AnalysisRefresh, FrameWatchdog, UISnapshot, Feature };

// How one test is read: the switch is on, and whether its settings flag was what was set.
struct SwitchReading {
    bool on = false;
    bool flagWasSet = false;
    friend bool operator==(const SwitchReading&, const SwitchReading&) = default;
};

namespace SelfTestSwitches {

// The variable switches a test on only when it is exactly "1"; an argument matches when
// it contains the test's text; the flag is read in every case and is on only when it holds
// a true boolean (isSettingsFlagOn).
SwitchReading read(SelfTest test, const SwitchInputs& inputs);

// The one-shot flags: taken-up tests write false, ending tests remove the key.
void setFlagFalse(SelfTest test, const SwitchInputs& inputs);
void removeFlag(SelfTest test, const SwitchInputs& inputs);
QString flagKey(SelfTest test);

// The address of the add-flow test: VTL_ADD_SELFTEST when it is a dotted IPv4 address.
// Anything else is logged under "添加自测" and ignored; absent or empty is silently off.
std::optional<QString> addFlowTarget(const SwitchInputs& inputs);

bool isIPv4Address(const QString& text);

}  // namespace SelfTestSwitches
