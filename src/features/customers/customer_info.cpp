/*
 * Turns the loosely typed columns of a customer row, and texts taken from them, into values the
 * screens can show. The row readers test the stored type first, so a missing, null or wrongly
 * typed column gives false or an empty result instead of a converted value.
 */
#include "features/customers/customer_info.h"

#include "platform/format/date_format.h"
#include "platform/launcher/url_launcher.h"

#include <QStringList>

namespace vormeld::customerinfo {

bool isCompany(const Row &row)
{
    const QVariant value = row.value(QStringLiteral("is_company"));
    // A stored 1 or "true" is not a Bool and so counts as a person.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QString name(const Row &row)
{
    const QVariant value = row.value(QStringLiteral("name"));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString initial(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // One code point, so a character written as a surrogate pair stays whole.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

std::optional<QString> present(const Row &row, const char *column)
{
    const QVariant value = row.value(QLatin1String(column));
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

std::optional<QDate> storedDate(const QString &text)
{
    if (const auto date = parseIsoDate(text))
        return date;
    // Index 10 follows the ten characters of "yyyy-MM-dd", so "2024-03-05T23:30:00Z" gives 5
    // March.
    if (text.size() > 10 && (text.at(10) == QLatin1Char('T') || text.at(10) == QLatin1Char(' ')))
        return parseIsoDate(QStringView(text).left(10));
    return std::nullopt;
}

QString fullAddress(const Row &row)
{
    QStringList parts;
    for (const char *column : {"address_line1", "address_line2", "city", "state_province", "postal_code", "country"}) {
        if (const auto part = present(row, column))
            parts << *part;
    }
    return parts.join(QStringLiteral(", "));
}

std::optional<QUrl> websiteLink(const QString &stored)
{
    const QString address = stored.startsWith(QLatin1String("http")) ? stored : QStringLiteral("https://") + stored;
    const QUrl url(address);
    // The test above looks at the first four letters only, so the scheme and host are checked
    // here, on the parsed address.
    if (!isWebUrl(url))
        return std::nullopt;
    return url;
}

} // namespace vormeld::customerinfo
