#pragma once

#include "Devices/CredentialStore.h"

// Camera passwords in the desktop keyring (Secret Service) through QtKeychain. The
// insecure fallback stays off: when no keyring answers, operations report Unavailable
// and nothing is ever written to a file instead.
class KeychainCredentialStore : public CredentialStore {
public:
    static constexpr const char* kDefaultService = "Vistrel";

    explicit KeychainCredentialStore(QString service = QString::fromLatin1(kDefaultService));

    void write(const QString& key, const QString& secret, WriteDone done) override;
    void read(const QString& key, ReadDone done) override;
    void remove(const QString& key, WriteDone done) override;

private:
    QString m_service;
};
