#pragma once

#include <QString>

#include <functional>

// Checks, without any outside service, the logic behind the event dialog's text pane:
// the transcript store over a fixture day file in a fresh temporary folder
// ("vtl-asr-selftest-<UUID>") and the model-written field parser. One line per check and
// a summary go to `log`; `done` runs on the GUI thread when the folder is removed.
namespace EventDialogSelfTest {

void run(std::function<void(const QString& line)> log, std::function<void()> done);

}  // namespace EventDialogSelfTest
