#include "platform/backend/live_rows.h"

#include "platform/backend/query_encoding.h"

#include <QDateTime>

#include <algorithm>

namespace vormeld::detail {

namespace {

const QString idColumn = QStringLiteral("id");

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// "2026-01-05T09:00:00.123Z", "2026-01-05 09:00:00+00", "...+00:00".
QDateTime instant(const QString &text)
{
    if (text.size() < 10 || !text.at(0).isDigit())
        return {};
    QString iso = text;
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    const qsizetype sign = std::max(iso.lastIndexOf(QLatin1Char('+')), iso.lastIndexOf(QLatin1Char('-')));
    if (sign > 10 && iso.size() - sign == 3)
        iso += QStringLiteral(":00");
    return QDateTime::fromString(iso, Qt::ISODateWithMs);
}

} // namespace

int compareValues(const QVariant &a, const QVariant &b)
{
    const bool aNull = a.isNull(), bNull = b.isNull();
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? 1 : -1);
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const QString x = query::valueText(a), y = query::valueText(b);
    const QDateTime tx = instant(x), ty = instant(y);
    if (tx.isValid() && ty.isValid()) {
        const qint64 mx = tx.toMSecsSinceEpoch(), my = ty.toMSecsSinceEpoch();
        return mx < my ? -1 : (mx > my ? 1 : 0);
    }
    const int order = x.compare(y);
    return (order > 0) - (order < 0);
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    return query::valueText(a) == query::valueText(b);
}

void LiveRows::reset(QList<Row> rows)
{
    m_rows = std::move(rows);
}

qsizetype LiveRows::indexOf(const QVariant &id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (sameValue(m_rows[i].value(idColumn), id))
            return i;
    }
    return -1;
}

LiveRows::Outcome LiveRows::apply(const PostgresChange &change)
{
    const bool removal = change.eventType == QLatin1String("DELETE");
    const Row &record = removal ? change.oldRecord : change.newRecord;
    const QVariant id = record.value(idColumn);
    if (id.isNull())
        return Outcome::Unchanged;
    const qsizetype index = indexOf(id);

    const bool matches = m_options.eqColumn.isEmpty() || !record.contains(m_options.eqColumn)
                         || sameValue(record.value(m_options.eqColumn), m_options.eqValue);
    if (removal || !matches) {
        if (index < 0)
            return Outcome::Unchanged;
        m_rows.removeAt(index);
        return m_options.limit ? Outcome::Resync : Outcome::Changed;
    }
    if (index >= 0)
        m_rows[index] = record;
    else
        m_rows.append(record);
    return Outcome::Changed;
}

QList<Row> LiveRows::visible() const
{
    QList<Row> rows = m_rows;
    if (!m_options.orderColumn.isEmpty()) {
        const QString column = m_options.orderColumn;
        const int direction = m_options.ascending ? 1 : -1;
        std::stable_sort(rows.begin(), rows.end(), [&](const Row &x, const Row &y) {
            return direction * compareValues(x.value(column), y.value(column)) < 0;
        });
    }
    if (m_options.limit && rows.size() > *m_options.limit)
        rows.resize(*m_options.limit);
    return rows;
}

} // namespace vormeld::detail
