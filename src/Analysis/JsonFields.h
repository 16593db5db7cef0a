#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

// Why a JSON answer could not be read into a record, and where.
struct DecodeError {
    enum class Kind { TypeMismatch, ValueMissing, KeyMissing, DataCorrupted };
    Kind kind = Kind::TypeMismatch;
    QStringList path;  // keys from the top of the answer; array elements as "Index N"
    QString key;       // the missing key (KeyMissing)
    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

// A decoded record or the first error met while reading it.
template <typename T>
class Decoded {
public:
    Decoded(T value) : m_state(std::move(value)) {}
    Decoded(DecodeError error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    const T& value() const { return std::get<T>(m_state); }
    T& value() { return std::get<T>(m_state); }
    const DecodeError& error() const { return std::get<DecodeError>(m_state); }

private:
    std::variant<T, DecodeError> m_state;
};

// Reads the members of one JSON object under the records' rule: a missing key or null
// gives the default; a present value of the wrong JSON kind fails the whole record.
// After the first failure every further read returns its default and the first error
// is kept, so a record's fields are read in table order and the first offender wins.
// Texts are cut to kMaxProseTextChars: they end up on screen, and a peer may send any length.
class JsonFields {
public:
    JsonFields(const QJsonObject& object, QStringList path);

    qint64 integer(const QString& key, qint64 fallback = 0);
    double number(const QString& key, double fallback = 0.0);
    QString text(const QString& key, const QString& fallback = {});
    bool flag(const QString& key, bool fallback = false);
    QStringList texts(const QString& key);
    QList<qint64> integers(const QString& key);
    std::optional<QList<qint64>> optionalIntegers(const QString& key);
    std::optional<QString> optionalText(const QString& key);

    // A required integer: missing gives KeyMissing, null ValueMissing.
    qint64 requiredInteger(const QString& key);
    // A required text: missing gives KeyMissing, null ValueMissing.
    QString requiredText(const QString& key);
    // requiredText() without the cut, for a text never shown whose every character counts.
    QString requiredWholeText(const QString& key);
    // A required boolean: missing gives KeyMissing, null ValueMissing.
    bool requiredFlag(const QString& key);

    // A nested object read by decode; absent or null gives nullopt.
    template <typename T>
    std::optional<T> object(const QString& key, const std::function<Decoded<T>(const QJsonObject&, QStringList)>& decode)
    {
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return std::nullopt;
        if (!value.isObject()) {
            fail(key);
            return std::nullopt;
        }
        Decoded<T> inner = decode(value.toObject(), childPath(key));
        if (!inner.ok()) {
            keep(inner.error());
            return std::nullopt;
        }
        return std::move(inner.value());
    }

    // A list of objects read by decode; absent or null gives an empty list.
    template <typename T>
    QList<T> objects(const QString& key, const std::function<Decoded<T>(const QJsonObject&, QStringList)>& decode)
    {
        QList<T> out;
        const QJsonValue value = present(key);
        if (value.isUndefined())
            return out;
        if (!value.isArray()) {
            fail(key);
            return out;
        }
        const QJsonArray array = value.toArray();
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size() && !m_error; ++i) {
            QStringList path = childPath(key);
            path << indexKey(i);
            if (!array.at(i).isObject()) {
                keep({DecodeError::Kind::TypeMismatch, path, {}});
                break;
            }
            Decoded<T> inner = decode(array.at(i).toObject(), path);
            if (!inner.ok()) {
                keep(inner.error());
                break;
            }
            out.append(std::move(inner.value()));
        }
        return out;
    }

    bool failed() const { return m_error.has_value(); }
    const std::optional<DecodeError>& error() const { return m_error; }

    // The record, or the first error when one was met.
    template <typename T>
    Decoded<T> finish(T value) const
    {
        if (m_error)
            return *m_error;
        return value;
    }

    static QString indexKey(qsizetype index) { return QStringLiteral("Index %1").arg(index); }
    // An integral JSON number within 64 bits; nullopt otherwise (1.5, 1e20, text).
    static std::optional<qint64> toInteger(const QJsonValue& value);

private:
    template <typename T>
    std::optional<T> scalar(const QString& key, const std::function<std::optional<T>(const QJsonValue&)>& convert);
    template <typename T>
    std::optional<QList<T>> list(const QString& key, const std::function<std::optional<T>(const QJsonValue&)>& convert);
    // The value under key, or undefined when the key is missing or null (or after a failure).
    QJsonValue present(const QString& key) const;
    QStringList childPath(const QString& key) const;
    void fail(const QString& key);
    void failAt(QStringList path);
    void keep(const DecodeError& error);
    // False (and the error kept) when key is missing or null.
    bool requirePresent(const QString& key);

    QJsonObject m_object;
    QStringList m_path;
    std::optional<DecodeError> m_error;
};

// Parses bytes as one JSON object; anything else is DataCorrupted.
Decoded<QJsonObject> parseJsonObject(const QByteArray& bytes);
