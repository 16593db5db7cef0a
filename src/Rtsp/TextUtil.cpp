/*
 * Text helpers that work on string_view without allocating: ASCII-only case folding, trimming of
 * spaces and tabs, strict decimal parsing, UTF-8 validation, and line splitting that consumes its
 * input.
 */
#include "Rtsp/TextUtil.h"

#include <charconv>

namespace TextUtil {

namespace {

char lower(char c)
{
    // Only ASCII letters are folded; every other byte, including UTF-8 bytes, compares unchanged.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    // from_chars takes a '-' but not a '+', so one '+' is removed here; a bare "+" or "+-5" is
    // rejected.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-')
            return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value too large for 64 bits reports an error, and trailing text leaves end short, so "12a"
    // gives no value.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isValidUTF8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The lead byte needs extra continuation bytes after it, so the remaining count must
        // exceed extra; a cut-off sequence fails.
        if (bytes.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // The per-length minimum rejects overlong forms, for example C0 80 decoding to 0, which is
        // below 0x80. Surrogates and anything above U+10FFFF also fail.
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool nextLine(std::string_view& text, std::string_view& line)
{
    if (text.empty())
        return false;
    // With no LF the whole rest is the line and text is emptied; a final LF also empties text, so
    // no trailing empty line is returned.
    const std::size_t lf = text.find('\n');
    line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

}  // namespace TextUtil
