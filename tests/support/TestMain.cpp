// Shared main() of every test program: a QApplication on the offscreen platform
// (unless a display platform was asked for) and a private data folder.
#include "support/TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    vtltest::TempDataDir dataDir;  // nothing a test writes lands in the user's folders
    return RUN_ALL_TESTS();
}
