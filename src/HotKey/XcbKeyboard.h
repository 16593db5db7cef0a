#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;

// Keyboard facts of an X server that a passive key grab needs.
namespace XcbKeyboard {

// Every key code that produces the key symbol (any shift level).
std::vector<uint8_t> keycodesFor(xcb_connection_t* connection, uint32_t keysym);

// The modifier mask (Mod1…Mod5, Lock, …) that a key symbol such as Num_Lock is mapped
// to, or none when no modifier carries it.
std::optional<uint16_t> modifierMaskFor(xcb_connection_t* connection, uint32_t keysym);

}  // namespace XcbKeyboard
