#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

namespace kd {

// The user account's secure credential store (OS vault). Every operation fails with the vault's own
// error text when the vault cannot be reached; nothing ever falls back to plain storage.
class CredentialVault {
public:
    virtual ~CredentialVault() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// The user account's preference store. Failures throw kd::Error.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual std::optional<QString> read(const QString& key) = 0;
    virtual void write(const QString& key, const QString& value) = 0;
};

// QtKeychain: Windows Credential Manager, Secret Service on Linux.
class KeychainVault final : public CredentialVault {
public:
    explicit KeychainVault(QString service) : m_service(std::move(service)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
};

// QSettings in the user scope.
class SettingsPreferenceStore final : public PreferenceStore {
public:
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
};

// In-memory stores for tests and for running without an OS vault in scripted checks.
class MemoryVault final : public CredentialVault {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QHash<QString, QString> values;
    QString failure; // when set, every operation fails with this text
    // How long each operation takes before it answers: the OS vault answers later, over D-Bus or
    // the Credential Manager, never within the call.
    std::chrono::milliseconds latency{0};

private:
    QCoro::Task<void> answerLater() const;
};

class MemoryPreferenceStore final : public PreferenceStore {
public:
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;

    QHash<QString, QString> values;
    QString failure;
};

} // namespace kd
