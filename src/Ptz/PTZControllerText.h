#pragma once

#include "Onvif/OnvifClientRequests.h"

#include <QString>

#include <optional>

// The directions of a held move and the texts the PTZ controller and its self-test show.
enum class PTZDirection { Up, Down, Left, Right, UpLeft, UpRight, DownLeft, DownRight };

struct PTZVector {
    double pan = 0;
    double tilt = 0;
};

QString ptzDirectionLabel(PTZDirection direction);  // "上", "右下", ...
PTZVector ptzDirectionVector(PTZDirection direction);  // diagonals use 0.7071

// A position number with the given decimals ("%.Nf"), or "-" when missing.
QString ptzNumberText(std::optional<double> value, int decimals);

// "pan 0.250  tilt -" for the screen; empty when neither pan nor tilt is known.
QString ptzPositionText(const OnvifRequests::PTZStatus& status);

// Whether pan moved by more than the tolerance; none when either reading lacks a pan.
std::optional<bool> ptzPanMoved(std::optional<double> before, std::optional<double> after, double tolerance = 0.0001);
