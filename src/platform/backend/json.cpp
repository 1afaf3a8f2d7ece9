#include "platform/backend/json.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace vormeld {

JsonObjectBuilder::JsonObjectBuilder(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    for (const auto &[key, value] : entries)
        set(key, value);
}

JsonObjectBuilder &JsonObjectBuilder::set(const QString &key, const QVariant &value)
{
    for (auto &entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return *this;
        }
    }
    m_entries.append({key, value});
    return *this;
}

JsonObjectBuilder &JsonObjectBuilder::set(const QString &key, const JsonObjectBuilder &object)
{
    return set(key, QVariant::fromValue(object));
}

QByteArray JsonObjectBuilder::toJson() const
{
    return json::write(QVariant::fromValue(*this));
}

namespace json {

namespace {

void writeString(QByteArray &out, const QString &text)
{
    // Escaped as UTF-16 and encoded once at the end, so a character outside the
    // BMP (an emoji: a surrogate pair) is encoded whole, not as two halves.
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"': escaped += QLatin1String("\\\""); break;
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        case '\b': escaped += QLatin1String("\\b"); break;
        case '\f': escaped += QLatin1String("\\f"); break;
        default:
            if (u < 0x20)
                escaped += QStringLiteral("\\u") + QString::number(u, 16).rightJustified(4, u'0');
            else
                escaped += c;
        }
    }
    out += '"';
    out += escaped.toUtf8();
    out += '"';
}

void writeValue(QByteArray &out, const QVariant &value);

void writeObject(QByteArray &out, const QList<std::pair<QString, QVariant>> &entries)
{
    out += '{';
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0)
            out += ',';
        writeString(out, entries[i].first);
        out += ':';
        writeValue(out, entries[i].second);
    }
    out += '}';
}

void writeValue(QByteArray &out, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        out += "null";
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        out += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        out += QByteArray::number(value.toULongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        out += std::isfinite(d) ? QByteArray::number(d, 'g', QLocale::FloatingPointShortest) : "null";
        return;
    }
    case QMetaType::QDateTime:
        writeString(out, value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
        return;
    case QMetaType::QDate:
        writeString(out, value.toDate().toString(Qt::ISODate));
        return;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap(); // sorted, so the output is stable
        QList<std::pair<QString, QVariant>> entries;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append({it.key(), it.value()});
        writeObject(out, entries);
        return;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        out += '[';
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out += ',';
            writeValue(out, list[i]);
        }
        out += ']';
        return;
    }
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonDocument:
        writeValue(out, QJsonValue::fromVariant(value).toVariant());
        return;
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<JsonObjectBuilder>()) {
        writeObject(out, value.value<JsonObjectBuilder>().entries());
        return;
    }
    writeString(out, value.toString());
}

} // namespace

QByteArray write(const QVariant &value)
{
    QByteArray out;
    writeValue(out, value);
    return out;
}

QList<Row> rows(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    if (doc.isObject())
        return {doc.object().toVariantMap()};
    const QJsonArray array = doc.array();
    QList<Row> list;
    list.reserve(array.size());
    QHash<QString, QVariant> last; // by column name, the column's value in the row before
    for (const QJsonValue &item : array) {
        if (!item.isObject()) {
            list.append(item.toVariant().toMap());
            continue;
        }
        const QJsonObject object = item.toObject();
        Row row;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            QVariant value = it.value().toVariant();
            auto seen = last.find(it.key());
            if (seen == last.end()) {
                seen = last.insert(it.key(), value);
            } else if (value.typeId() == QMetaType::QString && seen->typeId() == QMetaType::QString
                       && seen->toString() == value.toString()) {
                value = *seen;
            } else {
                *seen = value;
            }
            // Object keys come in order, so each goes at the end.
            row.insert(row.cend(), seen.key(), std::move(value));
        }
        list.append(std::move(row));
    }
    return list;
}

QVariant parse(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    return doc.toVariant();
}

} // namespace json

} // namespace vormeld
