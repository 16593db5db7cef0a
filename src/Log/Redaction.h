#pragma once

#include <QString>

// Keeps secrets out of addresses: split() moves embedded credentials beside the
// address, mask() and maskQueryToken() hide them in text that is logged.
namespace Redaction {

struct SplitAddress {
    QString address;
    QString user;
    QString password;
};

SplitAddress split(const QString& address);
QString mask(const QString& address);
QString maskQueryToken(const QString& address);

}  // namespace Redaction
