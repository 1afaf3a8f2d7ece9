#include "localbackend/raw_select.h"

#include "localbackend/row.h"
#include "localbackend/values.h"

#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace vormeld::localbackend {

namespace {

constexpr qsizetype statementLimit = 256;

// The reply's bytes, written through a pointer into spare room of one buffer:
// a long list is a million small pieces, and appending each to a QByteArray
// (its checks and calls) cost more than SQLite's reading of the rows. The
// buffer starts at the size the same statement's last reply took, so that a
// long list is not copied through a dozen growing buffers.
class Sink
{
public:
    explicit Sink(qsizetype expected) { setRoom(std::max<qsizetype>(expected, 16 * 1024), 0); }

    void put(char c)
    {
        if (m_at == m_end)
            grow(1);
        *m_at++ = c;
    }
    void put(const char *data, qsizetype size)
    {
        if (m_end - m_at < size)
            grow(size);
        std::memcpy(m_at, data, size_t(size));
        m_at += size;
    }
    template<qsizetype N>
    void put(const char (&text)[N])
    {
        put(text, N - 1);
    }
    void put(const QByteArray &bytes) { put(bytes.constData(), bytes.size()); }
    void put(qint64 value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        put(digits, end - digits);
    }

    QByteArray take()
    {
        m_out.resize(m_at - m_out.constData());
        m_at = m_end = nullptr;
        return std::move(m_out);
    }

private:
    void grow(qsizetype needed)
    {
        const qsizetype used = m_at - m_out.constData();
        setRoom(std::max(used + needed, 2 * m_out.size()), used);
    }
    // Only the `used` bytes are copied when the buffer moves.
    void setRoom(qsizetype room, qsizetype used)
    {
        m_out.resize(used);
        m_out.reserve(room);
        m_out.resize(room);
        m_at = m_out.data() + used;
        m_end = m_out.data() + room;
    }

    QByteArray m_out;
    char *m_at = nullptr;
    char *m_end = nullptr;
};

// UTF-8 text (as SQLite keeps what Qt stored) as a JSON string, escaped as
// QJsonDocument escapes it.
// The first byte from `p` on that JSON must escape: a control character, a
// quote or a backslash. Eight bytes are tested at a time, with the usual
// word tricks for "has a zero byte" and "has a byte below n"; a word that may
// hold one is looked at byte by byte. A list's text is most of its reply,
// and this scan was half of the time spent writing it.
const char *firstToEscape(const char *p, const char *end)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    while (end - p >= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        const quint64 quote = w ^ (ones * '"');
        const quint64 backslash = w ^ (ones * '\\');
        const quint64 found = ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
        if (found & highs)
            break;
        p += 8;
    }
    while (p != end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\')
        ++p;
    return p;
}

void putUtf8String(Sink &out, const char *text, qsizetype size)
{
    out.put('"');
    const char *p = text;
    const char *const end = text + size;
    while (p != end) {
        const char *run = p;
        p = firstToEscape(p, end);
        out.put(run, p - run);
        if (p == end)
            break;
        QByteArray escape;
        appendJsonEscape(escape, static_cast<unsigned char>(*p++));
        out.put(escape);
    }
    out.put('"');
}

// The value as Qt's SQLite driver would hand it over.
QVariant variantOf(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
    case SQLITE_NULL: return QVariant();
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                          sqlite3_column_bytes(st, i)));
    }
}

void putValue(Sink &out, const Column &column, sqlite3_stmt *st, int i)
{
    // The column's value read through one handle: each sqlite3_column_*
    // call locks and checks the statement anew, three times a value on a
    // long list. The connection is only ever used from its own thread.
    sqlite3_value *value = sqlite3_column_value(st, i);
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) {
        out.put("null");
        return;
    }
    switch (column.type) {
    case ColumnType::Text:
    case ColumnType::Uuid:
    case ColumnType::Timestamp:
    case ColumnType::Date:
        if (type == SQLITE_TEXT) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
            putUtf8String(out, text, sqlite3_value_bytes(value));
            return;
        }
        break;
    case ColumnType::Integer:
        if (type == SQLITE_INTEGER) {
            out.put(qint64(sqlite3_value_int64(value)));
            return;
        }
        break;
    case ColumnType::Real:
        if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
            const double d = sqlite3_value_double(value);
            if (std::isfinite(d))
                out.put(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
            else
                out.put("null");
            return;
        }
        break;
    case ColumnType::Boolean:
        if (type == SQLITE_INTEGER) {
            if (sqlite3_value_int64(value) != 0)
                out.put("true");
            else
                out.put("false");
            return;
        }
        break;
    case ColumnType::Json:
        break;
    }
    QByteArray other;
    appendJsonValue(other, jsonFromStorage(column, variantOf(st, i)));
    out.put(other);
}

bool bind(sqlite3_stmt *st, int index, const QVariant &v)
{
    if (v.isNull())
        return sqlite3_bind_null(st, index) == SQLITE_OK;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return sqlite3_bind_int64(st, index, v.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
        return sqlite3_bind_double(st, index, v.toDouble()) == SQLITE_OK;
    default: {
        const QByteArray text = v.toString().toUtf8();
        return sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    }
}

} // namespace

RawSelect::RawSelect(QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3 *const *>(handle.data());
}

RawSelect::~RawSelect()
{
    clear();
}

void RawSelect::clear()
{
    for (sqlite3_stmt *st : std::as_const(m_statements))
        sqlite3_finalize(st);
    m_statements.clear();
    m_replySizes.clear();
}

QSqlError RawSelect::lastError() const
{
    if (!m_handle)
        return QSqlError(QString(), QStringLiteral("no database"), QSqlError::ConnectionError);
    return QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(m_handle)), QSqlError::StatementError,
                     QString::number(sqlite3_extended_errcode(m_handle)));
}

sqlite3_stmt *RawSelect::statement(const QString &sql, QSqlError *error)
{
    if (sqlite3_stmt *st = m_statements.value(sql))
        return st;
    if (!m_handle) {
        *error = lastError();
        return nullptr;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(m_handle, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr)
            != SQLITE_OK
        || !st) {
        *error = lastError();
        sqlite3_finalize(st);
        return nullptr;
    }
    if (m_statements.size() >= statementLimit)
        clear();
    m_statements.insert(sql, st);
    return st;
}

std::optional<QByteArray> RawSelect::run(const QString &sql, const QVariantList &binds, const TableInfo &table,
                                         const QList<SelectItem> &items, qsizetype *rowCount, QSqlError *error,
                                         qint64 *lastRowid)
{
    sqlite3_stmt *st = statement(sql, error);
    if (!st)
        return std::nullopt;
    // The reply's columns: names with the result column each takes its value
    // from; a repeated name keeps its first place and takes the later value.
    QList<QByteArray> names;
    QList<int> sources;
    auto add = [&](const QString &name, int source) {
        QByteArray key;
        appendJsonValue(key, name);
        const qsizetype at = names.indexOf(key);
        if (at >= 0) {
            sources[at] = source;
            return;
        }
        names << key;
        sources << source;
    };
    for (const SelectItem &item : items) {
        if (item.column == "*") {
            for (qsizetype i = 0; i < table.columns.size(); ++i)
                add(table.columns[i].name, int(i));
        } else {
            add(item.alias, int(table.column(item.column) - table.columns.constData()));
        }
    }
    if (items.isEmpty()) {
        for (qsizetype i = 0; i < table.columns.size(); ++i)
            add(table.columns[i].name, int(i));
    }

    if (!start(st, binds, error))
        return std::nullopt;
    Sink out(m_replySizes.value(sql) + m_replySizes.value(sql) / 8);
    out.put('[');
    qsizetype n = 0;
    int rc;
    // What each value is written after: `{"key":` for the first, `,"key":`
    // for the others, so that a row's punctuation costs no writes of its own.
    struct Field
    {
        QByteArray lead;
        const Column *column;
        int result;
    };
    std::vector<Field> fields;
    fields.reserve(size_t(names.size()));
    for (qsizetype c = 0; c < names.size(); ++c)
        fields.push_back({(c ? "," : "{") + names[c] + ':', &table.columns[sources[c]], sources[c] + 1});
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (n++)
            out.put(',');
        if (lastRowid)
            *lastRowid = sqlite3_column_int64(st, 0);
        if (fields.empty())
            out.put('{');
        for (const Field &f : fields) {
            out.put(f.lead);
            putValue(out, *f.column, st, f.result);
        }
        out.put('}');
    }
    if (rc != SQLITE_DONE) {
        *error = lastError();
        sqlite3_reset(st);
        return std::nullopt;
    }
    sqlite3_reset(st);
    out.put(']');
    *rowCount = n;
    QByteArray json = out.take();
    m_replySizes.insert(sql, json.size());
    return json;
}

bool RawSelect::inTransaction() const
{
    return m_handle && sqlite3_get_autocommit(m_handle) == 0;
}

bool RawSelect::start(sqlite3_stmt *st, const QVariantList &binds, QSqlError *error)
{
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (qsizetype i = 0; i < binds.size(); ++i) {
        if (!bind(st, int(i) + 1, binds[i])) {
            *error = lastError();
            return false;
        }
    }
    return true;
}

std::optional<QList<Row>> RawSelect::rows(const QString &sql, const QVariantList &binds, const TableInfo &table,
                                          QList<qint64> *rowids, QSqlError *error)
{
    sqlite3_stmt *st = statement(sql, error);
    if (!st || !start(st, binds, error))
        return std::nullopt;
    QList<Row> out;
    // One list of names, shared by every row: a bulk insert returns tens of
    // thousands of rows, and a list of their own was most of their cost.
    QStringList names;
    names.reserve(table.columns.size());
    for (const Column &c : table.columns)
        names << c.name;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (rowids)
            *rowids << sqlite3_column_int64(st, 0);
        Row row;
        row.names = names;
        row.values.reserve(table.columns.size());
        for (qsizetype i = 0; i < table.columns.size(); ++i)
            row.values << jsonFromStorage(table.columns[i], variantOf(st, int(i) + 1));
        out << std::move(row);
    }
    // Reset either way: a write is complete, and no read snapshot is held.
    if (rc != SQLITE_DONE) {
        *error = lastError();
        sqlite3_reset(st);
        return std::nullopt;
    }
    sqlite3_reset(st);
    return out;
}

} // namespace vormeld::localbackend
