#pragma once

#include <QtGlobal>

// The microphone level shown by the voice indicator: the RMS of the block (full scale 1)
// times 8, capped at 1; 0 for an empty block.
float audioLevel(const qint16* samples, qsizetype count);
