#pragma once

class QVariant;

// Whether a settings value read as a switch is on. Only a true boolean is: a bool true, or
// the texts a settings file holds for one ("true", as QSettings writes it, and "1", which
// hand-edited files use). QVariant::toBool would take any other text, "@Rect(1 2)" or
// "no", for true.
bool isSettingsFlagOn(const QVariant& value);
