#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Small text helpers shared by the RTSP reply, SDP and authentication readers.
namespace TextUtil {

std::string_view trim(std::string_view text);  // spaces and tabs
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

// A whole decimal integer with an optional leading "+" or "-"; no value when the text
// has anything else in it or does not fit 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text);

bool isValidUTF8(std::string_view bytes);

// Cuts the next line off the front of text at LF, dropping a CR before it.
// Returns false when text is empty.
bool nextLine(std::string_view& text, std::string_view& line);

}  // namespace TextUtil
