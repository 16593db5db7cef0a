#pragma once

#include <QString>

#include <optional>

// What the voice backend understood a spoken sentence to ask for.
struct Intent {
    enum class Action { ShowCamera, FindPlate, FindPerson, Arm, Disarm, Unknown };

    Action action = Action::Unknown;
    std::optional<QString> target;      // the camera or room to show
    std::optional<QString> plate;       // a licence-plate text to search for
    std::optional<QString> personDesc;  // a description of a person to search for
    QString reply;                      // the backend's proposed answer (not used)

    // The wire value's action: exact, case-sensitive match of "show_camera", "find_plate",
    // "find_person", "arm", "disarm" or "unknown".
    static std::optional<Action> actionFromRawValue(const QString& raw);
    static QString rawValue(Action action);

    friend bool operator==(const Intent&, const Intent&) = default;
};
