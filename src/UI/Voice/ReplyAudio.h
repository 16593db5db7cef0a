#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Plays one spoken-reply file through the default audio output. done runs once, on the
// GUI thread, when playback has ended or failed (failures are logged under "语音唤醒");
// it does not run once context is destroyed.
namespace ReplyAudio {

void play(const QString& path, QObject* context, std::function<void()> done);

}  // namespace ReplyAudio
