/*
 * Turns filter values into the text that REST and realtime filters carry. valueText gives the
 * plain form; quoted, listItem and list build on it for places where commas and brackets are
 * syntax. encode runs last, on finished pairs, while likeEscape runs first, on user text before it
 * goes into a pattern. The functions share no state.
 */
#include "platform/backend/query_encoding.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QUrl>

namespace vormeld::query {

namespace {

bool isBare(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return !value.isNull();
    default:
        return false;
    }
}

} // namespace

QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest digits that read back as the same double, so 0.1 is sent as 0.1 and not
        // with a tail of rounding digits.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        // Converted before formatting, so 14:30 at +02:00 is sent as 12:30:00.000Z.
        return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    default:
        return value.isNull() ? QStringLiteral("null") : value.toString();
    }
}

QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        // The backslash needs escaping too: a text ending in one would otherwise escape the
        // closing quote.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString listItem(const QVariant &value)
{
    return isBare(value) ? valueText(value) : quoted(valueText(value));
}

QString list(const QVariantList &values)
{
    QStringList items;
    for (const QVariant &value : values)
        items << listItem(value);
    return QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString likeEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Added without a backslash, since it has to stay a wildcard: `5*_` becomes `5_\_`.
        if (c == QLatin1Char('*')) {
            out += QLatin1Char('_');
            continue;
        }
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QByteArray encode(const QList<std::pair<QString, QString>> &items)
{
    QByteArray out;
    for (const auto &[key, value] : items) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QString realtimeEq(const QString &column, const QVariant &value)
{
    const QString text = valueText(value);
    static const QString special = QStringLiteral(",()\"\\");
    // For example, Smith, J in column name gives name=eq."Smith, J", while Smith stays bare.
    const bool needsQuotes = text != text.trimmed()
                             || std::any_of(text.cbegin(), text.cend(), [](QChar c) { return special.contains(c); });
    return column + QStringLiteral("=eq.") + (needsQuotes ? quoted(text) : text);
}

} // namespace vormeld::query
