#include "UI/Startup/SelfTestSwitches.h"

#include "support/LogWatch.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Clearing a flag rewrites the settings file from what was read, so a file that did not
// read cleanly keeps its flag and every byte.
TEST(SelfTestSwitches, FlagsAreClearedOnlyInCleanlyReadSettings)
{
    QTemporaryDir dir;
    SwitchInputs inputs;
    inputs.settingsFile = dir.filePath(QStringLiteral("settings.ini"));

    const QByteArray broken = "[General]\nAsrDialogSelfTest=true\nUISelfTest=true\nhand edited line without a value\n"
                              "gateway.username=operator\n";
    vtltest::writeFile(inputs.settingsFile, broken);
    LogCenter::shared().clear();
    EXPECT_TRUE(SelfTestSwitches::read(SelfTest::EventDialog, inputs).flagWasSet);
    SelfTestSwitches::setFlagFalse(SelfTest::EventDialog, inputs);
    SelfTestSwitches::removeFlag(SelfTest::UISnapshot, inputs);
    EXPECT_EQ(vtltest::readFile(inputs.settingsFile), broken);
    logwatch::settle();
    EXPECT_EQ(logwatch::lines(QStringLiteral("自测")),
              (QStringList{QStringLiteral("[warn] 设置文件未能完整读取，未清除自测开关 AsrDialogSelfTest，文件保持原样：")
                               + inputs.settingsFile,
                           QStringLiteral("[warn] 设置文件未能完整读取，未清除自测开关 UISelfTest，文件保持原样：")
                               + inputs.settingsFile}));

    vtltest::writeFile(inputs.settingsFile, "[General]\nAsrDialogSelfTest=true\nUISelfTest=true\ngateway.username=operator\n");
    SelfTestSwitches::setFlagFalse(SelfTest::EventDialog, inputs);
    SelfTestSwitches::removeFlag(SelfTest::UISnapshot, inputs);
    EXPECT_FALSE(SelfTestSwitches::read(SelfTest::EventDialog, inputs).on);
    EXPECT_FALSE(SelfTestSwitches::read(SelfTest::UISnapshot, inputs).flagWasSet);
    const QByteArray cleaned = vtltest::readFile(inputs.settingsFile);
    EXPECT_TRUE(cleaned.contains("gateway.username=operator")) << cleaned.constData();
    EXPECT_FALSE(cleaned.contains("UISelfTest")) << cleaned.constData();
}

}  // namespace
