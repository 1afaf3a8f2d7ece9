#include "localbackend/row.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vormeld::localbackend {

QJsonValue Row::value(const QString &name) const
{
    const qsizetype i = names.indexOf(name);
    return i < 0 ? QJsonValue(QJsonValue::Undefined) : values[i];
}

void Row::set(const QString &name, const QJsonValue &value)
{
    const qsizetype i = names.indexOf(name);
    if (i >= 0) {
        values[i] = value;
        return;
    }
    names << name;
    values << value;
}

QJsonObject Row::toObject() const
{
    QJsonObject o;
    for (qsizetype i = 0; i < names.size(); ++i)
        o.insert(names[i], values[i]);
    return o;
}

Row Row::only(const QStringList &columns) const
{
    if (columns.isEmpty())
        return *this;
    Row r;
    for (const QString &c : columns) {
        if (contains(c))
            r.set(c, value(c));
    }
    return r;
}

void appendJsonValue(QByteArray &out, const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out.append(wrapped.constData() + 1, wrapped.size() - 2);
}

QByteArray rowJson(const Row &row)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < row.names.size(); ++i) {
        if (i)
            out += ',';
        appendJsonValue(out, row.names[i]);
        out += ':';
        appendJsonValue(out, row.values[i]);
    }
    out += '}';
    return out;
}

QByteArray rowsJson(const QList<Row> &rows)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i)
            out += ',';
        out += rowJson(rows[i]);
    }
    out += ']';
    return out;
}

} // namespace vormeld::localbackend
