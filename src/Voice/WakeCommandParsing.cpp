// The two ways a spoken sentence becomes a WakeAction: the backend's intent, and the
// local keyword tables used when the backend gave none.
#include "Voice/WakeWordDetector.h"

namespace {

// Spaces and these punctuation marks are stripped before matching, so a phrase split by them still
// matches.
const QStringList kRemoved{QStringLiteral(" "), QStringLiteral("，"), QStringLiteral("。"),
                           QStringLiteral("、"), QStringLiteral(","),  QStringLiteral(".")};
const QStringList kArmWords{QStringLiteral("打开防御"), QStringLiteral("开启防御"), QStringLiteral("布防")};
const QStringList kDisarmWords{QStringLiteral("关闭防御"), QStringLiteral("撤防"), QStringLiteral("回家模式")};
const QStringList kShowWords{QStringLiteral("显示"), QStringLiteral("监控"), QStringLiteral("画面"), QStringLiteral("看")};

// True on the first word found as a substring anywhere in text; an empty list gives false.
bool containsAny(const QString& text, const QStringList& words)
{
    for (const QString& word : words) {
        if (text.contains(word))
            return true;
    }
    return false;
}

}  // namespace

const QList<WakeWordDetector::CameraAlias>& WakeWordDetector::cameraAliases()
{
    // Each row holds a room and its heard variants; rows are tried in order, so when a sentence
    // holds aliases of two rooms the earlier row wins.
    static const QList<CameraAlias> table{
        {QStringLiteral("客厅"), {QStringLiteral("客厅"), QStringLiteral("客气"), QStringLiteral("克厅"), QStringLiteral("客厅监控")}},
        {QStringLiteral("书房"),
         {QStringLiteral("书房"), QStringLiteral("舒服"), QStringLiteral("书方"), QStringLiteral("树房"), QStringLiteral("书房监控")}},
        {QStringLiteral("玄关"),
         {QStringLiteral("玄关"), QStringLiteral("旋转"), QStringLiteral("玄观"), QStringLiteral("悬关"), QStringLiteral("玄关监控"),
          QStringLiteral("入户")}},
        {QStringLiteral("二楼阳台"),
         {QStringLiteral("二楼阳台"), QStringLiteral("阳台"), QStringLiteral("洋台"), QStringLiteral("二楼"), QStringLiteral("阳台监控")}},
        {QStringLiteral("车库"), {QStringLiteral("车库"), QStringLiteral("车裤"), QStringLiteral("仓库")}},
    };
    return table;
}

std::optional<WakeAction> WakeWordDetector::parseCommand(const QString& spoken)
{
    QString text = spoken;
    for (const QString& mark : kRemoved)
        text.remove(mark);
    // The wake word is removed too, so its characters never take part in a match.
    text.remove(QString::fromUtf16(kWakeWord));

    // Arm words are checked before disarm words, so a sentence holding both arms.
    if (containsAny(text, kArmWords))
        return WakeAction::arm();
    if (containsAny(text, kDisarmWords))
        return WakeAction::disarm();
    // Without a show word there is no action, even if a room alias is present.
    if (!containsAny(text, kShowWords))
        return std::nullopt;
    for (const CameraAlias& row : cameraAliases()) {
        if (containsAny(text, row.aliases))
            return WakeAction::showCamera(row.room);
    }
    // A show word with no known room gives a ShowCamera with no camera named.
    return WakeAction::showCamera(std::nullopt);
}

WakeAction WakeWordDetector::convert(const Intent& intent)
{
    switch (intent.action) {
    case Intent::Action::ShowCamera:
        return WakeAction::showCamera(intent.target);
    case Intent::Action::FindPlate:
        // A missing plate or person becomes an empty string, still a FindPlate or FindPerson
        // action rather than Unknown.
        return WakeAction::findPlate(intent.plate.value_or(QString()));
    case Intent::Action::FindPerson:
        return WakeAction::findPerson(intent.personDesc.value_or(QString()));
    case Intent::Action::Arm:
        return WakeAction::arm();
    case Intent::Action::Disarm:
        return WakeAction::disarm();
    case Intent::Action::Unknown:
        // Unknown leaves the switch and gets the same result as any value outside the listed
        // cases.
        break;
    }
    return WakeAction::unknown();
}
