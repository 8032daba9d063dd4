/*
 * Keeps credentials and preferences either in the operating system's stores or in hash tables in
 * memory. A keychain operation builds a job of its own, awaits its end and then reads the result
 * from it, so the job has to outlive the wait. An absent key is not a failure: reading gives
 * nullopt and removing succeeds. Other failures are thrown as Error.
 */
#include "api/stores.h"

#include "common/errors.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QSettings>
#include <qt6keychain/keychain.h>

#include <memory>

namespace kd {

namespace {

// deleteLater, because the coroutine may resume from inside the job's own finished signal, with
// the job still on the call stack.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename JobT>
std::unique_ptr<JobT, JobDeleter> makeJob(const QString& service, const QString& key) {
    std::unique_ptr<JobT, JobDeleter> job(new JobT(service));
    // A QtKeychain job deletes itself after finishing by default, but the callers still read
    // error() and textData() then.
    job->setAutoDelete(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for it; the job's own error text is what the user reads on failure.
QCoro::Task<void> runJob(QKeychain::Job* job) {
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

// The key is taken by value: the coroutine keeps its own copy, where a reference could dangle
// across the wait.
QCoro::Task<std::optional<QString>> KeychainVault::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw Error(job->errorString());
    co_return job->textData();
}

QCoro::Task<void> KeychainVault::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError)
        throw Error(job->errorString());
}

QCoro::Task<void> KeychainVault::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw Error(job->errorString());
}

std::optional<QString> SettingsPreferenceStore::read(const QString& key) {
    QSettings settings;
    if (settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("Não foi possível ler as preferências."));
    const auto value = settings.value(key);
    // An invalid variant means the key is absent; a stored empty text is valid and comes back as
    // an empty string.
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void SettingsPreferenceStore::write(const QString& key, const QString& value) {
    QSettings settings;
    settings.setValue(key, value);
    // setValue alone may leave the change in memory; sync writes it out, so the status below
    // covers this write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("Não foi possível gravar as preferências."));
}

QCoro::Task<void> MemoryVault::answerLater() const {
    // With no latency nothing suspends and the operation completes within the call.
    if (latency.count() > 0)
        co_await QCoro::sleepFor(latency);
}

QCoro::Task<std::optional<QString>> MemoryVault::read(QString key) {
    co_await answerLater();
    // Tested after the wait, so a failure set while the operation is pending still applies to it.
    if (!failure.isEmpty())
        throw Error(failure);
    const auto it = values.constFind(key);
    co_return it == values.cend() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<void> MemoryVault::write(QString key, QString value) {
    co_await answerLater();
    if (!failure.isEmpty())
        throw Error(failure);
    values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemoryVault::remove(QString key) {
    co_await answerLater();
    if (!failure.isEmpty())
        throw Error(failure);
    values.remove(key);
    co_return;
}

// A set failure wins even when the key is present.
std::optional<QString> MemoryPreferenceStore::read(const QString& key) {
    if (!failure.isEmpty())
        throw Error(failure);
    const auto it = values.constFind(key);
    return it == values.cend() ? std::nullopt : std::optional<QString>(*it);
}

void MemoryPreferenceStore::write(const QString& key, const QString& value) {
    if (!failure.isEmpty())
        throw Error(failure);
    values.insert(key, value);
}

} // namespace kd
