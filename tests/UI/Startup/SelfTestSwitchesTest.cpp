#include "UI/Startup/SelfTestSwitches.h"

#include "support/LogWatch.h"
#include "support/PlantedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Clearing a flag rewrites the settings file from what was read, so a file that did not
// read cleanly is first set aside whole (one line) and the flags start from a fresh file.
TEST(SelfTestSwitches, FlagsAreClearedOnlyInCleanlyReadSettings)
{
    QTemporaryDir dir;
    SwitchInputs inputs;
    inputs.settingsFile = dir.filePath(QStringLiteral("settings.ini"));

    const QByteArray broken = "[General]\nAsrDialogSelfTest=true\nUISelfTest=true\nhand edited line without a value\n"
                              "gateway.username=operator\n";
    vtltest::writeFile(inputs.settingsFile, broken);
    logwatch::settle();
    LogCenter::shared().clear();
    EXPECT_FALSE(SelfTestSwitches::read(SelfTest::EventDialog, inputs).flagWasSet);
    SelfTestSwitches::setFlagFalse(SelfTest::EventDialog, inputs);
    SelfTestSwitches::removeFlag(SelfTest::UISnapshot, inputs);
    const QStringList aside = vtltest::filesSetAside(inputs.settingsFile);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(vtltest::readFile(aside.first()), broken);
    logwatch::settle();
    EXPECT_EQ(logwatch::lines(QStringLiteral("自测")),
              QStringList{QStringLiteral("[error] 设置文件格式无法读取，已另存为 %1，另建新的设置文件")
                              .arg(QFileInfo(aside.first()).fileName())});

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
