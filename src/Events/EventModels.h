#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// What a camera event was about; the first five kinds may raise the alert banner.
enum class CameraEventKind { People, Motion, Intrusion, LineCross, Tamper, Smart, Other };

inline constexpr std::array<CameraEventKind, 7> kAllCameraEventKinds{
    CameraEventKind::People, CameraEventKind::Motion, CameraEventKind::Intrusion, CameraEventKind::LineCross,
    CameraEventKind::Tamper, CameraEventKind::Smart,  CameraEventKind::Other};

QString cameraEventKindRawValue(CameraEventKind kind);                    // "people", …, "lineCross", …
std::optional<CameraEventKind> cameraEventKindFromRawValue(const QString& raw);  // exact match only
QString cameraEventKindLabel(CameraEventKind kind);                       // "人形检测", …
QString cameraEventKindSymbolName(CameraEventKind kind);                  // "figure.walk", …
bool cameraEventKindRaisesAlert(CameraEventKind kind);

// The kind a notification topic stands for: the first known word found anywhere in the
// lower-cased topic, namespace prefix included; anything else is Other.
CameraEventKind cameraEventKindFromTopic(const QString& topic);

// One stored camera event. Only `acknowledged` ever changes after it is stored.
struct CameraEvent {
    QUuid id = QUuid::createUuid();
    QUuid deviceID;
    QString deviceName;
    CameraEventKind kind = CameraEventKind::Other;
    QString topic;
    bool active = false;
    QDateTime timestamp;
    QMap<QString, QString> details;
    bool acknowledged = false;

    friend bool operator==(const CameraEvent&, const CameraEvent&) = default;
};

size_t qHash(const CameraEvent& event, size_t seed = 0);

// Data items as screens show them: "name=value" in key order, joined by two spaces.
QString cameraEventDetailText(const QMap<QString, QString>& details);

// Every key and value cut to kMaxRecordTextChars (Core/TextTrim.h): a camera decides
// how long they are, the views that draw them do not.
QMap<QString, QString> capRecordDetails(const QMap<QString, QString>& details);
