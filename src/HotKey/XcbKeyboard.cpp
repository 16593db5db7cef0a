/*
 * Reads the server's keyboard and modifier maps to turn a key symbol into key codes and into the
 * modifier bit that carries it; each reply is freed through a unique_ptr that calls std::free.
 */
#include "HotKey/XcbKeyboard.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

namespace XcbKeyboard {

std::vector<uint8_t> keycodesFor(xcb_connection_t* connection, uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    // One request covers every key code from min to max; the reply lists perCode symbols per code,
    // in code order.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr));
    std::vector<uint8_t> found;
    if (!mapping)
        return found;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    if (perCode <= 0)
        return found;
    // The bound stops at a short reply; with perCode 4, index 2 reads symbols 8 to 11 and yields
    // key code first + 2. The break adds each code once even when several levels match.
    for (int code = 0; code < count && (code + 1) * perCode <= length; ++code) {
        for (int level = 0; level < perCode; ++level) {
            if (symbols[code * perCode + level] == keysym) {
                found.push_back(uint8_t(first + code));
                break;
            }
        }
    }
    return found;
}

std::optional<uint16_t> modifierMaskFor(xcb_connection_t* connection, uint32_t keysym)
{
    const std::vector<uint8_t> codes = keycodesFor(connection, keysym);
    if (codes.empty())
        return std::nullopt;
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping)
        return std::nullopt;
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The map has eight rows (Shift, Lock, Control, Mod1 to Mod5) of perModifier slots, 0 marking
    // an empty slot; row 4 gives 1 << 4, the Mod2 bit. The first row holding any of the codes
    // wins.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t key = keys[modifier * perModifier + i];
            for (uint8_t code : codes) {
                if (key != 0 && key == code)
                    return uint16_t(1u << modifier);
            }
        }
    }
    return std::nullopt;
}

}  // namespace XcbKeyboard
