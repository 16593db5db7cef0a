/*
 * Maps held-move directions to screen labels and pan/tilt vectors, and formats position numbers
 * for the controller's status text and the self-test log.
 */
#include "Ptz/PTZControllerText.h"

#include <cmath>

QString ptzDirectionLabel(PTZDirection direction)
{
    switch (direction) {
    case PTZDirection::Up: return QStringLiteral("上");
    case PTZDirection::Down: return QStringLiteral("下");
    case PTZDirection::Left: return QStringLiteral("左");
    case PTZDirection::Right: return QStringLiteral("右");
    case PTZDirection::UpLeft: return QStringLiteral("左上");
    case PTZDirection::UpRight: return QStringLiteral("右上");
    case PTZDirection::DownLeft: return QStringLiteral("左下");
    case PTZDirection::DownRight: return QStringLiteral("右下");
    }
    return {};
}

PTZVector ptzDirectionVector(PTZDirection direction)
{
    // About 1/√2, so a diagonal vector has length near 1 (0.7071² + 0.7071² ≈ 1.0), the same as a
    // straight move.
    constexpr double d = 0.7071;
    switch (direction) {
    case PTZDirection::Up: return {0, 1};
    case PTZDirection::Down: return {0, -1};
    case PTZDirection::Left: return {-1, 0};
    case PTZDirection::Right: return {1, 0};
    case PTZDirection::UpLeft: return {-d, d};
    case PTZDirection::UpRight: return {d, d};
    case PTZDirection::DownLeft: return {-d, -d};
    case PTZDirection::DownRight: return {d, -d};
    }
    // Only an out-of-range value reaches this line; it yields a zero vector, that is, no motion.
    return {};
}

QString ptzNumberText(std::optional<double> value, int decimals)
{
    if (!value)
        return QStringLiteral("-");
    // For example, 0.25 with 3 decimals gives "0.250".
    return QString::asprintf("%.*f", decimals, *value);
}

QString ptzPositionText(const OnvifRequests::PTZStatus& status)
{
    if (!status.pan && !status.tilt)
        return {};
    return QStringLiteral("pan ") + ptzNumberText(status.pan, 3) + QStringLiteral("  tilt ")
        + ptzNumberText(status.tilt, 3);
}

std::optional<bool> ptzPanMoved(std::optional<double> before, std::optional<double> after, double tolerance)
{
    if (!before || !after)
        return std::nullopt;
    // The test is strictly greater than: with the default tolerance, 0.1000 to 0.10005 counts as
    // not moved.
    return std::abs(*after - *before) > tolerance;
}
