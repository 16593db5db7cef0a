#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// Runs `then` on owner's thread after interval × scale, unless owner is destroyed first:
// a step of a start-up task or self-test ends with the window it belongs to.
void afterScaled(QObject* owner, double scale, std::chrono::milliseconds interval, std::function<void()> then);
