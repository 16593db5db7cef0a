/*
 * Implements CredentialStore with QtKeychain jobs under one service name: each call builds a job
 * for the key, connects its finished signal to the caller's callback, and starts it. Jobs delete
 * themselves after finishing, and the callback gets the outcome, plus the secret for reads.
 */
#include "Devices/KeychainCredentialStore.h"

#include <qt6keychain/keychain.h>

namespace {

CredentialStore::Outcome outcomeOf(const QKeychain::Job* job)
{
    // Only a missing entry is NotFound; every other error, a keyring that does not answer
    // included, counts as Unavailable.
    switch (job->error()) {
    case QKeychain::NoError:
        return CredentialStore::Outcome::Ok;
    case QKeychain::EntryNotFound:
        return CredentialStore::Outcome::NotFound;
    default:
        return CredentialStore::Outcome::Unavailable;
    }
}

template <typename JobType>
JobType* prepare(const QString& service, const QString& key)
{
    auto* job = new JobType(service);
    job->setAutoDelete(true);
    // With the fallback off, a job fails instead of storing the secret elsewhere.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

void KeychainCredentialStore::write(const QString& key, const QString& secret, WriteDone done)
{
    auto* job = prepare<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(secret);
    // The job is the connection's context, so the connection ends with the job.
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job* finished) { done(outcomeOf(finished)); });
    job->start();
}

void KeychainCredentialStore::read(const QString& key, ReadDone done)
{
    auto* job = prepare<QKeychain::ReadPasswordJob>(m_service, key);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done), job](QKeychain::Job* finished) {
        const Outcome outcome = outcomeOf(finished);
        // The secret is passed only on Ok; any other outcome gives an empty string.
        done(outcome, outcome == Outcome::Ok ? job->textData() : QString());
    });
    job->start();
}

void KeychainCredentialStore::remove(const QString& key, WriteDone done)
{
    auto* job = prepare<QKeychain::DeletePasswordJob>(m_service, key);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job* finished) { done(outcomeOf(finished)); });
    job->start();
}
