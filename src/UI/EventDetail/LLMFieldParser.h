#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One labelled row of a model-written summary.
struct LLMField {
    QUuid id;  // fresh for every parse
    QString label;
    QString value;  // never empty
};

// Turns the model-written summary of an AI event, when it is a JSON object, into rows:
// fixed keys first ("summary", "people", "object", "risk", "notable"), the rest in
// code-point order; known keys get Chinese labels; every value, however nested, becomes
// one line of text. Text that is not a usable object gives no rows. Stateless.
namespace LLMFieldParser {

QList<LLMField> parse(const QString& text);
// The display text of one value found under `key` ("" for array elements), or nothing.
std::optional<QString> render(const QString& key, const QJsonValue& value);
// The label of a key: the Chinese one when known, else the key itself.
QString label(const QString& key);

}  // namespace LLMFieldParser
