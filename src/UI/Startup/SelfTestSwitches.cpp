#include "UI/Startup/SelfTestSwitches.h"

#include "Log/LogCenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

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

constexpr int kShownValueLimit = 64;

QString flagName(SelfTest test)
{
    return QString::fromLatin1(definition(test).flag);
}

// Whether Qt reads the file without an error. Checked on a private copy: QSettings keeps
// parsed files cached between instances, and a file taken from that cache reports no error.
bool readsCleanly(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("check.ini"));
    if (!dir.isValid() || !QFile::copy(path, copy))
        return false;
    QSettings check(copy, QSettings::IniFormat);
    check.allKeys();  // the file is read on first use, and only then is its status known
    return check.status() == QSettings::NoError;
}

// QSettings rewrites the whole file from what it understood, so a file it could not
// read cleanly is left as it is: the flag stays set rather than the rest being lost.
std::unique_ptr<QSettings> openCleanly(SelfTest test, const SwitchInputs& inputs)
{
    std::unique_ptr<QSettings> settings = inputs.openSettings();
    if (readsCleanly(settings->fileName()))
        return settings;
    LogCenter::shared().warn(QStringLiteral("自测"), QStringLiteral("设置文件未能完整读取，未清除自测开关 %1，文件保持原样：%2")
                                                       .arg(flagName(test), settings->fileName()));
    return nullptr;
}

}  // namespace

SwitchInputs SwitchInputs::process()
{
    SwitchInputs inputs;
    inputs.environment = [](const QString& name) -> std::optional<QString> {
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
    return environment ? environment(name) : std::nullopt;
}

std::unique_ptr<QSettings> SwitchInputs::openSettings() const
{
    if (settingsFile.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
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
    reading.on = inputs.variable(QString::fromLatin1(d.variable)) == QStringLiteral("1");
    if (d.argument) {
        for (const QString& argument : inputs.arguments)
            reading.on = reading.on || argument.contains(QLatin1String(d.argument));
    }
    reading.flagWasSet = inputs.openSettings()->value(flagKey(test), false).toBool();
    reading.on = reading.on || reading.flagWasSet;
    return reading;
}

void setFlagFalse(SelfTest test, const SwitchInputs& inputs)
{
    if (const std::unique_ptr<QSettings> settings = openCleanly(test, inputs))
        settings->setValue(flagKey(test), false);
}

void removeFlag(SelfTest test, const SwitchInputs& inputs)
{
    if (const std::unique_ptr<QSettings> settings = openCleanly(test, inputs))
        settings->remove(flagKey(test));
}

bool isIPv4Address(const QString& text)
{
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = dotted.match(text);
    if (!match.hasMatch())
        return false;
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
    QString shown = value->left(kShownValueLimit);
    if (value->size() > kShownValueLimit)
        shown += QStringLiteral("…");
    LogCenter::shared().warn(QStringLiteral("添加自测"), QStringLiteral("VTL_ADD_SELFTEST 不是 IPv4 地址，已忽略：") + shown);
    return std::nullopt;
}

}  // namespace SelfTestSwitches
