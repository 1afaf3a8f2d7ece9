/*
 * Turns request values into the form SQLite stores and turns stored values back into reply JSON. A
 * JSON body value with no direct conversion for its column is written out as text and goes through
 * the same parser as a filter operand, so "42" and 42 end up as the same stored integer. Both
 * inbound converters return an empty optional after filling in the error, while SQL NULL is a
 * present optional holding a null QVariant. Callers have to test the optional before the variant,
 * and must pass a valid error pointer.
 */
#include "localbackend/values.h"

#include "localbackend/database.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

namespace vormeld::localbackend {

// Accepts only the hyphenated 8-4-4-4-12 hex form, in either case. Leading blanks and braces fail,
// which is why storageFromText trims first.
bool isUuid(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return re.match(text).hasMatch();
}

namespace {

std::optional<QString> normalisedTimestamp(const QString &text)
{
    QString s = text.trimmed();
    // PostgreSQL also accepts a blank between date and time.
    if (s.size() > 10 && s[10] == ' ')
        s[10] = 'T';
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid() && s.size() == 10)
        t = QDateTime(QDate::fromString(s, Qt::ISODate), QTime(0, 0), QTimeZone::utc());
    if (!t.isValid())
        return std::nullopt;
    // A time without an offset is taken as UTC, as the hosted server's UTC
    // session time zone does.
    if (t.timeSpec() == Qt::LocalTime)
        t.setTimeZone(QTimeZone::utc());
    return isoTimestamp(t);
}

// Keeps the calendar day as written, without shifting it to UTC: "2024-03-01T23:30:00-05:00" gives
// 2024-03-01, although that moment is already 2 March in UTC.
std::optional<QString> normalisedDate(const QString &text)
{
    const QString s = text.trimmed();
    const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    // Anything after the ten date characters must make the whole text a valid timestamp, so
    // "2024-03-01xyz" is refused rather than cut short.
    if (!d.isValid() || (s.size() > 10 && !normalisedTimestamp(s)))
        return std::nullopt;
    return d.toString(Qt::ISODate);
}

std::optional<bool> booleanFromText(const QString &text)
{
    const QString s = text.trimmed().toLower();
    if (s == "t" || s == "true" || s == "yes" || s == "on" || s == "1" || s == "y")
        return true;
    if (s == "f" || s == "false" || s == "no" || s == "off" || s == "0" || s == "n")
        return false;
    return std::nullopt;
}

QString compactJson(const QJsonValue &value)
{
    // QJsonDocument holds only arrays and objects; a scalar is written inside an
    // array and the brackets are cut off again.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : compactJson(value);
}

} // namespace

std::optional<QVariant> storageFromText(const Column &column, const QString &text, ApiError *error)
{
    auto invalid = [&]() -> std::optional<QVariant> {
        *error = ApiError::invalidInput(pgTypeName(column.type), text);
        return std::nullopt;
    };
    switch (column.type) {
    case ColumnType::Text:
        return QVariant(text);
    case ColumnType::Uuid:
        // Lower case gives each UUID one stored spelling, so a text comparison in SQL matches
        // whatever case the client sent.
        if (!isUuid(text.trimmed()))
            return invalid();
        return QVariant(text.trimmed().toLower());
    case ColumnType::Integer: {
        bool ok = false;
        const qlonglong v = text.trimmed().toLongLong(&ok);
        if (!ok)
            return invalid();
        return QVariant(v);
    }
    case ColumnType::Real: {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok)
            return invalid();
        return QVariant(v);
    }
    case ColumnType::Boolean: {
        const auto v = booleanFromText(text);
        if (!v)
            return invalid();
        return QVariant(*v ? 1 : 0);
    }
    case ColumnType::Json: {
        QJsonParseError parseError;
        // The brackets let a bare scalar parse as a document. They would also let "1,2" or an
        // empty text through as arrays of two and no elements, hence the check for exactly one.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &parseError);
        if (parseError.error != QJsonParseError::NoError || doc.array().size() != 1) {
            *error = ApiError::badRequest("22P02", QStringLiteral("invalid input syntax for type json"),
                                          QStringLiteral("Token \"%1\" is invalid.").arg(text));
            return std::nullopt;
        }
        return QVariant(compactJson(doc.array().first()));
    }
    case ColumnType::Timestamp: {
        const auto v = normalisedTimestamp(text);
        if (!v)
            return invalid();
        return QVariant(*v);
    }
    case ColumnType::Date: {
        const auto v = normalisedDate(text);
        if (!v)
            return invalid();
        return QVariant(*v);
    }
    }
    // Reached only for a column type that no case above covers, since each case returns.
    return invalid();
}

std::optional<QVariant> storageFromJson(const TableInfo &table, const Column &column,
                                        const QJsonValue &value, ApiError *error)
{
    // JSON null becomes SQL NULL for JSON columns too, not the stored text "null". A missing value
    // is treated the same way.
    if (value.isNull() || value.isUndefined()) {
        if (column.notNull) {
            *error = ApiError::badRequest(
                "23502",
                QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                    .arg(column.name, table.name));
            return std::nullopt;
        }
        return QVariant();
    }
    switch (column.type) {
    case ColumnType::Json:
        return QVariant(compactJson(value));
    case ColumnType::Boolean:
        if (value.isBool())
            return QVariant(value.toBool() ? 1 : 0);
        break;
    case ColumnType::Integer:
        if (value.isDouble()) {
            const double d = value.toDouble();
            // A fractional number such as 1.5 leaves the switch and is refused later, when its
            // text fails to parse as an integer; 3.0 passes and is stored as 3.
            if (d != double(qint64(d)))
                break;
            // Read as an integer instead of from the double above, which would round large values
            // such as 9007199254740993.
            return QVariant(qlonglong(value.toInteger()));
        }
        break;
    case ColumnType::Real:
        if (value.isDouble())
            return QVariant(value.toDouble());
        break;
    default:
        break;
    }
    // A text column takes a boolean as "true" or "false" but refuses arrays and objects. Numbers
    // go on to the text parser, so a boolean column accepts 1 and 0 but not 2.
    if (value.isArray() || value.isObject() || (value.isBool() && column.type != ColumnType::Text)) {
        *error = ApiError::invalidInput(pgTypeName(column.type), textOf(value));
        return std::nullopt;
    }
    return storageFromText(column, textOf(value), error);
}

QJsonValue jsonFromStorage(const Column &column, const QVariant &value)
{
    if (value.isNull())
        return QJsonValue::Null;
    switch (column.type) {
    case ColumnType::Integer:
        return QJsonValue(qint64(value.toLongLong()));
    case ColumnType::Real:
        return QJsonValue(value.toDouble());
    case ColumnType::Boolean:
        return QJsonValue(value.toLongLong() != 0);
    case ColumnType::Json: {
        if (value.typeId() != QMetaType::QString)
            return QJsonValue::fromVariant(value);
        // Parsed inside brackets because the stored text may be a bare scalar. Text that does not
        // parse leaves the array empty and is returned as a plain JSON string.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + value.toString().toUtf8() + "]");
        return doc.array().isEmpty() ? QJsonValue(value.toString()) : doc.array().first();
    }
    default:
        return QJsonValue(value.toString());
    }
}

} // namespace vormeld::localbackend
