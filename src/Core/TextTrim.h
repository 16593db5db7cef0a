#pragma once

#include <QString>

// Removes spaces and tabs from both ends; unlike QString::trimmed(), line breaks
// and other white space stay, as addresses typed or stored by users expect.
QString trimSpacesAndTabs(const QString& text);
