#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Base64 with the standard alphabet (RFC 4648). Decoding accepts text with or without
// its "=" padding and rejects anything else (other characters, a stray length).
namespace Base64 {

std::string encode(std::string_view bytes);
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace Base64
