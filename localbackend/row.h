#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace vormeld::localbackend {

// One table row as the REST reply carries it: column (or alias) names in the
// order they were selected, each with its JSON value.
struct Row
{
    QStringList names;
    QList<QJsonValue> values;

    QJsonValue value(const QString &name) const;
    bool contains(const QString &name) const { return names.contains(name); }
    void set(const QString &name, const QJsonValue &value);
    QJsonObject toObject() const;
    // Only the given columns, in their order (all when empty).
    Row only(const QStringList &columns) const;
};

// JSON text that keeps the rows' column order (QJsonObject would sort keys).
QByteArray rowJson(const Row &row);
QByteArray rowsJson(const QList<Row> &rows);
void appendJsonValue(QByteArray &out, const QJsonValue &value);
// The row as QJsonDocument writes row.toObject(): keys sorted, a name given
// twice with its last value, undefined values left out.
void appendSortedRowJson(QByteArray &out, const Row &row);
// An ASCII character a JSON string must escape (`"`, `\` or a control
// character), written as QJsonDocument writes it.
void appendJsonEscape(QByteArray &out, unsigned char c);

} // namespace vormeld::localbackend
