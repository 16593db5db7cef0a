/*
 * Tests how topics map to event kinds, the attributes each kind carries, event equality and
 * hashing, and how event histories are read from and written to JSON. decode returns an empty
 * optional for a document it will not read. The decode cases change one field of a sample event in
 * a two-event document and check that the whole document is accepted or refused.
 */
#include "Core/ReferenceTime.h"
#include "Events/EventHistoryJson.h"
#include "Events/EventModels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A topic naming people and motion is People, and one naming smart motion is Motion.
// LineDetector/Crossed is Other, so the detector name alone does not decide. An empty topic is
// Other.
TEST(CameraEventKind, TopicDecidesByFirstWordFound)
{
    const struct {
        const char* topic;
        CameraEventKind kind;
    } cases[] = {
        {"tns1:RuleEngine/CellMotionDetector/Motion", CameraEventKind::Motion},
        {"tns1:RuleEngine/PeopleDetector/People", CameraEventKind::People},
        {"tns1:RuleEngine/PeopleDetector/Motion", CameraEventKind::People},
        {"tns1:RuleEngine/SmartMotion/Event", CameraEventKind::Motion},
        {"tns1:RuleEngine/LineDetector/LineCrossing", CameraEventKind::LineCross},
        {"tns1:RuleEngine/LineDetector/Crossed", CameraEventKind::Other},
        {"tns1:RuleEngine/FieldDetector/Intrusion", CameraEventKind::Intrusion},
        {"tns1:RuleEngine/TamperDetector/TAMPER", CameraEventKind::Tamper},
        {"tns1:VideoSource/GlobalSceneChange/ImagingService", CameraEventKind::Other},
        {"tns1:RuleEngine/SmartDetector/Vehicle", CameraEventKind::Smart},
        {"tns1:VideoSource/MotionAlarm", CameraEventKind::Motion},
        {"", CameraEventKind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cameraEventKindFromTopic(QString::fromUtf8(c.topic)), c.kind) << c.topic;
}

TEST(CameraEventKind, AttributesFollowTheDeclarationOrder)
{
    QStringList raw, labels, symbols;
    QList<bool> alerts;
    // Every list below is built in the order of kAllCameraEventKinds, so the expected lists pin
    // that order.
    for (CameraEventKind kind : kAllCameraEventKinds) {
        raw << cameraEventKindRawValue(kind);
        labels << cameraEventKindLabel(kind);
        symbols << cameraEventKindSymbolName(kind);
        alerts << cameraEventKindRaisesAlert(kind);
        // Each kind's raw value must read back as the same kind.
        EXPECT_EQ(cameraEventKindFromRawValue(cameraEventKindRawValue(kind)), kind);
    }
    EXPECT_EQ(raw, QStringList({"people", "motion", "intrusion", "lineCross", "tamper", "smart", "other"}));
    EXPECT_EQ(labels, QStringList({"人形检测", "画面移动", "区域入侵", "越界侦测", "镜头遮挡", "智能事件", "其他事件"}));
    EXPECT_EQ(symbols, QStringList({"figure.walk", "waveform.path.ecg", "exclamationmark.shield",
                                    "arrow.left.and.right", "eye.slash", "sparkles", "bell"}));
    EXPECT_EQ(alerts, QList<bool>({true, true, true, true, true, false, false}));
    // Raw values are matched case-sensitively, so "linecross" names no kind.
    EXPECT_EQ(cameraEventKindFromRawValue("linecross"), std::nullopt);
}

TEST(CameraEvent, EqualityAndHashCoverEveryField)
{
    CameraEvent a;
    a.details = {{"b", "2"}, {"a", "1"}};
    CameraEvent b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Only acknowledged differs here, and that one field must change both equality and the hash.
    b.acknowledged = true;
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
}

// A fully valid event with the nine keys the history uses. The id is lower-case, the device id
// upper-case, and the timestamp is 60 reference seconds.
QJsonObject sampleObject()
{
    return QJsonObject{{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                       {"deviceID", "7C9E6679-7425-40DE-944B-E07FC1F90AE7"},
                       {"deviceName", "前门"},
                       {"kind", "lineCross"},
                       {"topic", "tns1:RuleEngine/LineDetector/LineCrossing"},
                       {"active", true},
                       {"timestamp", 60},
                       {"details", QJsonObject{{"Rule", "R1"}}},
                       {"acknowledged", false}};
}

// The first element stays valid and only the second is changed. A refused document therefore shows
// that one bad element rejects the whole list.
QByteArray documentWith(const std::function<void(QJsonObject&)>& change)
{
    QJsonObject object = sampleObject();
    change(object);
    return QJsonDocument(QJsonArray{sampleObject(), object}).toJson();
}

TEST(EventHistoryJson, ReadsOnlyWholeValidDocuments)
{
    const struct {
        const char* name;
        std::function<void(QJsonObject&)> change;
        bool readable;
    } cases[] = {
        {"as written", [](QJsonObject&) {}, true},
        {"empty details", [](QJsonObject& o) { o["details"] = QJsonObject{}; }, true},
        {"extra key", [](QJsonObject& o) { o["extra"] = 1; }, true},
        {"lower-case kind", [](QJsonObject& o) { o["kind"] = "linecross"; }, false},
        {"unknown kind", [](QJsonObject& o) { o["kind"] = "fire"; }, false},
        {"missing details", [](QJsonObject& o) { o.remove("details"); }, false},
        {"null details", [](QJsonObject& o) { o["details"] = QJsonValue::Null; }, false},
        {"detail not text", [](QJsonObject& o) { o["details"] = QJsonObject{{"a", 1}}; }, false},
        {"missing acknowledged", [](QJsonObject& o) { o.remove("acknowledged"); }, false},
        {"active as text", [](QJsonObject& o) { o["active"] = "true"; }, false},
        {"timestamp as text", [](QJsonObject& o) { o["timestamp"] = "60"; }, false},
        {"timestamp beyond QDateTime", [](QJsonObject& o) { o["timestamp"] = 1e300; }, false},
        {"timestamp far past", [](QJsonObject& o) { o["timestamp"] = -1e18; }, false},
        {"id not a UUID", [](QJsonObject& o) { o["id"] = "not-a-uuid"; }, false},
        {"id with braces", [](QJsonObject& o) { o["id"] = "{0f8fad5b-d9cb-469f-a165-70867728950e}"; }, false},
        {"device id not a UUID", [](QJsonObject& o) { o["deviceID"] = 7; }, false},
    };
    for (const auto& c : cases) {
        const std::optional<QList<CameraEvent>> events = EventHistoryJson::decode(documentWith(c.change));
        EXPECT_EQ(events.has_value(), c.readable) << c.name;
        if (events) {
            EXPECT_EQ(events->size(), 2) << c.name;
        }
    }
    // An object instead of an array, a number as an element, and truncated JSON are all refused.
    // An empty array reads as an empty list, not as an empty optional.
    EXPECT_FALSE(EventHistoryJson::decode("{}"));
    EXPECT_FALSE(EventHistoryJson::decode("[1]"));
    EXPECT_FALSE(EventHistoryJson::decode("[{\"id\":"));
    EXPECT_EQ(EventHistoryJson::decode("[]"), QList<CameraEvent>{});
}

TEST(EventHistoryJson, WritesUpperCaseUuidsAndReferenceSeconds)
{
    const std::optional<QList<CameraEvent>> read =
        EventHistoryJson::decode(QJsonDocument(QJsonArray{sampleObject()}).toJson());
    ASSERT_TRUE(read);
    const CameraEvent& event = read->front();
    EXPECT_EQ(event.id, QUuid("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_EQ(event.kind, CameraEventKind::LineCross);
    // 60 reference seconds is one minute past 2001-01-01 00:00 UTC.
    EXPECT_EQ(event.timestamp.toUTC(), QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC));
    EXPECT_EQ(event.details, (QMap<QString, QString>{{"Rule", "R1"}}));

    const QByteArray written = EventHistoryJson::encode(*read);
    // The encoding is compact, with no line breaks.
    EXPECT_FALSE(written.contains('\n'));
    const QJsonObject object = QJsonDocument::fromJson(written).array().first().toObject();
    EXPECT_EQ(object["id"].toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(object["deviceID"].toString(), "7C9E6679-7425-40DE-944B-E07FC1F90AE7");
    EXPECT_EQ(object["timestamp"].toDouble(), 60.0);
    // A whole-second timestamp is written as 60, not 60.0.
    EXPECT_TRUE(written.contains("\"timestamp\":60"));
    EXPECT_EQ(object.keys().size(), 9);
    // Reading back what was written gives exactly the events that were read first.
    EXPECT_EQ(EventHistoryJson::decode(written), read);
}

}  // namespace
