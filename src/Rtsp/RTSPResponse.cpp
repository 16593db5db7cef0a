/*
 * Reads an RTSP reply's header block: the status code from the status line's second word, and
 * header values looked up by case-insensitive name. All lookups go through one shared scan that
 * skips the status line and lines without a colon. The returned string_views point into the text
 * passed in and live only as long as it does.
 */
#include "Rtsp/RTSPResponse.h"

#include "Rtsp/TextUtil.h"

#include <utility>

namespace {

// Calls visit(value) for each header line named name until it returns false.
template <typename Visit>
void forEachHeader(std::string_view headers, std::string_view name, Visit visit)
{
    std::string_view line;
    bool first = true;
    while (TextUtil::nextLine(headers, line)) {
        // std::exchange reads first and clears it in one step, so only the first line is skipped.
        if (std::exchange(first, false))
            continue;  // the status line
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        if (TextUtil::equalsIgnoringCase(TextUtil::trim(line.substr(0, colon)), name) &&
            !visit(TextUtil::trim(line.substr(colon + 1))))
            return;
    }
}

}  // namespace

RTSPResponse RTSPResponse::make(std::string headers, std::string body)
{
    RTSPResponse response;
    response.status = statusOf(headers);
    response.headers = std::move(headers);
    response.body = std::move(body);
    return response;
}

std::optional<std::string_view> RTSPResponse::headerValue(std::string_view headers, std::string_view name)
{
    std::optional<std::string_view> found;
    forEachHeader(headers, name, [&](std::string_view value) {
        // Returning false stops the scan at the first match, so a repeated header yields its first
        // value.
        found = value;
        return false;
    });
    return found;
}

std::vector<std::string_view> RTSPResponse::headerValues(std::string_view headers, std::string_view name)
{
    std::vector<std::string_view> values;
    forEachHeader(headers, name, [&](std::string_view value) {
        values.push_back(value);
        return true;
    });
    return values;
}

int RTSPResponse::statusOf(std::string_view headers)
{
    std::string_view statusLine;
    if (!TextUtil::nextLine(headers, statusLine))
        return 0;
    const std::size_t space = statusLine.find(' ');
    if (space == std::string_view::npos)
        return 0;
    // Example: "RTSP/1.0 401 Unauthorized" gives "401 Unauthorized", which is cut at the next
    // space to "401". Without a reason phrase the whole rest is kept.
    std::string_view code = statusLine.substr(space + 1);
    code = code.substr(0, code.find(' '));
    const auto value = TextUtil::parseInteger(code);
    // Codes outside 0-999 count as 0, the same as an unreadable one.
    if (!value || *value < 0 || *value > 999)
        return 0;
    return static_cast<int>(*value);
}

std::optional<std::int64_t> RTSPResponse::cseqOf(std::string_view headers)
{
    const auto value = headerValue(headers, "CSeq");
    if (!value)
        return std::nullopt;
    return TextUtil::parseInteger(*value);
}

std::uint64_t RTSPResponse::contentLengthOf(std::string_view headers)
{
    const auto value = headerValue(headers, "Content-Length");
    const auto length = value ? TextUtil::parseInteger(*value) : std::nullopt;
    return (length && *length > 0) ? std::uint64_t(*length) : 0;
}
