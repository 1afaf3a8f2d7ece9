#pragma once

#include "platform/async/stream.h"
#include "platform/backend/json.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace vormeld {

// Reads typed values out of a backend row for the typed records. A value of the
// wrong type throws an AppException naming the column, so a bad row fails where
// it is read instead of showing up as an empty text on some screen.
//   const RowReader r(row);
//   post.id = r.text("id");                 // required: missing throws too
//   post.topic = r.optionalText("topic").value_or(QString());
class RowReader
{
public:
    explicit RowReader(const Row &row) : m_row(row) {}

    bool has(const QString &column) const; // present and not null
    // Required text; missing, null or not a text throws.
    QString text(const QString &column) const;
    // Text, or nothing when missing or null; any other type throws.
    std::optional<QString> optionalText(const QString &column) const;
    // ISO-8601 text converted to local time; required / optional as above; a
    // text that does not parse throws.
    QDateTime dateTime(const QString &column) const;
    std::optional<QDateTime> optionalDateTime(const QString &column) const;
    // A number (integer or real), or nothing when missing or null; any other
    // type, a numeric text included, throws.
    std::optional<double> optionalNumber(const QString &column) const;
    // A whole number, or nothing when missing or null; anything else throws.
    std::optional<qint64> optionalInteger(const QString &column) const;
    // A list whose items are taken as texts; nothing when the value is not a list.
    std::optional<QStringList> textListIfList(const QString &column) const;

private:
    [[noreturn]] void fail(const QString &column, const char *expected) const;

    const Row &m_row;
};

// A live row stream as typed records: every list is converted whole; a row that
// does not convert becomes the stream's error for that list.
template<typename T>
Stream<QList<T>> mapRowStream(Stream<QList<Row>> rows, T (*fromRow)(const Row &))
{
    return Stream<QList<T>>([rows = std::move(rows), fromRow](typename Stream<QList<T>>::DataFn onData,
                                                              typename Stream<QList<T>>::ErrorFn onError) {
        return rows.listen(
            [onData, onError, fromRow](const QList<Row> &list) {
                QList<T> records;
                records.reserve(list.size());
                try {
                    for (const Row &row : list)
                        records.append(fromRow(row));
                } catch (...) {
                    onError(std::current_exception());
                    return;
                }
                onData(records);
            },
            onError);
    });
}

} // namespace vormeld
