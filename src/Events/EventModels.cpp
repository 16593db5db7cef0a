/*
 * Backs the event-kind helpers with one table, kKinds, indexed by the enum's value, so its rows
 * must stay in the enum's order. Topic classification scans a second, ordered word list against
 * the lower-cased topic. The file also provides the hash that matches CameraEvent's equality, the
 * detail text shown on screens, and the capping of detail maps.
 */
#include "Events/EventModels.h"

#include "Core/TextTrim.h"

#include <QHash>
#include <QStringList>


namespace {

struct KindInfo {
    CameraEventKind kind;
    const char16_t* raw;
    const char16_t* label;
    const char16_t* symbol;
    bool raisesAlert;
};

constexpr KindInfo kKinds[] = {
    {CameraEventKind::People, u"people", u"人形检测", u"figure.walk", true},
    {CameraEventKind::Motion, u"motion", u"画面移动", u"waveform.path.ecg", true},
    {CameraEventKind::Intrusion, u"intrusion", u"区域入侵", u"exclamationmark.shield", true},
    {CameraEventKind::LineCross, u"lineCross", u"越界侦测", u"arrow.left.and.right", true},
    {CameraEventKind::Tamper, u"tamper", u"镜头遮挡", u"eye.slash", true},
    {CameraEventKind::Smart, u"smart", u"智能事件", u"sparkles", false},
    {CameraEventKind::Other, u"other", u"其他事件", u"bell", false},
};

// Tested in this order: the first word found decides.
struct TopicWord {
    QLatin1StringView word;
    CameraEventKind kind;
};

// The first match wins, so a topic holding both "people" and "motion" is People, and one holding
// both "linecross" and "intrusion" is LineCross.
constexpr TopicWord kTopicWords[] = {
    {QLatin1StringView("peopledetector"), CameraEventKind::People},
    {QLatin1StringView("people"), CameraEventKind::People},
    {QLatin1StringView("linecross"), CameraEventKind::LineCross},
    {QLatin1StringView("intrusion"), CameraEventKind::Intrusion},
    {QLatin1StringView("tamper"), CameraEventKind::Tamper},
    {QLatin1StringView("cellmotiondetector"), CameraEventKind::Motion},
    {QLatin1StringView("motion"), CameraEventKind::Motion},
    {QLatin1StringView("smart"), CameraEventKind::Smart},
};

const KindInfo& info(CameraEventKind kind)
{
    // The enum value is the row index: People is 0 and takes the first row, so a row placed out of
    // order would give another kind's texts.
    return kKinds[static_cast<int>(kind)];
}

}  // namespace

QString cameraEventKindRawValue(CameraEventKind kind)
{
    return QString::fromUtf16(info(kind).raw);
}

std::optional<CameraEventKind> cameraEventKindFromRawValue(const QString& raw)
{
    for (const KindInfo& entry : kKinds) {
        // Case-sensitive, so "lineCross" matches but "linecross" and "LineCross" do not.
        if (raw == QString::fromUtf16(entry.raw))
            return entry.kind;
    }
    return std::nullopt;
}

QString cameraEventKindLabel(CameraEventKind kind)
{
    return QString::fromUtf16(info(kind).label);
}

QString cameraEventKindSymbolName(CameraEventKind kind)
{
    return QString::fromUtf16(info(kind).symbol);
}

bool cameraEventKindRaisesAlert(CameraEventKind kind)
{
    return info(kind).raisesAlert;
}

CameraEventKind cameraEventKindFromTopic(const QString& topic)
{
    // Lower-casing lets a topic segment such as "CellMotionDetector" match the word
    // "cellmotiondetector".
    const QString lower = topic.toLower();
    for (const TopicWord& entry : kTopicWords) {
        if (lower.contains(entry.word))
            return entry.kind;
    }
    return CameraEventKind::Other;
}

size_t qHash(const CameraEvent& event, size_t seed)
{
    // The details map is ordered by key, so hashing it in order is order-independent.
    QtPrivate::QHashCombine combine;
    // Every field compared by the defaulted operator== is mixed in, so events that compare equal
    // also hash alike.
    seed = combine(seed, event.id);
    seed = combine(seed, event.deviceID);
    seed = combine(seed, event.deviceName);
    seed = combine(seed, static_cast<int>(event.kind));
    seed = combine(seed, event.topic);
    seed = combine(seed, event.active);
    seed = combine(seed, event.timestamp);
    for (auto it = event.details.cbegin(); it != event.details.cend(); ++it) {
        seed = combine(seed, it.key());
        seed = combine(seed, it.value());
    }
    return combine(seed, event.acknowledged);
}

QString cameraEventDetailText(const QMap<QString, QString>& details)
{
    QStringList items;
    items.reserve(details.size());
    for (auto it = details.cbegin(); it != details.cend(); ++it)
        items << it.key() + QLatin1Char('=') + it.value();
    return items.join(QStringLiteral("  "));
}

QMap<QString, QString> capRecordDetails(const QMap<QString, QString>& details)
{
    QMap<QString, QString> capped;
    for (auto it = details.cbegin(); it != details.cend(); ++it)
        capped.insert(capRecordText(it.key()), capRecordText(it.value()));
    return capped;
}
