#pragma once

#include "platform/error/error.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class QSettings;

namespace vormeld {

// A value read from the store had another type than the one asked for. Its text
// names the key and both types, never the value.
class PreferenceTypeError : public Error
{
public:
    PreferenceTypeError(QString key, QString stored, QString requested);
    QString text() const override;

private:
    QString m_key, m_stored, m_requested;
};

// The local key-value store for flags and the per-user settings record. Calls are
// synchronous: the stores keep everything in memory and write to disk behind.
// Every value keeps its type: a key written as an integer reads back as an
// integer, and reading it as another type throws PreferenceTypeError. A missing
// key reads as std::nullopt. Keys are stored exactly as given.
class PreferenceStore
{
public:
    using Value = std::variant<QString, bool, qint64, double>;

    virtual ~PreferenceStore() = default;

    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    // Integers are 64-bit so that 32-bit ARGB colours above 0x7FFFFFFF fit.
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getReal(const QString &key) const;

    void setString(const QString &key, const QString &value) { setValue(key, value); }
    void setBool(const QString &key, bool value) { setValue(key, value); }
    void setInt(const QString &key, qint64 value) { setValue(key, value); }
    void setReal(const QString &key, double value) { setValue(key, value); }

    bool contains(const QString &key) const { return value(key).has_value(); }

    virtual std::optional<Value> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const Value &value) = 0;
    virtual void remove(const QString &key) = 0;

private:
    template<typename T>
    std::optional<T> typed(const QString &key) const;
};

// Keeps the values for the life of the object; for tests.
class InMemoryPreferenceStore final : public PreferenceStore
{
public:
    std::optional<Value> value(const QString &key) const override;
    void setValue(const QString &key, const Value &value) override;
    void remove(const QString &key) override;

private:
    QHash<QString, Value> m_values;
};

// The application's store: an INI file, by default "preferences.ini" in the
// user's configuration folder. QSettings writes changes to disk shortly after
// they are made and when the store is destroyed.
class SettingsPreferenceStore final : public PreferenceStore
{
public:
    SettingsPreferenceStore();
    explicit SettingsPreferenceStore(const QString &filePath);
    ~SettingsPreferenceStore() override;

    QString filePath() const;

    std::optional<Value> value(const QString &key) const override;
    void setValue(const QString &key, const Value &value) override;
    void remove(const QString &key) override;

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace vormeld
