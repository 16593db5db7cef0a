/*
 * Maps each self-test to its environment variable, optional command-line text and settings flag.
 * All three sources are read through a SwitchInputs value, so callers can supply their own
 * environment, arguments and settings file. read() combines them into on and flagWasSet;
 * setFlagFalse() and removeFlag() spend the one-shot flag; addFlowTarget() checks the add-flow
 * test's address variable.
 */
#include "UI/Startup/SelfTestSwitches.h"

#include "Core/SettingsFlag.h"
#include "Log/LogCenter.h"
#include "Log/SettingsGuard.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>

namespace {

struct SwitchDefinition {
    const char* variable;
    const char* argument;  // null: no argument switches the test
    const char* flag;
};

SwitchDefinition definition(SelfTest test)
{
    switch (test) {
    case SelfTest::FullScreen: return {"VTL_FS_SELFTEST", "fs-selftest", "FSSelfTest"};
    case SelfTest::EventDialog: return {"VTL_ASR_SELFTEST", nullptr, "AsrDialogSelfTest"};
    case SelfTest::AnalysisRefresh: return {"VTL_ANALYSIS_SELFTEST", nullptr, "AnalysisRefreshSelfTest"};
    case SelfTest::FrameWatchdog: return {"VTL_FRAME_WATCHDOG_SELFTEST", nullptr, "FrameWatchdogSelfTest"};
    case SelfTest::UISnapshot: return {"VTL_UI_SHOT", nullptr, "UISelfTest"};
    case SelfTest::Feature: return {"VTL_PTZ_SELFTEST", "ptz-selftest", "PTZSelfTest"};
    }
    return {"", nullptr, ""};
}

// The longest part of a rejected VTL_ADD_SELFTEST value that is echoed into the log.
constexpr int kShownValueLimit = 64;

QString flagName(SelfTest test)
{
    return QString::fromLatin1(definition(test).flag);
}


}  // namespace

SwitchInputs SwitchInputs::process()
{
    SwitchInputs inputs;
    inputs.environment = [](const QString& name) -> std::optional<QString> {
        // Unset is told apart from set but empty: the first gives nothing, the second an empty
        // string.
        const QByteArray key = name.toLatin1();
        if (!qEnvironmentVariableIsSet(key.constData()))
            return std::nullopt;
        return qEnvironmentVariable(key.constData());
    };
    inputs.arguments = QCoreApplication::arguments();
    return inputs;
}

std::optional<QString> SwitchInputs::variable(const QString& name) const
{
    // Without an environment function every variable reads as unset.
    return environment ? environment(name) : std::nullopt;
}

std::unique_ptr<QSettings> SwitchInputs::openSettings() const
{
    return SettingsGuard::open(settingsFile, QStringLiteral("自测"));
}

namespace SelfTestSwitches {

QString flagKey(SelfTest test)
{
    return flagName(test);
}

SwitchReading read(SelfTest test, const SwitchInputs& inputs)
{
    const SwitchDefinition d = definition(test);
    SwitchReading reading;
    // Only exactly "1" switches the test on; "true" or "01" do not.
    reading.on = inputs.variable(QString::fromLatin1(d.variable)) == QStringLiteral("1");
    if (d.argument) {
        // Each argument is matched as a substring, so "--fs-selftest" and "-fs-selftest=1" both
        // switch the full-screen test on.
        for (const QString& argument : inputs.arguments)
            reading.on = reading.on || argument.contains(QLatin1String(d.argument));
    }
    const std::unique_ptr<QSettings> settings = inputs.openSettings();
    // The flag is read even when the variable or an argument already switched the test on, so
    // callers learn whether a flag needs spending; settings that fail to open read as no flag.
    reading.flagWasSet = settings && isSettingsFlagOn(settings->value(flagKey(test)));
    reading.on = reading.on || reading.flagWasSet;
    return reading;
}

void setFlagFalse(SelfTest test, const SwitchInputs& inputs)
{
    if (const std::unique_ptr<QSettings> settings = inputs.openSettings())
        settings->setValue(flagKey(test), false);
}

void removeFlag(SelfTest test, const SwitchInputs& inputs)
{
    if (const std::unique_ptr<QSettings> settings = inputs.openSettings())
        settings->remove(flagKey(test));
}

bool isIPv4Address(const QString& text)
{
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = dotted.match(text);
    if (!match.hasMatch())
        return false;
    // Each part is range-checked after the pattern match: a part of 300 matches the pattern but
    // fails here, while leading zeros pass, so 010 counts as 10.
    for (int i = 1; i <= 4; ++i) {
        if (match.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

std::optional<QString> addFlowTarget(const SwitchInputs& inputs)
{
    const std::optional<QString> value = inputs.variable(QStringLiteral("VTL_ADD_SELFTEST"));
    if (!value || value->isEmpty())
        return std::nullopt;
    if (isIPv4Address(*value))
        return value;
    // Long values are cut to 64 characters plus an ellipsis, so a 100-character value logs its
    // first 64 and "…".
    QString shown = value->left(kShownValueLimit);
    if (value->size() > kShownValueLimit)
        shown += QStringLiteral("…");
    LogCenter::shared().warn(QStringLiteral("添加自测"), QStringLiteral("VTL_ADD_SELFTEST 不是 IPv4 地址，已忽略：") + shown);
    return std::nullopt;
}

}  // namespace SelfTestSwitches
