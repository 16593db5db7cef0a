#include "UI/Startup/SelfTestSwitches.h"

#include "support/LogWatch.h"
#include "support/PlantedFile.h"
#include "support/TestSupport.h"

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

// Only a true boolean in the settings switches a test on: the text QSettings writes for
// true, or "1" as a hand-edited file may hold; a value of another type or any other text
// leaves it off, however QVariant would convert it.
TEST(SelfTestSwitches, OnlyATrueFlagSwitchesATestOn)
{
    const struct {
        const char* line;
        bool on;
    } cases[] = {
        {"FSSelfTest=true", true},       {"FSSelfTest=1", true},          {"FSSelfTest=false", false},
        {"FSSelfTest=0", false},         {"FSSelfTest=@Rect(1 2)", false}, {"FSSelfTest=@Rect(1 2 3 4)", false},
        {"FSSelfTest=yes", false},       {"FSSelfTest=on", false},        {"FSSelfTest=2", false},
        {"FSSelfTest=\"true \"", false}, {"FSSelfTest=true, false", false}, {"FSSelfTest=", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QTemporaryDir dir;
        SwitchInputs inputs;
        inputs.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        vtltest::writeFile(inputs.settingsFile, QByteArray("[General]\n") + c.line + '\n');
        EXPECT_EQ(SelfTestSwitches::read(SelfTest::FullScreen, inputs), (SwitchReading{c.on, c.on}));
        EXPECT_TRUE(vtltest::filesSetAside(inputs.settingsFile).isEmpty());
    }
}

}  // namespace
