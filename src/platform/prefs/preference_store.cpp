#include "platform/prefs/preference_store.h"

#include "platform/async/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <filesystem>

namespace vormeld {

namespace {

// Index order of PreferenceStore::Value.
const char *const typeNames[] = {"a string", "a bool", "an integer", "a real"};

// QSettings treats '/' and '\' in keys as group separators (and collapses
// repeated ones), and on Windows compares INI keys without regard to case. Keys
// are therefore written in an alphabet it leaves alone: lower-case letters,
// digits, '_' and '-' as they are, every other UTF-16 unit as '.' and four hex
// digits. The empty key becomes a lone '.', which no other key encodes to:
// QSettings would read it as "no key" and remove("") would clear the whole file.
QString encodeKey(const QString &key)
{
    if (key.isEmpty())
        return QStringLiteral(".");
    QString out;
    out.reserve(key.size());
    for (QChar c : key) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-')
            out += c;
        else
            out += QLatin1Char('.') + QStringLiteral("%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    }
    return out;
}

// INI files keep no types, so each value is written with a tag naming its type.
QString encodeValue(const PreferenceStore::Value &value)
{
    return std::visit(
        [](const auto &v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                return QStringLiteral("s:") + v;
            else if constexpr (std::is_same_v<T, bool>)
                return v ? QStringLiteral("b:true") : QStringLiteral("b:false");
            else if constexpr (std::is_same_v<T, qint64>)
                return QStringLiteral("i:") + QString::number(v);
            else
                return QStringLiteral("r:") + QString::number(v, 'g', QLocale::FloatingPointShortest);
        },
        value);
}

// A text that carries no valid tag (a hand-edited file) reads as a string.
PreferenceStore::Value decodeValue(const QString &text)
{
    const QStringView payload = QStringView(text).mid(2);
    bool ok = false;
    if (text.startsWith(QLatin1String("s:")))
        return payload.toString();
    if (text == QLatin1String("b:true"))
        return true;
    if (text == QLatin1String("b:false"))
        return false;
    if (text.startsWith(QLatin1String("i:"))) {
        const qint64 v = payload.toLongLong(&ok);
        if (ok)
            return v;
    }
    if (text.startsWith(QLatin1String("r:"))) {
        const double v = payload.toDouble(&ok);
        if (ok)
            return v;
    }
    return text;
}

} // namespace

PreferenceTypeError::PreferenceTypeError(QString key, QString stored, QString requested)
    : m_key(std::move(key)), m_stored(std::move(stored)), m_requested(std::move(requested))
{
}

QString PreferenceTypeError::text() const
{
    return QStringLiteral("Preference \"%1\" holds %2, not %3").arg(m_key, m_stored, m_requested);
}

template<typename T>
std::optional<T> PreferenceStore::typed(const QString &key) const
{
    const std::optional<Value> stored = value(key);
    if (!stored)
        return std::nullopt;
    if (const T *v = std::get_if<T>(&*stored))
        return *v;
    throw PreferenceTypeError(key, QString::fromLatin1(typeNames[stored->index()]),
                              QString::fromLatin1(typeNames[Value(T{}).index()]));
}

PreferenceWriteError::PreferenceWriteError(QString reason) : m_reason(std::move(reason)) {}

void PreferenceStore::setValues(const QList<std::pair<QString, Value>> &values)
{
    for (const auto &[key, value] : values)
        setValue(key, value);
}

void PreferenceStore::removeValues(const QStringList &keys)
{
    for (const QString &key : keys)
        remove(key);
}

QCoro::Task<> PreferenceStore::setValuesInBackground(QList<std::pair<QString, Value>> values)
{
    setValues(values);
    co_return;
}

std::optional<QString> PreferenceStore::getString(const QString &key) const { return typed<QString>(key); }
std::optional<bool> PreferenceStore::getBool(const QString &key) const { return typed<bool>(key); }
std::optional<qint64> PreferenceStore::getInt(const QString &key) const { return typed<qint64>(key); }
std::optional<double> PreferenceStore::getReal(const QString &key) const { return typed<double>(key); }

std::optional<PreferenceStore::Value> InMemoryPreferenceStore::value(const QString &key) const
{
    if (auto it = m_values.constFind(key); it != m_values.constEnd())
        return *it;
    return std::nullopt;
}

void InMemoryPreferenceStore::setValue(const QString &key, const Value &value)
{
    m_values.insert(key, value);
}

void InMemoryPreferenceStore::remove(const QString &key)
{
    m_values.remove(key);
}

// The file on disk, shared with the writes under way on worker threads.
class SettingsPreferenceStore::File
{
public:
    explicit File(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }

    // Writes the file as it is on disk with `changes` (a value, or null for a
    // removal) over it, as version `version`, unless a newer version is on
    // disk already; the reason when the file could not be written. Keys this
    // store never changed keep what another writer (a second instance of the
    // application) gave them. One at a time.
    std::optional<QString> write(const QHash<QString, std::optional<QString>> &changes, quint64 version)
    {
        QMutexLocker lock(&m_mutex);
        if (version <= m_landed)
            return std::nullopt;
        const QString refused = QStringLiteral("%1 cannot be written").arg(QDir::toNativeSeparators(m_path));
        if (const QFileInfo existing(m_path); existing.exists() && !existing.isWritable())
            return refused;
        QString fresh;
        {
            QTemporaryFile reserved(m_path + QStringLiteral(".XXXXXX"));
            reserved.setAutoRemove(false);
            if (!reserved.open())
                return refused;
            fresh = reserved.fileName();
        }
        QHash<QString, QString> values;
        {
            const QSettings current(m_path, QSettings::IniFormat);
            for (const QString &key : current.allKeys())
                values.insert(key, current.value(key).toString());
        }
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
            if (it.value())
                values.insert(it.key(), *it.value());
            else
                values.remove(it.key());
        }
        QSettings::Status status;
        {
            // A fresh, empty file: its status tells of this write alone.
            QSettings out(fresh, QSettings::IniFormat);
            for (auto it = values.constBegin(); it != values.constEnd(); ++it)
                out.setValue(it.key(), it.value());
            out.sync();
            status = out.status();
        }
        std::error_code error;
        if (status == QSettings::NoError)
            std::filesystem::rename(std::filesystem::path(fresh.toStdU16String()),
                                    std::filesystem::path(m_path.toStdU16String()), error);
        if (status != QSettings::NoError || error) {
            QFile::remove(fresh);
            return refused;
        }
        m_landed = version;
        return std::nullopt;
    }

private:
    const QString m_path;
    QMutex m_mutex;
    quint64 m_landed = 0;
};

SettingsPreferenceStore::SettingsPreferenceStore()
    : SettingsPreferenceStore(QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                                  .filePath(QStringLiteral("preferences.ini")))
{
}

SettingsPreferenceStore::SettingsPreferenceStore(const QString &filePath)
    : m_file(std::make_shared<File>(QFileInfo(filePath).absoluteFilePath()))
{
    // What a damaged file still holds is kept; the next write replaces the file.
    const QSettings file(filePath, QSettings::IniFormat);
    for (const QString &key : file.allKeys())
        m_values.insert(key, file.value(key).toString());
}

SettingsPreferenceStore::~SettingsPreferenceStore() = default;

QString SettingsPreferenceStore::filePath() const
{
    return m_file->path();
}

std::optional<PreferenceStore::Value> SettingsPreferenceStore::value(const QString &key) const
{
    const auto it = m_values.constFind(encodeKey(key));
    if (it == m_values.constEnd())
        return std::nullopt;
    return decodeValue(*it);
}

void SettingsPreferenceStore::setValue(const QString &key, const Value &value)
{
    setValues({{key, value}});
}

void SettingsPreferenceStore::apply(const QList<std::pair<QString, Value>> &values)
{
    for (const auto &[key, value] : values) {
        const QString encoded = encodeKey(key);
        const QString text = encodeValue(value);
        m_values.insert(encoded, text);
        m_changes.insert(encoded, text);
    }
    ++m_version;
}

void SettingsPreferenceStore::setValues(const QList<std::pair<QString, Value>> &values)
{
    apply(values);
    commit();
}

void SettingsPreferenceStore::remove(const QString &key)
{
    removeValues({key});
}

void SettingsPreferenceStore::removeValues(const QStringList &keys)
{
    for (const QString &key : keys) {
        const QString encoded = encodeKey(key);
        m_values.remove(encoded);
        m_changes.insert(encoded, std::nullopt);
    }
    ++m_version;
    commit();
}

QCoro::Task<> SettingsPreferenceStore::setValuesInBackground(QList<std::pair<QString, Value>> values)
{
    apply(values);
    // The worker owns what it writes: a copy of the values (shared until the
    // next change) and the file, which outlives this store if need be.
    QCoro::Task<std::optional<QString>> writing =
        onWorker([file = m_file, changes = m_changes, version = m_version] { return file->write(changes, version); });
    const std::optional<QString> refused = co_await std::move(writing);
    if (refused)
        throw PreferenceWriteError(*refused);
}

void SettingsPreferenceStore::commit()
{
    // The values stay readable from this object when the write fails, and
    // the next write, which writes them all, saves them.
    if (const std::optional<QString> refused = m_file->write(m_changes, m_version))
        throw PreferenceWriteError(*refused);
}

} // namespace vormeld
