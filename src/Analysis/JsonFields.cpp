/*
 * Every typed getter goes through present(), which turns a missing key, a null or any read after a
 * failure into undefined, and then through a converter. A converter's nullopt on a present value
 * records a TypeMismatch at the key's path, and keep() stores only the first error. The required
 * getters check presence themselves first, and parseJsonObject reads the top-level object from raw
 * bytes.
 */
#include "Analysis/JsonFields.h"

#include "Core/TextTrim.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <cmath>

JsonFields::JsonFields(const QJsonObject& object, QStringList path)
    : m_object(object)
    , m_path(std::move(path))
{
}

// Only JSON numbers count. One that Qt held as a 64-bit integer is taken exactly; any other must
// be a finite whole double in [-2^63, 2^63), so 3.0 gives 3, 1.5 fails the trunc test and 1e20 is
// past the limit.
std::optional<qint64> JsonFields::toInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integers that fit 64 bits as such; everything else arrives as a double.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    // 2^63 is exactly representable; the range is [-2^63, 2^63).
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(number) || std::trunc(number) != number || number < -kLimit || number >= kLimit)
        return std::nullopt;
    return static_cast<qint64>(number);
}

QJsonValue JsonFields::present(const QString& key) const
{
    // After the first error every read looks absent, so getters return their fallbacks and add no
    // errors.
    if (m_error)
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue value = m_object.value(key);
    // A JSON null is treated like a missing key: it gives the fallback, not a type error.
    if (value.isNull())
        return QJsonValue(QJsonValue::Undefined);
    return value;
}

QStringList JsonFields::childPath(const QString& key) const
{
    QStringList path = m_path;
    path << key;
    return path;
}

void JsonFields::fail(const QString& key)
{
    failAt(childPath(key));
}

void JsonFields::failAt(QStringList path)
{
    keep({DecodeError::Kind::TypeMismatch, std::move(path), {}});
}

void JsonFields::keep(const DecodeError& error)
{
    // Later errors are dropped, so the reported error points at the earliest failing field.
    if (!m_error)
        m_error = error;
}

template <typename T>
std::optional<T> JsonFields::scalar(const QString& key, const std::function<std::optional<T>(const QJsonValue&)>& convert)
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    std::optional<T> converted = convert(value);
    // A present value that will not convert, such as text where an integer is expected, fails the
    // record at path plus key. The nullopt then lets the caller fall back.
    if (!converted)
        fail(key);
    return converted;
}

template <typename T>
std::optional<QList<T>> JsonFields::list(const QString& key,
                                         const std::function<std::optional<T>(const QJsonValue&)>& convert)
{
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isArray()) {
        fail(key);
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        std::optional<T> element = convert(array.at(i));
        if (!element) {
            // A bad element fails the whole list at a path such as [..., key, "Index 2"], and no
            // partial list is returned.
            failAt(childPath(key) << indexKey(i));
            return std::nullopt;
        }
        out.append(std::move(*element));
    }
    return out;
}

namespace {

std::optional<double> asNumber(const QJsonValue& v)
{
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

std::optional<QString> asText(const QJsonValue& v)
{
    // The cut happens here, so every capped getter shares the limit; asWholeText skips it.
    return v.isString() ? std::optional<QString>(capText(v.toString(), kMaxProseTextChars)) : std::nullopt;
}

std::optional<QString> asWholeText(const QJsonValue& v)
{
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<bool> asFlag(const QJsonValue& v)
{
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

}  // namespace

qint64 JsonFields::integer(const QString& key, qint64 fallback)
{
    return scalar<qint64>(key, &JsonFields::toInteger).value_or(fallback);
}

double JsonFields::number(const QString& key, double fallback)
{
    return scalar<double>(key, asNumber).value_or(fallback);
}

QString JsonFields::text(const QString& key, const QString& fallback)
{
    return scalar<QString>(key, asText).value_or(fallback);
}

std::optional<QString> JsonFields::optionalText(const QString& key)
{
    return scalar<QString>(key, asText);
}

bool JsonFields::flag(const QString& key, bool fallback)
{
    return scalar<bool>(key, asFlag).value_or(fallback);
}

QStringList JsonFields::texts(const QString& key)
{
    return list<QString>(key, asText).value_or(QStringList{});
}

std::optional<QList<qint64>> JsonFields::optionalIntegers(const QString& key)
{
    return list<qint64>(key, &JsonFields::toInteger);
}

QList<qint64> JsonFields::integers(const QString& key)
{
    return optionalIntegers(key).value_or(QList<qint64>{});
}

bool JsonFields::requirePresent(const QString& key)
{
    if (m_error)
        return false;
    // A missing key is reported against the enclosing path, with the key in DecodeError::key. A
    // null value's path instead ends in the key itself.
    if (!m_object.contains(key)) {
        keep({DecodeError::Kind::KeyMissing, m_path, key});
        return false;
    }
    if (m_object.value(key).isNull()) {
        keep({DecodeError::Kind::ValueMissing, childPath(key), {}});
        return false;
    }
    return true;
}

qint64 JsonFields::requiredInteger(const QString& key)
{
    // Presence is checked first. A present value of the wrong kind still fails through integer()
    // as TypeMismatch, and any failure yields 0.
    return requirePresent(key) ? integer(key) : 0;
}

QString JsonFields::requiredText(const QString& key)
{
    return requirePresent(key) ? text(key) : QString();
}

QString JsonFields::requiredWholeText(const QString& key)
{
    return requirePresent(key) ? scalar<QString>(key, asWholeText).value_or(QString()) : QString();
}

bool JsonFields::requiredFlag(const QString& key)
{
    return requirePresent(key) ? flag(key) : false;
}

Decoded<QJsonObject> parseJsonObject(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Malformed bytes give DataCorrupted. Valid JSON that is not an object, such as a top-level
    // array, gives TypeMismatch; both errors have an empty path.
    if (parseError.error != QJsonParseError::NoError || document.isNull())
        return DecodeError{DecodeError::Kind::DataCorrupted, {}, {}};
    if (!document.isObject())
        return DecodeError{DecodeError::Kind::TypeMismatch, {}, {}};
    return document.object();
}
