/*
 * Builds an Element tree from XML bytes, using a stream reader and a stack of open elements, and
 * offers recursive lookups by local name. parse pushes an element at each start tag and gathers
 * character data in one shared buffer. At each end tag it pops the element, gives it the trimmed
 * buffer, and attaches it to its parent or, at the outermost level, makes it the root.
 */
#include "Onvif/MiniXML.h"

#include <QXmlStreamReader>

namespace MiniXML {

QString localName(QStringView qualifiedName)
{
    const qsizetype colon = qualifiedName.lastIndexOf(u':');
    // Example: "s:Envelope" gives "Envelope" and "a:b:c" gives "c". A name without a colon is
    // returned whole.
    return (colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1)).toString();
}

std::optional<Element> parse(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    std::vector<Element> stack;
    QString textBuffer;
    std::optional<Element> root;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Starting a 257th nested element fails the whole parse instead of truncating the
            // tree.
            if (stack.size() >= static_cast<size_t>(kMaxDepth))
                return std::nullopt;
            Element element;
            element.name = localName(reader.qualifiedName());
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                element.attributes.insert(localName(attribute.qualifiedName()), attribute.value().toString());
            // Namespace declarations count as attributes: "xmlns" stays, "xmlns:tt" becomes "tt".
            for (const QXmlStreamNamespaceDeclaration& declaration : reader.namespaceDeclarations()) {
                const QString key = declaration.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                                   : declaration.prefix().toString();
                element.attributes.insert(key, declaration.namespaceUri().toString());
            }
            stack.push_back(std::move(element));
            // Clearing at every start and end tag leaves in the buffer only the text after the
            // last child closed, or all of the text for a leaf.
            textBuffer.clear();
            break;
        }
        case QXmlStreamReader::Characters:
            // CDATA sections are dropped, so a value given only as CDATA reads as empty.
            if (!reader.isCDATA())
                textBuffer += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            if (stack.empty())
                break;
            Element finished = std::move(stack.back());
            stack.pop_back();
            finished.text = textBuffer.trimmed();
            textBuffer.clear();
            if (!stack.empty())
                stack.back().children.push_back(std::move(finished));
            else
                root = std::move(finished);
            break;
        }
        default:
            break;
        }
    }
    // A document that is malformed after its root closed still sets the reader's error, so it is
    // refused even though root was built.
    if (reader.hasError() || !root)
        return std::nullopt;
    return root;
}

const Element* first(const Element& element, const QString& localName)
{
    // The element itself is checked first, so searching an element for its own name returns that
    // element.
    if (element.name == localName)
        return &element;
    for (const Element& child : element.children) {
        if (const Element* found = first(child, localName))
            return found;
    }
    return nullptr;
}

namespace {

void collect(const Element& element, const QString& localName, std::vector<const Element*>& out)
{
    if (element.name == localName)
        out.push_back(&element);
    for (const Element& child : element.children)
        collect(child, localName, out);
}

}  // namespace

std::vector<const Element*> all(const Element& element, const QString& localName)
{
    std::vector<const Element*> out;
    collect(element, localName, out);
    return out;
}

QString firstText(const Element& element, const QString& localName)
{
    const Element* found = first(element, localName);
    return found ? found->text : QString();
}

QString escapeText(const QString& text)
{
    QString escaped = text;
    // The ampersand goes first; done later, it would turn the "&lt;" made for < into "&amp;lt;".
    escaped.replace(u'&', QLatin1String("&amp;"));
    escaped.replace(u'<', QLatin1String("&lt;"));
    escaped.replace(u'>', QLatin1String("&gt;"));
    escaped.replace(u'"', QLatin1String("&quot;"));
    return escaped;
}

}  // namespace MiniXML
