#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>
#include <vector>

// A whole XML document as a small tree of elements, found by local name.
// Prefixes are dropped from element and attribute names, so callers find "Fault"
// or "Profiles" whatever prefix a camera used. Namespace processing stays off, so
// undeclared prefixes still parse.
namespace MiniXML {

struct Element {
    QString name;                         // local name: the part after the last ':'
    std::optional<QString> namespaceURI;  // always empty: namespaces are not processed
    QMap<QString, QString> attributes;    // keys reduced to their part after the last ':'
    QString text;                         // character data after the last child, trimmed
    std::vector<Element> children;

    friend bool operator==(const Element&, const Element&) = default;
};

// Deeper documents are refused: real replies nest a few dozen levels, and a bound
// keeps the recursive searches and the tree's destruction off the stack limit.
constexpr int kMaxDepth = 256;

// The root element, or none when the document is malformed or too deep.
std::optional<Element> parse(const QByteArray& bytes);

// Pre-order search: the element itself first, then each child's whole subtree in order.
const Element* first(const Element& element, const QString& localName);
std::vector<const Element*> all(const Element& element, const QString& localName);

// The text of first(element, localName), or empty when there is none.
QString firstText(const Element& element, const QString& localName);

// Escapes text for an element's content or a double-quoted attribute: & < > ".
QString escapeText(const QString& text);

QString localName(QStringView qualifiedName);

}  // namespace MiniXML
