#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// WS-Security UsernameToken with a password digest (UsernameToken Profile 1.0).
namespace WSSecurity {

struct Token {
    QString username;
    QString digest;   // Base64 of SHA-1(nonce + created + password), 28 characters
    QString nonce;    // Base64 of 16 random bytes, 24 characters
    QString created;  // e.g. 2024-05-01T08:09:10Z

    friend bool operator==(const Token&, const Token&) = default;
};

// A fresh token: new nonce from the system's secure random source, current time.
Token token(const QString& username, const QString& password);

// A fresh nonce with a given creation time (the camera's, when its clock is off).
Token token(const QString& username, const QString& password, const QDateTime& created);

// The same token from a given nonce and creation time.
Token token(const QString& username, const QString& password, const QByteArray& nonce, const QDateTime& created);

// UTC, seconds precision, "Z" suffix.
QString onvifTimeText(const QDateTime& time);

// Position just after the envelope's start tag, or none.
std::optional<qsizetype> envelopeContentStart(const QString& envelope);

// The Security header element (eight lines) for a token.
QString securityElement(const Token& token);

}  // namespace WSSecurity
