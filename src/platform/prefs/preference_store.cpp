#include "platform/prefs/preference_store.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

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

SettingsPreferenceStore::SettingsPreferenceStore()
    : SettingsPreferenceStore(QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                                  .filePath(QStringLiteral("preferences.ini")))
{
}

SettingsPreferenceStore::SettingsPreferenceStore(const QString &filePath)
    : m_filePath(filePath), m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

SettingsPreferenceStore::~SettingsPreferenceStore() = default;

QString SettingsPreferenceStore::filePath() const
{
    return m_settings->fileName();
}

std::optional<PreferenceStore::Value> SettingsPreferenceStore::value(const QString &key) const
{
    const QVariant stored = m_settings->value(encodeKey(key));
    if (!stored.isValid())
        return std::nullopt;
    return decodeValue(stored.toString());
}

void SettingsPreferenceStore::setValue(const QString &key, const Value &value)
{
    setValues({{key, value}});
}

void SettingsPreferenceStore::setValues(const QList<std::pair<QString, Value>> &values)
{
    for (const auto &[key, value] : values) {
        const QString encoded = encodeKey(key);
        const QString text = encodeValue(value);
        m_settings->setValue(encoded, text);
        m_unsaved.insert(encoded, text);
    }
    commit();
}

void SettingsPreferenceStore::remove(const QString &key)
{
    const QString encoded = encodeKey(key);
    m_settings->remove(encoded);
    m_unsaved.insert(encoded, std::nullopt);
    commit();
}

void SettingsPreferenceStore::commit()
{
    if (m_failed) {
        // QSettings keeps its first error for good (also one met reading the
        // file when it was made), so a write that succeeds now would still
        // report it: a fresh object takes over, given what the file has not
        // taken yet.
        m_settings = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
        for (auto it = m_unsaved.constBegin(); it != m_unsaved.constEnd(); ++it) {
            if (it.value())
                m_settings->setValue(it.key(), *it.value());
            else
                m_settings->remove(it.key());
        }
        m_failed = false;
    }
    m_settings->sync();
    const QSettings::Status status = m_settings->status();
    if (status == QSettings::NoError) {
        m_unsaved.clear();
        return;
    }
    m_failed = true; // the values stay readable from this object until the next write
    throw PreferenceWriteError(status == QSettings::AccessError
                                   ? QStringLiteral("%1 cannot be written").arg(QDir::toNativeSeparators(m_filePath))
                                   : QStringLiteral("%1 is not a valid settings file").arg(QDir::toNativeSeparators(m_filePath)));
}

} // namespace vormeld
