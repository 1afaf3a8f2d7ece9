#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace vormeld::query {

// The one path by which a value reaches a request: its text form, the quoting
// of the list and logic-tree grammars, and percent-encoding of the whole query.

// Text form of a filter value: true/false, numbers, QDateTime as UTC ISO-8601
// with milliseconds and "Z", QDate as year-month-day, text as it is.
QString valueText(const QVariant &value);

// "…" with `"` and `\` escaped by a backslash: the form text takes inside
// in.(…) and or=(…), where `,` `(` `)` and `"` would otherwise end the value.
QString quoted(const QString &text);

// A value inside in.(…) or or=(…): numbers and booleans bare, everything else quoted.
QString listItem(const QVariant &value);

// "(a,b,…)" for the in operator.
QString list(const QVariantList &values);

// Makes `%`, `_` and `\` match themselves in a like/ilike pattern. `*` is the
// server's own wildcard alias and cannot be sent literally, so it becomes `_`
// (any one character), the narrowest pattern that still matches a `*`.
QString likeEscape(const QString &text);

// key=value pairs joined by `&`, every key and value percent-encoded, so that
// `+`, `&`, `%`, `#`, `=` and non-ASCII reach the server as themselves.
QByteArray encode(const QList<std::pair<QString, QString>> &items);

// A realtime postgres_changes filter "column=eq.value"; the value is quoted when
// it holds `,` `(` `)` `"` `\` or starts or ends with a blank.
QString realtimeEq(const QString &column, const QVariant &value);

} // namespace vormeld::query
