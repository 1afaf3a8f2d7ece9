/*
 * Turns the loosely typed values of one row into checked C++ values. The scalar readers ask has()
 * first, so a missing column and a null count alike, then test the stored type before converting,
 * because QVariant would turn a number into a text without complaint. A mismatch ends in fail(),
 * which throws.
 */
#include "data/row_reader.h"

#include "platform/error/error.h"
#include "platform/format/date_format.h"

#include <cmath>

namespace vormeld {

namespace {

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool isWholeType(const QVariant &value)
{
    // A bool is left out, though QVariant would convert it to 0 or 1.
    const int type = value.typeId();
    return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
           || type == QMetaType::ULongLong;
}

} // namespace

bool RowReader::has(const QString &column) const
{
    const auto it = m_row.constFind(column);
    return it != m_row.cend() && !it->isNull();
}

void RowReader::fail(const QString &column, const char *expected) const
{
    throw AppException(QStringLiteral("Column \"%1\" is not %2").arg(column, QLatin1String(expected)));
}

QString RowReader::text(const QString &column) const
{
    const auto value = optionalText(column);
    // A wrong type has thrown in optionalText() already, so just a missing or null value gets
    // here; fail() never returns, which keeps the dereference below valid.
    if (!value)
        fail(column, "a text");
    return *value;
}

std::optional<QString> RowReader::optionalText(const QString &column) const
{
    if (!has(column))
        return std::nullopt;
    const QVariant value = m_row.value(column);
    if (!isText(value))
        fail(column, "a text");
    return value.toString();
}

std::optional<double> RowReader::optionalNumber(const QString &column) const
{
    if (!has(column))
        return std::nullopt;
    const QVariant value = m_row.value(column);
    if (!isWholeType(value) && value.typeId() != QMetaType::Double)
        fail(column, "a number");
    return value.toDouble();
}

std::optional<qint64> RowReader::optionalInteger(const QString &column) const
{
    if (!has(column))
        return std::nullopt;
    const QVariant value = m_row.value(column);
    if (isWholeType(value))
        return value.toLongLong();
    // JSON parsers may hand a whole number over as a double.
    const double real = value.typeId() == QMetaType::Double ? value.toDouble() : 0.5;
    // Any other type arrives as 0.5 and fails the floor test, as do 3.5 and NaN; 3.0 passes. The
    // bound stays below 2^53 (about 9.007e15), up to which a double holds each whole number
    // exactly, and keeps the cast within qint64.
    if (real != std::floor(real) || std::abs(real) >= 9e15)
        fail(column, "a whole number");
    return qint64(real);
}

QDateTime RowReader::dateTime(const QString &column) const
{
    const auto value = optionalDateTime(column);
    if (!value)
        fail(column, "a date-time text");
    return *value;
}

std::optional<QDateTime> RowReader::optionalDateTime(const QString &column) const
{
    if (!has(column))
        return std::nullopt;
    const QVariant value = m_row.value(column);
    if (!isText(value))
        fail(column, "a date-time text");
    const auto parsed = parseIsoDateTime(value.toString());
    if (!parsed)
        fail(column, "a date-time text");
    return parsed->toLocalTime();
}

std::optional<QStringList> RowReader::textListIfList(const QString &column) const
{
    // No has() is needed: a missing column gives an invalid QVariant, which matches neither list
    // type.
    const QVariant value = m_row.value(column);
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList texts;
    // An item without a text form, such as a null, becomes an empty text instead of throwing.
    for (const QVariant &item : value.toList())
        texts.append(item.toString());
    return texts;
}

} // namespace vormeld
