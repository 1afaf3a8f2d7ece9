#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace vormeld {

// Where secrets (the backend session with its refresh token) are kept: the OS
// credential store in the application, memory in tests. Never the preference file.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // No value for the key gives std::nullopt; a failing store throws vormeld::Error.
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    virtual QCoro::Task<> write(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<> remove(const QString &key) = 0;
};

// Keeps secrets for the life of the object only.
class InMemorySecretStore final : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        if (auto it = m_values.constFind(key); it != m_values.constEnd())
            co_return *it;
        co_return std::nullopt;
    }
    QCoro::Task<> write(const QString &key, const QString &value) override
    {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(const QString &key) override
    {
        m_values.remove(key);
        co_return;
    }

    const QHash<QString, QString> &values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
};

} // namespace vormeld
