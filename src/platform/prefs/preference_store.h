#pragma once

#include "platform/error/error.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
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

// The store could not write its file; its text says why. The values written
// stay readable from the store, and the next write tries to save them again.
class PreferenceWriteError : public Error
{
public:
    explicit PreferenceWriteError(QString reason);
    QString text() const override { return m_reason; }

private:
    QString m_reason;
};

// The local key-value store for flags and the per-user settings record. Calls are
// synchronous: every change is on disk when the call returns, and a change the
// disk refused throws PreferenceWriteError. The one exception is
// setValuesInBackground, for changes that come often (a setting being edited).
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
    // Several values in one write (one file written instead of one per key).
    virtual void setValues(const QList<std::pair<QString, Value>> &values);
    // Several keys removed in one write.
    virtual void removeValues(const QStringList &keys);
    // The values read back at once; the file is written away from the calling
    // thread, and the task ends when it has them (or throws
    // PreferenceWriteError). Of writes that overlap, the newest lands last.
    virtual QCoro::Task<> setValuesInBackground(QList<std::pair<QString, Value>> values);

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
// user's configuration folder. The file is read once, when the store is made;
// reads answer from memory. Every write puts the file as it is on disk, with
// every change this store made over it, into a fresh file beside it and then
// moves that over it, so a write that stops half-way leaves the previous file,
// another writer's keys stay, and a damaged file read at the start never makes
// a later successful write look failed.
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
    void setValues(const QList<std::pair<QString, Value>> &values) override;
    void removeValues(const QStringList &keys) override;
    QCoro::Task<> setValuesInBackground(QList<std::pair<QString, Value>> values) override;

    class File;

private:
    void apply(const QList<std::pair<QString, Value>> &values);
    // Writes the current values on this thread; throws when they could not be.
    void commit();

    std::shared_ptr<File> m_file;
    // Encoded key -> encoded value: what the file holds once the last write landed.
    QHash<QString, QString> m_values;
    // Every key this store set (its value) or removed (null) since it was
    // made: what each write puts over the file as it is on disk then.
    QHash<QString, std::optional<QString>> m_changes;
    quint64 m_version = 0; // of m_values; a write of an older version never replaces a newer file
};

} // namespace vormeld
