#pragma once

#include <QString>

#include <optional>

// The action one spoken command resolves to.
struct WakeAction {
    enum class Kind { ShowCamera, FindPlate, FindPerson, Arm, Disarm, Unknown };
    Kind kind = Kind::Unknown;
    std::optional<QString> camera;  // ShowCamera: the named camera, if any
    QString text;                   // FindPlate / FindPerson: plate or person text, may be empty

    static WakeAction showCamera(std::optional<QString> name) { return {Kind::ShowCamera, std::move(name), {}}; }
    static WakeAction findPlate(const QString& plate) { return {Kind::FindPlate, std::nullopt, plate}; }
    static WakeAction findPerson(const QString& person) { return {Kind::FindPerson, std::nullopt, person}; }
    static WakeAction arm() { return {Kind::Arm, std::nullopt, {}}; }
    static WakeAction disarm() { return {Kind::Disarm, std::nullopt, {}}; }
    static WakeAction unknown() { return {}; }

    friend bool operator==(const WakeAction&, const WakeAction&) = default;
};
