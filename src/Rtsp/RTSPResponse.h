#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One RTSP reply as cut from the stream: the header block (status line first, lines
// separated by CR LF, without the empty line that ends it) and the body. Both are
// empty when their bytes are not valid UTF-8.
struct RTSPResponse {
    int status = 0;  // 0 when the status line has no integer second word
    std::string headers;
    std::string body;

    static RTSPResponse make(std::string headers, std::string body);

    // Value of the first header line whose name equals name in any letter case,
    // trimmed of spaces and tabs. The status line never matches.
    static std::optional<std::string_view> headerValue(std::string_view headers, std::string_view name);
    // Every such value, in order (a 401 may offer several WWW-Authenticate challenges).
    static std::vector<std::string_view> headerValues(std::string_view headers, std::string_view name);

    static int statusOf(std::string_view headers);
    // The CSeq header as a decimal integer (optional sign); none when absent or unreadable.
    static std::optional<std::int64_t> cseqOf(std::string_view headers);
    // Content-Length as a byte count: absent, unreadable or negative counts as 0.
    static std::uint64_t contentLengthOf(std::string_view headers);

    std::optional<std::string_view> header(std::string_view name) const { return headerValue(headers, name); }
};
