// The record of live pull points is a data file like the others: whatever was planted in
// its place is set aside as it was, never opened blocking, and a fresh record follows.
#include "EventTestKit.h"

#include "Core/GuardedFileRead.h"
#include "Events/LivePullPoints.h"
#include "support/PlantedFile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>

namespace {

using eventtest::LogProbe;

TEST(LivePullPoints, PlantedRecordsAreSetAsideAsTheyWere)
{
    // The planted good record maps this id to an address; address(earlier) must stay empty
    // afterwards, showing the planted content was never loaded.
    const QUuid earlier = QUuid::createUuid();
    const QByteArray record =
        QJsonDocument(QJsonObject{{earlier.toString(QUuid::WithoutBraces), "http://127.0.0.1:8000/onvif/pullpoint/0"}})
            .toJson();
    QList<vtltest::PlantedFile> plantedFiles = vtltest::plantedFiles(1024 * 1024);
    plantedFiles.append({vtltest::PlantedFile::Kind::LinkToFile, 0, record});  // a good record, not followed
    for (const vtltest::PlantedFile& planted : std::as_const(plantedFiles)) {
        SCOPED_TRACE(planted.name());
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(LivePullPoints::kFileName));
        // The case's file is in place before LivePullPoints is constructed, so construction is
        // what meets it.
        planted.plant(path);
        // Made after planting, so only messages from the construction below are counted.
        LogProbe log;
        std::optional<LivePullPoints> points;
        {
            // The watchdog covers only the construction, labelled with the case's name, so a
            // blocking open is reported per case.
            const vtltest::HangWatchdog watchdog(QStringLiteral("event-subscriptions.json: ") + planted.name());
            points.emplace(path);
        }
        const QStringList aside = vtltest::filesSetAside(path);
        // Exactly one file set aside per case.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(planted.isAt(aside.first()));
        const QStringList lines = log.messages();
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("遗留订阅记录")));
        EXPECT_TRUE(lines.first().contains("，已另存为 " + QFileInfo(aside.first()).fileName())) << lines.first().toStdString();
        if (planted.isLink())
            EXPECT_TRUE(lines.first().startsWith(QStringLiteral("遗留订阅记录是符号链接"))) << lines.first().toStdString();
        EXPECT_FALSE(points->address(earlier));

        const QUuid device = QUuid::createUuid();
        const QUrl address(QStringLiteral("http://127.0.0.1:8000/onvif/pullpoint/1"));
        // A new record must be written in place of the set-aside one; waitForWrites ensures it is
        // on disk before reading.
        points->remember(device, address);
        points->waitForWrites();
        // Read with links refused and a 1 MiB cap, so the new record must be a regular file at
        // path.
        const GuardedFileRead written = readFileGuarded(path, 1 << 20, FileLinks::Refuse);
        ASSERT_TRUE(written.isRead());
        EXPECT_EQ(QJsonDocument::fromJson(written.bytes).object().value(device.toString(QUuid::WithoutBraces)).toString(),
                  address.toString());
        // Writing the fresh record must leave the set-aside file as it was planted.
        EXPECT_TRUE(planted.isAt(aside.first()));
    }
}

}  // namespace
