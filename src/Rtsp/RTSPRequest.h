#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One RTSP/1.0 request without body. text() writes the request line, CSeq, User-Agent,
// Session (unless an extra header already names it), Authorization and the extra
// headers, each ending in CR LF, then the empty line.
//
// Every piece may come from user input, the SDP or a server reply, so CR, LF and NUL
// are dropped from each: nothing can start a line of its own.
struct RTSPRequest {
    std::string method;
    std::string target;
    std::int64_t cseq = 0;
    std::string session;
    std::string authorization;  // a whole header line, or empty
    std::vector<std::string> extraHeaders;  // whole header lines without line ends

    std::string text() const;
};
