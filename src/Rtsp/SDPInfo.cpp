/*
 * Turns a session description into tracks. parse hands each non-empty line to a Parser. The Parser
 * holds the media section being read and, when the next media line or the end arrives, emits one
 * track per payload type of that section. A control line seen before any media line sets the
 * session-level control, which sections without their own control inherit. parseParameterSets
 * works on its own: it pulls the Base64 codec parameter sets out of an fmtp text.
 */
#include "Rtsp/SDPInfo.h"

#include "Rtsp/Base64.h"
#include "Rtsp/TextUtil.h"

#include <map>

namespace {

// Splits at single spaces, keeping empty words, like the media line grammar.
std::vector<std::string_view> words(std::string_view text, char separator = ' ')
{
    // Every separator splits, so "a  b" gives "a", "", "b", and empty text gives one empty word.
    // The result is never empty, which openSection's parts[0] relies on.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return out;
        start = at + 1;
    }
}

// One media line's fields plus the attributes read after it; rtpmap and fmtp are keyed by payload
// type.
struct MediaSection {
    std::string mediaType;
    std::int64_t port = 0;
    std::vector<std::int64_t> payloadTypes;
    std::optional<std::string> control;
    std::map<std::int64_t, std::string> rtpmap;
    std::map<std::int64_t, std::string> fmtp;
};

class Parser {
public:
    void line(std::string_view line)
    {
        // A media line first closes the previous section, so every later attribute belongs to the
        // newest section.
        if (line.starts_with("m=")) {
            flush();
            openSection(line.substr(2));
        } else if (line.starts_with("a=control:")) {
            std::string value(line.substr(10));
            if (m_section)
                m_section->control = std::move(value);
            else
                m_sessionControl = std::move(value);
        } else if (line.starts_with("a=rtpmap:")) {
            // rtpmap and fmtp lines before the first media line are dropped by attribute; a
            // repeated payload type keeps the last text.
            attribute(line.substr(9), &MediaSection::rtpmap);
        } else if (line.starts_with("a=fmtp:")) {
            attribute(line.substr(7), &MediaSection::fmtp);
        }
    }

    std::vector<SDPInfo::Track> finish()
    {
        flush();
        return std::move(m_tracks);
    }

private:
    void openSection(std::string_view rest)
    {
        const auto parts = words(rest);
        MediaSection section;
        // For "video 0 RTP/AVP 96 97": mediaType "video", port 0, the transport word is skipped,
        // and payload types are 96 and 97.
        section.mediaType = std::string(parts[0]);
        if (parts.size() > 1)
            section.port = TextUtil::parseInteger(parts[1]).value_or(0);
        // Formats that are not integers are left out, so a section whose formats are all
        // non-numeric yields no track.
        for (std::size_t i = 3; i < parts.size(); ++i)
            if (const auto type = TextUtil::parseInteger(parts[i]))
                section.payloadTypes.push_back(*type);
        m_section = std::move(section);
    }

    void attribute(std::string_view rest, std::map<std::int64_t, std::string> MediaSection::*table)
    {
        if (!m_section)
            return;
        // "96 H264/90000" stores "H264/90000" under 96; text with no space, or a type that is not
        // a number, stores nothing.
        const std::size_t space = rest.find(' ');
        if (space == std::string_view::npos)
            return;
        const auto type = TextUtil::parseInteger(rest.substr(0, space));
        if (!type)
            return;
        ((*m_section).*table)[*type] = std::string(rest.substr(space + 1));
    }

    void flush()
    {
        if (!m_section)
            return;
        const MediaSection& s = *m_section;
        // A section without payload types adds no track, but its attributes are still discarded at
        // the reset below.
        for (const std::int64_t type : s.payloadTypes) {
            SDPInfo::Track track;
            // With neither a section nor a session control, control stays empty.
            track.control = s.control.value_or(m_sessionControl);
            track.mediaType = s.mediaType;
            track.payloadType = type;
            track.port = s.port;
            if (const auto it = s.rtpmap.find(type); it != s.rtpmap.end()) {
                std::string_view name = it->second;
                // "H264/90000 extra" is cut at the space, then at the slash, giving "H264"; a name
                // with neither is kept whole.
                name = name.substr(0, name.find(' '));
                track.codec = std::string(name.substr(0, name.find('/')));
            }
            if (const auto it = s.fmtp.find(type); it != s.fmtp.end())
                track.fmtp = it->second;
            m_tracks.push_back(std::move(track));
        }
        // The reset makes finish's own flush a no-op after a section that was already flushed.
        m_section.reset();
    }

    std::string m_sessionControl;
    std::optional<MediaSection> m_section;
    std::vector<SDPInfo::Track> m_tracks;
};

// Unlike TextUtil::trim, this also strips CR and LF, which can sit around comma-separated
// parameter sets.
std::string_view trimSpaceAndLineEnds(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

void appendDecoded(std::vector<std::vector<std::uint8_t>>& sets, std::string_view text)
{
    // Text that fails to decode, or decodes to nothing, adds no set.
    if (auto bytes = Base64::decode(text); bytes && !bytes->empty())
        sets.push_back(std::move(*bytes));
}

}  // namespace

SDPInfo SDPInfo::parse(std::string_view text)
{
    Parser parser;
    std::string_view line;
    // nextLine drops the CR before LF, and blank lines never reach the parser.
    while (TextUtil::nextLine(text, line))
        if (!line.empty())
            parser.line(line);
    return SDPInfo{parser.finish()};
}

std::optional<SDPInfo::Track> SDPInfo::videoTrack() const
{
    for (const Track& track : tracks)
        if (track.mediaType == "video")
            return track;
    return std::nullopt;
}

// For "packetization-mode=1; sprop-parameter-sets=A,B" each piece is trimmed and split at its
// first '='. A and B are then decoded in order; pieces without '=' and unknown keys are skipped.
std::vector<std::vector<std::uint8_t>> parseParameterSets(std::string_view fmtp)
{
    std::vector<std::vector<std::uint8_t>> sets;
    for (const std::string_view rawPiece : words(fmtp, ';')) {
        const std::string_view piece = TextUtil::trim(rawPiece);
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = piece.substr(0, equals);
        const std::string_view value = piece.substr(equals + 1);
        if (key == "sprop-parameter-sets") {
            for (const std::string_view part : words(value, ','))
                appendDecoded(sets, trimSpaceAndLineEnds(part));
        } else if (key == "sprop-vps" || key == "sprop-sps" || key == "sprop-pps") {
            // H.265 keys carry one set each, decoded as written without the extra trimming.
            appendDecoded(sets, value);
        }
    }
    return sets;
}
