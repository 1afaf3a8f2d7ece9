#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace vormeld {

// A table row: column name -> value, as the backend sends it. JSON numbers arrive
// as qlonglong when integral and double otherwise, null as a null QVariant.
using Row = QVariantMap;

// A JSON object that keeps its keys in the order they were set. QJsonObject and
// QVariantMap sort their keys; server-function bodies are written in the order
// the caller gives.
class JsonObjectBuilder
{
public:
    JsonObjectBuilder() = default;
    JsonObjectBuilder(std::initializer_list<std::pair<QString, QVariant>> entries);

    // Setting an existing key replaces its value in place.
    JsonObjectBuilder &set(const QString &key, const QVariant &value);
    JsonObjectBuilder &set(const QString &key, const JsonObjectBuilder &object);

    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<std::pair<QString, QVariant>> &entries() const { return m_entries; }
    QByteArray toJson() const;

private:
    QList<std::pair<QString, QVariant>> m_entries;
};

namespace json {

// Compact JSON text of a value. Understands null, bool, integers, doubles
// (NaN and infinities become null), strings, QDateTime (UTC ISO-8601 with
// milliseconds and "Z"), QDate (year-month-day), lists, maps (keys sorted),
// JsonObjectBuilder (keys in order) and QJsonValue/QJsonObject/QJsonArray.
QByteArray write(const QVariant &value);

// Parses a JSON object or array into QVariantMap / QVariantList. Returns an
// invalid QVariant when the text is not JSON.
QVariant parse(const QByteArray &text);

// The rows of a REST reply: an array of objects, or one object. Rows share one
// copy of each column name, and of a text equal to the one in the row before
// (the owner's id on every row) or earlier in the same row (a creation time
// equal to the update time), or to a short one met in the same column before
// (a status, a date), so a list of 10,000 rows keeps its texts once.
// A null column stays in its row as a null value, unless `nulls` is Omit: then
// the row has no entry for it (value() gives an invalid QVariant, which is null
// too; contains() is false). Most columns of a typical list are null, and each
// entry of a row costs a map node, so long lists kept in memory leave them out.
// An empty list when the text is not JSON.
enum class NullColumns { Keep, Omit };
QList<Row> rows(const QByteArray &body, NullColumns nulls = NullColumns::Keep);

// Removes the null columns of `row`; copies nothing when it has none.
void omitNulls(Row &row);

} // namespace json

} // namespace vormeld

Q_DECLARE_METATYPE(vormeld::JsonObjectBuilder)
