/*
 * Builds an RTSP request's wire text. Every line passes through appendLine, so no piece can add a
 * line break or NUL of its own.
 */
#include "Rtsp/RTSPRequest.h"

#include "Rtsp/TextUtil.h"

namespace {

void appendLine(std::string& out, const std::string& line)
{
    for (const char c : line)
        if (c != '\r' && c != '\n' && c != '\0')
            out += c;
    out += "\r\n";
}

}  // namespace

std::string RTSPRequest::text() const
{
    // A Session line among the extras, matched after trimming and in any letter case, replaces the
    // built-in one, so the request carries only one.
    bool sessionInExtras = false;
    for (const std::string& header : extraHeaders)
        if (TextUtil::startsWithIgnoringCase(TextUtil::trim(header), "session:"))
            sessionInExtras = true;

    std::string out;
    appendLine(out, method + " " + target + " RTSP/1.0");
    appendLine(out, "CSeq: " + std::to_string(cseq));
    appendLine(out, "User-Agent: Vistrel/1.0");
    if (!session.empty() && !sessionInExtras)
        appendLine(out, "Session: " + session);
    if (!authorization.empty())
        appendLine(out, authorization);
    for (const std::string& header : extraHeaders)
        appendLine(out, header);
    out += "\r\n";
    return out;
}
