#pragma once

// The short alert tone played with a new camera alert. Silent when the system has no
// audio output; never blocks and never fails.
namespace AlertSound {

void play();

}  // namespace AlertSound
