#pragma once

#include "platform/backend/json.h"

#include <QDate>
#include <QString>
#include <QUrl>

#include <optional>

namespace vormeld::customerinfo {

// How the customer screens read a `customers` row.

// A company only when `is_company` is exactly true; missing or null is a person.
bool isCompany(const Row &row);
// The name, the empty text when missing.
QString name(const Row &row);
// The first character of the name in upper case, "?" for an empty name.
QString initial(const QString &name);
// The column's text when it is a non-empty text (blanks count), as stored.
std::optional<QString> present(const Row &row, const char *column);
// A stored date text as a calendar date: "yyyy-MM-dd", or the date part of a
// date-time text, read as written (no time zone may move the day); none when it
// cannot be read.
std::optional<QDate> storedDate(const QString &text);
// The present address parts, in order, joined with ", "; empty when none is.
QString fullAddress(const Row &row);

// The website link of a stored value: used as it is when it begins with "http"
// (case-sensitive), otherwise with "https://" in front. Only an http or https
// address with a host is opened, so a stored "javascript:" or "file:" value
// leads nowhere.
std::optional<QUrl> websiteLink(const QString &stored);

} // namespace vormeld::customerinfo
