/*
 * Pulls topic paths out of an event-properties answer by scanning its text tag by tag rather than
 * parsing it as a tree. readTag recognises one tag at a time, localName strips namespace prefixes,
 * and isStructural drops the description wrappers. extractTopicPaths keeps a stack of the open
 * elements' local names and builds each topic-marked element's path from that stack. Anything that
 * is not a tag this scanner accepts, such as a comment, a declaration or a tag whose attributes
 * hold an angle bracket, is passed over one character at a time.
 */
#include "Onvif/OnvifClientTopics.h"

#include <QString>

#include <vector>

namespace OnvifTopics {

namespace {

// The colon counts as a name character, so a prefixed name like tns1:VideoSource is read whole and
// split later by localName.
bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'.'
        || u == u':' || u == u'-';
}

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

// The last non-empty piece between colons; the whole name when there is none.
QStringView localName(QStringView name)
{
    // Trailing colons are skipped first, so "a:b:" gives "b". The inner scan stops at a non-colon,
    // so the first pass returns unless the name is all colons, which comes back unchanged.
    qsizetype end = name.size();
    while (end > 0) {
        while (end > 0 && name[end - 1] == u':')
            --end;
        qsizetype begin = end;
        while (begin > 0 && name[begin - 1] != u':')
            --begin;
        if (begin < end)
            return name.mid(begin, end - begin);
    }
    return name;
}

// topic, optional blanks, "=", optional blanks, an optional quote, then true.
bool marksTopic(QStringView attributes)
{
    const QLatin1String topic("topic");
    // "topic" is searched anywhere in the attributes, so a prefixed wstop:topic="true" matches. An
    // occurrence not followed by "=" and true, such as topic="false", moves the search one
    // character past it. Example: ` wstop:topic = 'true'` passes the blanks, the "=" and the
    // quote, then matches true.
    for (qsizetype at = attributes.indexOf(topic); at >= 0; at = attributes.indexOf(topic, at + 1)) {
        qsizetype i = at + topic.size();
        while (i < attributes.size() && isBlank(attributes[i]))
            ++i;
        if (i >= attributes.size() || attributes[i] != u'=')
            continue;
        ++i;
        while (i < attributes.size() && isBlank(attributes[i]))
            ++i;
        if (i < attributes.size() && (attributes[i] == u'"' || attributes[i] == u'\''))
            ++i;
        if (attributes.mid(i).startsWith(QLatin1String("true")))
            return true;
    }
    return false;
}

bool isStructural(QStringView name)
{
    static const char* const names[] = {"TopicSet", "FixedTopicSet", "MessageDescription", "Source", "Data",
                                        "SimpleItemDescription", "ElementItemDescription"};
    for (const char* structural : names) {
        if (name == QLatin1String(structural))
            return true;
    }
    return false;
}

// name and attributes are views into the scanned text and stay valid only while that text lives.
struct Tag {
    bool closing = false;
    bool selfClosing = false;
    QStringView name;
    QStringView attributes;
    qsizetype end = 0;  // index after the '>'
};

// A tag starting at text[at] == '<': "<" "/"? name (blank attributes)? "/"? ">",
// where the attributes hold no angle bracket.
std::optional<Tag> readTag(QStringView text, qsizetype at)
{
    Tag tag;
    qsizetype i = at + 1;
    if (i < text.size() && text[i] == u'/') {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    // A tag with no name, as in "<?xml", "<!--" or "< a>", or one cut off by the end of the text,
    // is not a tag.
    if (i == nameStart || i >= text.size())
        return std::nullopt;
    tag.name = text.mid(nameStart, i - nameStart);
    if (text[i] == u'>') {
        tag.end = i + 1;
        return tag;
    }
    if (text[i] == u'/') {
        if (i + 1 < text.size() && text[i + 1] == u'>') {
            tag.selfClosing = true;
            tag.end = i + 2;
            return tag;
        }
        return std::nullopt;
    }
    // After the name only '>', "/>" or a blank may follow.
    if (!isBlank(text[i]))
        return std::nullopt;
    const qsizetype attributesStart = i;
    // The attributes run up to the first angle bracket, so a '<' met before the '>' rejects the
    // tag.
    while (i < text.size() && text[i] != u'<' && text[i] != u'>')
        ++i;
    if (i >= text.size() || text[i] != u'>')
        return std::nullopt;
    tag.end = i + 1;
    // For "<a x='1'/>" the slash marks self-closing and is kept out of the attributes. i - 1 is at
    // least the blank after the name, so this never reads before the attributes.
    if (text[i - 1] == u'/') {
        tag.selfClosing = true;
        --i;
    }
    tag.attributes = text.mid(attributesStart, i - attributesStart);
    return tag;
}

}  // namespace

QStringList extractTopicPaths(QStringView text)
{
    QStringList paths;
    std::vector<QStringView> stack;
    // The running total lets each path's length be known before it is built, so the limit is
    // checked without building the path.
    qsizetype stackNames = 0;  // the characters of the names on the stack
    qsizetype pathText = 0;    // the characters of the paths so far
    qsizetype at = text.indexOf(u'<');
    while (at >= 0) {
        const std::optional<Tag> tag = readTag(text, at);
        // For something that is not a tag, the search resumes at the next character, since there
        // is no tag end to skip to.
        if (!tag) {
            at = text.indexOf(u'<', at + 1);
            continue;
        }
        const QStringView name = localName(tag->name);
        if (tag->closing) {
            // A closing tag pops only when it matches the innermost open name. Any other closing
            // tag is ignored, so elements that are never closed stay on the stack and lengthen
            // later paths.
            if (!stack.empty() && stack.back() == name) {
                stackNames -= stack.back().size();
                stack.pop_back();
            }
        } else if (!isStructural(name)) {
            stack.push_back(name);
            stackNames += name.size();
            if (marksTopic(tag->attributes)) {
                // The names plus one slash between each pair: a stack of VideoSource and
                // MotionAlarm gives 11 + 11 + 1 = 23 characters for "VideoSource/MotionAlarm".
                const qsizetype length = stackNames + qsizetype(stack.size()) - 1;
                // The scan stops at the first path that would pass the limit, and the paths found
                // before it are returned.
                if (pathText + length > kMaxTopicText)
                    break;
                pathText += length;
                QString path;
                path.reserve(length);
                for (size_t i = 0; i < stack.size(); ++i) {
                    if (i > 0)
                        path += u'/';
                    path += stack[i];
                }
                paths.append(path);
            }
            // A self-closing topic element still gets its path, then leaves the stack at once
            // because it has no children.
            if (tag->selfClosing) {
                stackNames -= stack.back().size();
                stack.pop_back();
            }
        }
        // A tag that ends the text also ends the scan.
        at = tag->end < text.size() ? text.indexOf(u'<', tag->end) : -1;
    }
    return paths;
}

}  // namespace OnvifTopics
