#include "Onvif/CameraClock.h"

#include <gtest/gtest.h>

namespace {

TEST(CameraClock, OffsetNoticeNamesHoursOrMinutesOnceTheOffsetIsLarge)
{
    const struct {
        qint64 offset;
        const char* notice;
    } cases[] = {
        {0, ""},
        {299, ""},
        {-299, ""},
        {300, "摄像头时钟与本机相差 5 分钟"},
        {-3599, "摄像头时钟与本机相差 60 分钟"},
        {3600, "摄像头时钟与本机相差 1 小时"},
        {-28800, "摄像头时钟与本机相差 8 小时"},
        {28800 + 1799, "摄像头时钟与本机相差 8 小时"},
        {28800 + 1800, "摄像头时钟与本机相差 9 小时"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CameraClock::offsetNotice(c.offset), QString::fromUtf8(c.notice)) << c.offset;
}

TEST(CameraClock, ReadingsAreKeptPerCameraAndMarkedStaleOnRefusal)
{
    const QUrl events("http://192.0.2.7:8080/onvif/events_service");
    const QUrl device("http://192.0.2.7:8080/onvif/device_service");
    const QUrl otherPort("http://192.0.2.7:8081/onvif/device_service");
    EXPECT_FALSE(CameraClock::reading(device));
    CameraClock::record(events, {-28800});
    ASSERT_TRUE(CameraClock::reading(device));
    EXPECT_EQ(CameraClock::reading(device)->offsetSeconds, -28800);
    EXPECT_FALSE(CameraClock::reading(otherPort));
    EXPECT_EQ(CameraClock::noticeFor(device), "摄像头时钟与本机相差 8 小时");
    // Its event times on our clock; a camera not read, or read within the reading's error, keeps its own.
    const QDateTime at(QDate(2026, 12, 15), QTime(7, 58), Qt::UTC);
    EXPECT_EQ(CameraClock::toOurTime(events, at), at.addSecs(28800));
    EXPECT_EQ(CameraClock::toOurTime(otherPort, at), at);
    const QUrl slowTrip("http://192.0.2.8/onvif/device_service");
    CameraClock::record(slowTrip, {-3, 3000});
    EXPECT_EQ(CameraClock::toOurTime(slowTrip, at), at);

    // Refused: read again once; refused again after that reading: the clock was not the cause.
    CameraClock::refused(device);
    EXPECT_TRUE(CameraClock::reading(events)->stale);
    CameraClock::record(device, {3});
    EXPECT_FALSE(CameraClock::reading(events)->stale);
    EXPECT_EQ(CameraClock::noticeFor(events), "");
    EXPECT_EQ(CameraClock::toOurTime(events, at), at.addSecs(-3));
    CameraClock::refused(device);
    EXPECT_FALSE(CameraClock::reading(events)->stale);
    // Taken once: the next refusal is worth a reading again.
    CameraClock::accepted(device);
    CameraClock::refused(device);
    EXPECT_TRUE(CameraClock::reading(events)->stale);
    EXPECT_EQ(CameraClock::deviceServiceOf(events), device);
}

// A reading of the clock is taken at the middle of its round trip, with half of it as error;
// the time a camera stamps on an answer as it sends it (a held pull's, at the end of the
// wait) at our receive time, with the whole trip as error.
TEST(CameraClock, ReadingsAndAnswerStampsTakeTheirOffsetAndError)
{
    const QDateTime noon(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    using Taking = CameraClock::Measure (*)(const QDateTime&, const QDateTime&, const QDateTime&);
    const Taking reading = &CameraClock::Measure::between;
    const Taking stamp = &CameraClock::Measure::stampedAt;
    const struct {
        Taking take;
        qint64 askedMs, cameraMs, answeredMs;  // from noon
        qint64 offsetSeconds, errorMs;
    } cases[] = {
        // The camera answers a reading in whole seconds.
        {reading, 0, 8 * 3600 * 1000, 200, 28800, 1100},
        {reading, 0, -3600 * 1000, 0, -3600, 1000},
        {reading, 700, 0, 900, 0, 1100},  // in step: its 12:00:00 was 12:00:00.5 or so
        {reading, 0, 3000, 6000, 1, 4000},
        {stamp, 0, 3600 * 1000 + 250, 200, 3600, 1200},
        {stamp, 0, -3600 * 1000, 10000, -3610, 11000},  // held 10 s, then stamped as it went
        {stamp, 9500, 10000, 10700, 0, 2200},           // in step, in whole seconds: its :10 was :10.5 or so
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.take == reading ? "reading " : "stamp ") << c.askedMs << ' ' << c.cameraMs);
        const CameraClock::Measure m = c.take(noon.addMSecs(c.askedMs), noon.addMSecs(c.cameraMs), noon.addMSecs(c.answeredMs));
        EXPECT_EQ(m.offsetSeconds, c.offsetSeconds);
        EXPECT_EQ(m.errorMs, c.errorMs);
    }
}

TEST(CameraClock, TimesOfAnAnswerArePlacedByItsOwnClockUnlessTheReadingAgrees)
{
    const QDateTime at(QDate(2026, 12, 15), QTime(20, 52, 27), Qt::UTC);
    const struct {
        const char* what;
        std::optional<CameraClock::Measure> reading, answer;
        qint64 placedBySeconds;  // our time minus the camera's
    } cases[] = {
        {"moved +1 h", CameraClock::Measure{0, 1000}, CameraClock::Measure{3600, 1200}, -3600},
        {"moved -1 h", CameraClock::Measure{0, 1000}, CameraClock::Measure{-3600, 1200}, 3600},
        {"agrees", CameraClock::Measure{28800, 1100}, CameraClock::Measure{28801, 1200}, -28800},
        {"agrees within a held pull's error", CameraClock::Measure{3, 1000}, CameraClock::Measure{0, 11000}, -3},
        {"never read", std::nullopt, CameraClock::Measure{7200, 1000}, -7200},
        {"never read, within the answer's error", std::nullopt, CameraClock::Measure{5, 11000}, 0},
        {"answer without a time", CameraClock::Measure{3600, 1000}, std::nullopt, -3600},
        {"neither", std::nullopt, std::nullopt, 0},
    };
    int host = 1;
    for (const auto& c : cases) {
        const QUrl camera(QStringLiteral("http://198.51.100.%1/onvif/pullpoint/1").arg(host++));
        if (c.reading)
            CameraClock::record(camera, *c.reading);
        EXPECT_EQ(CameraClock::toOurTime(camera, at, c.answer), at.addSecs(c.placedBySeconds)) << c.what;
    }
}

TEST(CameraClock, SystemDateAndTimeReadsTheUTCTimeOrNothing)
{
    const auto answer = [](const QString& utc) {
        return MiniXML::parse(
                   ("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                    "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><s:Body><GetSystemDateAndTimeResponse>"
                    "<SystemDateAndTime><tt:LocalDateTime><tt:Time><tt:Hour>23</tt:Hour><tt:Minute>0</tt:Minute>"
                    "<tt:Second>0</tt:Second></tt:Time><tt:Date><tt:Year>2026</tt:Year><tt:Month>1</tt:Month>"
                    "<tt:Day>1</tt:Day></tt:Date></tt:LocalDateTime>"
                    + utc + "</SystemDateAndTime></GetSystemDateAndTimeResponse></s:Body></s:Envelope>")
                       .toUtf8())
            .value();
    };
    const QString time = "<tt:Time><tt:Hour>7</tt:Hour><tt:Minute>5</tt:Minute><tt:Second>9</tt:Second></tt:Time>";
    const struct {
        QString utc;
        std::optional<QDateTime> read;
    } cases[] = {
        {"<tt:UTCDateTime>" + time + "<tt:Date><tt:Year>2026</tt:Year><tt:Month>12</tt:Month><tt:Day>15</tt:Day>"
                                     "</tt:Date></tt:UTCDateTime>",
         QDateTime(QDate(2026, 12, 15), QTime(7, 5, 9), Qt::UTC)},
        {"", std::nullopt},  // local time alone: its zone cannot be trusted
        {"<tt:UTCDateTime>" + time + "</tt:UTCDateTime>", std::nullopt},
        {"<tt:UTCDateTime>" + time + "<tt:Date><tt:Year>2026</tt:Year><tt:Month>13</tt:Month><tt:Day>1</tt:Day>"
                                     "</tt:Date></tt:UTCDateTime>",
         std::nullopt},
        {"<tt:UTCDateTime>" + time + "<tt:Date><tt:Year>2026</tt:Year><tt:Month>x</tt:Month><tt:Day>1</tt:Day>"
                                     "</tt:Date></tt:UTCDateTime>",
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CameraClock::readSystemDateAndTime(answer(c.utc)), c.read) << c.utc.toStdString();
}

}  // namespace
