#pragma once

#include <QSettings>
#include <QString>

#include <functional>

// A built-in check of the Beijing-day arithmetic, the UTC time text, the new-event list
// operations, the day counter and the time reader: one line per check, then a summary.
// Runs start to end without waiting on anything; the sink and the settings must be
// usable from the calling thread. Touches only the settings entry "selftest.dayCounter",
// which it removes again.
namespace AnalysisRefreshSelfTest {

inline constexpr int kCheckCount = 26;

void run(const std::function<void(const QString& line)>& sink, QSettings& settings);

}  // namespace AnalysisRefreshSelfTest
