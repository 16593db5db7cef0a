/*
 * Scales samples to [-1, 1), takes the root of their mean square and multiplies by 8, so an RMS of
 * 0.125 or louder already reads as 1.
 */
#include "Voice/AudioLevel.h"

#include <algorithm>
#include <cmath>

float audioLevel(const qint16* samples, qsizetype count)
{
    if (count <= 0)
        return 0.0f;
    double sum = 0.0;
    for (qsizetype i = 0; i < count; ++i) {
        const double value = samples[i] / 32768.0;
        sum += value * value;
    }
    return float(std::min(1.0, std::sqrt(sum / double(count)) * 8.0));
}
