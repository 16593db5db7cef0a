#pragma once

// The short "Tink" played when a voice session opens; silent without an audio output.
void playStartSound();
