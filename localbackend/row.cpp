/*
 * Keeps a row as two parallel lists, column names and values, and writes rows as JSON text by
 * appending to one byte array. Whole replies go through rowJson or rowsJson, which reserve space
 * and hand each row to appendRowJson; that writes columns in the row's own order, while
 * appendSortedRowJson gives the order and duplicate handling of a QJsonObject. Strings are encoded
 * here directly, and numbers, arrays and objects are first turned into QCborValue and walked
 * recursively. The writers index both lists together, so names and values must stay equally long.
 */
#include "localbackend/row.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <numeric>

namespace vormeld::localbackend {

// An absent column gives Undefined, which differs from a column that is present and holds Null.
// With repeated names the first one is found.
QJsonValue Row::value(const QString &name) const
{
    const qsizetype i = names.indexOf(name);
    return i < 0 ? QJsonValue(QJsonValue::Undefined) : values[i];
}

// Replacing a value leaves the column at its place; a new name goes last, in both lists at once,
// so they stay aligned.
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
    // insert replaces an earlier equal name and drops the key when the value is Undefined, so the
    // last of equal names decides here, unlike in value().
    for (qsizetype i = 0; i < names.size(); ++i)
        o.insert(names[i], values[i]);
    return o;
}

// The result follows the order of `columns`, not of the row. An empty list means every column, and
// names the row lacks are skipped.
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

namespace {

// Takes one nibble, 0 to 15: 11 gives 'b'.
char hexDigit(uint v)
{
    return char(v < 10 ? '0' + v : 'a' + v - 10);
}

void appendEscape(QByteArray &out, char16_t u)
{
    const char e[6] = {'\\', 'u', hexDigit((u >> 12) & 0xf), hexDigit((u >> 8) & 0xf), hexDigit((u >> 4) & 0xf),
                       hexDigit(u & 0xf)};
    out.append(e, 6);
}

// Writes the text as QJsonDocument does: UTF-8, with `"`, `\` and control
// characters escaped and a lone surrogate written as \uXXXX.
void appendJsonString(QByteArray &out, QStringView text)
{
    out += '"';
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p != end) {
        const char16_t *run = p;
        // Plain ASCII is the common case, so a whole run is found first and then narrowed byte by
        // byte without any checks.
        while (p != end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\')
            ++p;
        if (p != run) {
            const qsizetype n = p - run;
            const qsizetype at = out.size();
            out.resize(at + n);
            // The pointer is taken after the resize, because growing the array can move its
            // buffer.
            char *dst = out.data() + at;
            for (qsizetype i = 0; i < n; ++i)
                dst[i] = char(run[i]);
        }
        if (p == end)
            break;
        // What stops a run is a quote, a backslash, a control character or a unit from 0x80 up, so
        // the branch below 0x80 holds only characters that need an escape.
        const char16_t u = *p++;
        if (u < 0x80) {
            appendJsonEscape(out, static_cast<unsigned char>(u));
        } else if (u < 0x800) {
            out += char(0xc0 | (u >> 6));
            out += char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
            // A surrogate pair is one code point in four bytes: D83D DE00 is U+1F600 and becomes
            // F0 9F 98 80. A high surrogate at the end of the text has no partner and falls to the
            // next branch.
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            appendEscape(out, u);
        } else {
            out += char(0xe0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3f));
            out += char(0x80 | (u & 0x3f));
        }
    }
    out += '"';
}

// A JSON object's keys come sorted, as QJsonObject keeps them.
void appendCbor(QByteArray &out, const QCborValue &value);

void appendCborMap(QByteArray &out, const QCborMap &map)
{
    out += '{';
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it != map.begin())
            out += ',';
        appendJsonString(out, it.key().toString());
        out += ':';
        appendCbor(out, it.value());
    }
    out += '}';
}

void appendCbor(QByteArray &out, const QCborValue &value)
{
    switch (value.type()) {
    case QCborValue::Integer:
        out += QByteArray::number(value.toInteger());
        return;
    case QCborValue::Double: {
        const double d = value.toDouble();
        // JSON has no NaN or infinity, so these become null. Finite values get the fewest digits
        // that read back as the same double: 0.1 stays 0.1.
        if (qIsFinite(d))
            out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        else
            out += "null";
        return;
    }
    case QCborValue::String:
        appendJsonString(out, value.toString());
        return;
    case QCborValue::True:
        out += "true";
        return;
    case QCborValue::False:
        out += "false";
        return;
    case QCborValue::Array: {
        out += '[';
        const QCborArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i)
                out += ',';
            appendCbor(out, array.at(i));
        }
        out += ']';
        return;
    }
    case QCborValue::Map:
        appendCborMap(out, value.toMap());
        return;
    default:
        out += "null";
        return;
    }
}

} // namespace

void appendJsonEscape(QByteArray &out, unsigned char c)
{
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: appendEscape(out, c);
    }
}

// One encoder for every row reply: values are written straight into the
// output, never through a QJsonDocument of their own.
void appendJsonValue(QByteArray &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        appendJsonString(out, value.toString());
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QJsonValue::Double:
        // Integers and doubles are told apart as QJsonDocument does.
        appendCbor(out, QCborValue::fromJsonValue(value));
        return;
    case QJsonValue::Array:
    case QJsonValue::Object:
        appendCbor(out, QCborValue::fromJsonValue(value));
        return;
    // Null and Undefined both end here, so appendRowJson still writes the key of an Undefined
    // value, with null.
    default:
        out += "null";
        return;
    }
}

void appendRowJson(QByteArray &out, const Row &row)
{
    out += '{';
    for (qsizetype i = 0; i < row.names.size(); ++i) {
        if (i)
            out += ',';
        appendJsonString(out, row.names[i]);
        out += ':';
        appendJsonValue(out, row.values[i]);
    }
    out += '}';
}

void appendSortedRowJson(QByteArray &out, const Row &row)
{
    QVarLengthArray<qsizetype, 64> order(row.names.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // The sort must be stable: equal names then stay in column order, and the last of them is the
    // one that counts. Names id, b, id with values 1, 2, 3 give {"b":2,"id":3}.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return row.names[a] < row.names[b]; });
    out += '{';
    // The comma can't depend on k, since the entries before the first one written may have been
    // skipped.
    bool first = true;
    for (qsizetype k = 0; k < order.size(); ++k) {
        const qsizetype i = order[k];
        // The last of equal names wins, as QJsonObject::insert replaces.
        if ((k + 1 < order.size() && row.names[order[k + 1]] == row.names[i]) || row.values[i].isUndefined())
            continue;
        if (!first)
            out += ',';
        first = false;
        appendJsonString(out, row.names[i]);
        out += ':';
        appendJsonValue(out, row.values[i]);
    }
    out += '}';
}

QByteArray rowJson(const Row &row)
{
    QByteArray out;
    out.reserve(64 * row.names.size());
    appendRowJson(out, row);
    return out;
}

QByteArray rowsJson(const QList<Row> &rows)
{
    QByteArray out;
    // 64 bytes a value is only an estimate that saves reallocations; longer rows still grow the
    // array. No rows need just the two brackets.
    out.reserve(rows.isEmpty() ? 2 : 64 * rows.first().names.size() * rows.size());
    out += '[';
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i)
            out += ',';
        appendRowJson(out, rows[i]);
    }
    out += ']';
    return out;
}

} // namespace vormeld::localbackend
