#include "platform/backend/json.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace vormeld {

JsonObjectBuilder::JsonObjectBuilder(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    for (const auto &[key, value] : entries)
        set(key, value);
}

JsonObjectBuilder &JsonObjectBuilder::set(const QString &key, const QVariant &value)
{
    for (auto &entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return *this;
        }
    }
    m_entries.append({key, value});
    return *this;
}

JsonObjectBuilder &JsonObjectBuilder::set(const QString &key, const JsonObjectBuilder &object)
{
    return set(key, QVariant::fromValue(object));
}

QByteArray JsonObjectBuilder::toJson() const
{
    return json::write(QVariant::fromValue(*this));
}

namespace json {

namespace {

void writeString(QByteArray &out, const QString &text)
{
    // Escaped as UTF-16 and encoded once at the end, so a character outside the
    // BMP (an emoji: a surrogate pair) is encoded whole, not as two halves.
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"': escaped += QLatin1String("\\\""); break;
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        case '\b': escaped += QLatin1String("\\b"); break;
        case '\f': escaped += QLatin1String("\\f"); break;
        default:
            if (u < 0x20)
                escaped += QStringLiteral("\\u") + QString::number(u, 16).rightJustified(4, u'0');
            else
                escaped += c;
        }
    }
    out += '"';
    out += escaped.toUtf8();
    out += '"';
}

void writeValue(QByteArray &out, const QVariant &value);

void writeObject(QByteArray &out, const QList<std::pair<QString, QVariant>> &entries)
{
    out += '{';
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0)
            out += ',';
        writeString(out, entries[i].first);
        out += ':';
        writeValue(out, entries[i].second);
    }
    out += '}';
}

void writeValue(QByteArray &out, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        out += "null";
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        out += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        out += QByteArray::number(value.toULongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        out += std::isfinite(d) ? QByteArray::number(d, 'g', QLocale::FloatingPointShortest) : "null";
        return;
    }
    case QMetaType::QDateTime:
        writeString(out, value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
        return;
    case QMetaType::QDate:
        writeString(out, value.toDate().toString(Qt::ISODate));
        return;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap(); // sorted, so the output is stable
        QList<std::pair<QString, QVariant>> entries;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append({it.key(), it.value()});
        writeObject(out, entries);
        return;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        out += '[';
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out += ',';
            writeValue(out, list[i]);
        }
        out += ']';
        return;
    }
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonDocument:
        writeValue(out, QJsonValue::fromVariant(value).toVariant());
        return;
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<JsonObjectBuilder>()) {
        writeObject(out, value.value<JsonObjectBuilder>().entries());
        return;
    }
    writeString(out, value.toString());
}

} // namespace

QByteArray write(const QVariant &value)
{
    QByteArray out;
    writeValue(out, value);
    return out;
}

namespace {

// The rows of any JSON reply, through QJsonDocument.
QList<Row> rowsOfDocument(const QByteArray &body, NullColumns nulls)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    if (doc.isObject()) {
        Row row = doc.object().toVariantMap();
        if (nulls == NullColumns::Omit)
            omitNulls(row);
        return {row};
    }
    const QJsonArray array = doc.array();
    QList<Row> list;
    list.reserve(array.size());
    QHash<QString, QVariant> last; // by column name, the column's value in the row before
    for (const QJsonValue &item : array) {
        if (!item.isObject()) {
            list.append(item.toVariant().toMap());
            continue;
        }
        const QJsonObject object = item.toObject();
        Row row;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (nulls == NullColumns::Omit && it.value().isNull())
                continue;
            QVariant value = it.value().toVariant();
            auto seen = last.find(it.key());
            if (seen == last.end()) {
                seen = last.insert(it.key(), value);
            } else if (value.typeId() == QMetaType::QString && seen->typeId() == QMetaType::QString
                       && seen->toString() == value.toString()) {
                value = *seen;
            } else {
                *seen = value;
            }
            // Object keys come in order, so each goes at the end.
            row.insert(row.cend(), seen.key(), std::move(value));
        }
        list.append(std::move(row));
    }
    return list;
}

// Reads the usual list reply, an array of flat objects, straight into rows:
// no document, no QJsonValue per cell, and a text equal to the one before it
// (in the same column of the row before, or in the same row) is not decoded
// again but shared. A nested value is read by QJsonDocument from its own bytes.
// Gives up (nullopt) on anything it might read differently from QJsonDocument
// (a top-level object, escapes of surrogates, raw control characters, doubtful
// UTF-8, numbers outside the plain forms, a key twice in one object, deep
// nesting); the caller then reads the reply through the document.
class RowReader
{
public:
    RowReader(const QByteArray &body, NullColumns nulls)
        : m_at(body.constData()), m_end(body.constData() + body.size()), m_omitNulls(nulls == NullColumns::Omit)
    {
    }

    std::optional<QList<Row>> read()
    {
        skipSpace();
        if (!take('['))
            return std::nullopt;
        QList<Row> list;
        skipSpace();
        if (!take(']')) {
            for (;;) {
                skipSpace();
                std::optional<Row> row = readRow();
                if (!row)
                    return std::nullopt;
                list.append(std::move(*row));
                skipSpace();
                if (take(']'))
                    break;
                if (!take(','))
                    return std::nullopt;
            }
        }
        skipSpace();
        if (m_at != m_end)
            return std::nullopt;
        return list;
    }

private:
    struct Column
    {
        QByteArrayView raw; // the name as it stands in the reply
        QString name;
        QByteArrayView lastRaw; // the column's text in the row before, undecoded
        QVariant last;
        quint64 seenIn = 0; // the number of the row it was last read in
        // Short texts met in this column before (a status, a customer's name,
        // a date), so that rows share one copy of each however far apart they
        // are: a page of a long history holds a few dozen dates and statuses
        // a thousand times. A column whose first texts never repeat (an id)
        // stops keeping them.
        QHash<QByteArrayView, QVariant> texts;
        qsizetype repeats = 0;
        bool keepsTexts = true;

        static constexpr qsizetype kKeptTexts = 256;
        static constexpr qsizetype kLongestKeptText = 64; // bytes

        const QVariant *keptText(QByteArrayView text)
        {
            if (!keepsTexts || text.size() > kLongestKeptText)
                return nullptr;
            const auto it = texts.constFind(text);
            if (it == texts.cend())
                return nullptr;
            ++repeats;
            return &*it;
        }
        void keepText(QByteArrayView text, const QVariant &value)
        {
            if (!keepsTexts || text.size() > kLongestKeptText)
                return;
            if (texts.size() < kKeptTexts) {
                texts.insert(text, value);
            } else if (repeats == 0) {
                keepsTexts = false;
                texts = {};
            }
        }
    };

    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // The bytes between the quotes of the string at m_at, and whether they hold escapes.
    std::optional<QByteArrayView> rawString(bool *escaped)
    {
        if (!take('"'))
            return std::nullopt;
        const char *from = m_at;
        *escaped = false;
        while (m_at != m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_at);
            if (c == '"')
                return QByteArrayView(from, m_at++ - from);
            if (c < 0x20)
                return std::nullopt;
            if (c == '\\') {
                *escaped = true;
                if (++m_at == m_end)
                    return std::nullopt;
            }
            ++m_at;
        }
        return std::nullopt;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    static std::optional<QString> decodeUtf8(QByteArrayView raw)
    {
        const QString text = QString::fromUtf8(raw);
        for (const QChar c : text) {
            // A replacement character may stand for bytes the document rejects;
            // surrogates and noncharacters are left to it too.
            if (c.unicode() >= 0x80 && (c.unicode() == 0xFFFD || c.isNonCharacter()))
                return std::nullopt;
        }
        return text;
    }

    static std::optional<QString> decode(QByteArrayView raw, bool escaped)
    {
        if (!escaped)
            return decodeUtf8(raw);
        QString text;
        text.reserve(raw.size());
        qsizetype plain = 0; // start of the bytes since the last escape
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\')
                continue;
            const std::optional<QString> before = decodeUtf8(raw.sliced(plain, i - plain));
            if (!before || i + 1 >= raw.size())
                return std::nullopt;
            text += *before;
            switch (raw[++i]) {
            case '"': text += u'"'; break;
            case '\\': text += u'\\'; break;
            case '/': text += u'/'; break;
            case 'b': text += u'\b'; break;
            case 'f': text += u'\f'; break;
            case 'n': text += u'\n'; break;
            case 'r': text += u'\r'; break;
            case 't': text += u'\t'; break;
            case 'u': {
                if (i + 4 >= raw.size())
                    return std::nullopt;
                int code = 0;
                for (int k = 1; k <= 4; ++k) {
                    const int digit = hexDigit(raw[i + k]);
                    if (digit < 0)
                        return std::nullopt;
                    code = code * 16 + digit;
                }
                const QChar c{char16_t(code)};
                if (c.isSurrogate() || c.isNonCharacter())
                    return std::nullopt;
                text += c;
                i += 4;
                break;
            }
            default:
                return std::nullopt;
            }
            plain = i + 1;
        }
        const std::optional<QString> rest = decodeUtf8(raw.sliced(plain));
        if (!rest)
            return std::nullopt;
        text += *rest;
        return text;
    }

    // A number in the forms QJsonDocument reads the same way: an integer that
    // fits 64 bits as qlonglong, one with a fraction or exponent as a finite double
    // (or as qlonglong when it is whole).
    std::optional<QVariant> readNumber()
    {
        const char *from = m_at;
        take('-');
        const char *digits = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        const qsizetype intDigits = m_at - digits;
        if (intDigits == 0 || (intDigits > 1 && *digits == '0'))
            return std::nullopt;
        bool integral = true;
        if (take('.')) {
            integral = false;
            const char *fraction = m_at;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            if (m_at == fraction)
                return std::nullopt;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            integral = false;
            ++m_at;
            if (!take('+'))
                take('-');
            const char *exponent = m_at;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            if (m_at == exponent)
                return std::nullopt;
        }
        if (integral) {
            qlonglong value = 0;
            const auto [end, ec] = std::from_chars(from, m_at, value);
            if (ec != std::errc() || end != m_at)
                return std::nullopt;
            return QVariant(value);
        }
        double value = 0;
        const auto [end, ec] = std::from_chars(from, m_at, value);
        if (ec != std::errc() || end != m_at || !std::isfinite(value))
            return std::nullopt;
        // A whole number that fits 64 bits is an integer to QJsonValue, however written.
        if (value >= -9223372036854775808.0 && value < 9223372036854775808.0 && value == std::trunc(value))
            return QVariant(qlonglong(value));
        return QVariant(value);
    }

    bool word(QByteArrayView text)
    {
        if (m_end - m_at < text.size() || QByteArrayView(m_at, text.size()) != text)
            return false;
        m_at += text.size();
        return true;
    }

    // A nested array or object, read by QJsonDocument from its own bytes.
    std::optional<QVariant> readNested()
    {
        constexpr int kDeepest = 64;
        const char *from = m_at;
        int depth = 0;
        while (m_at != m_end) {
            const char c = *m_at;
            if (c == '"') {
                bool escaped = false;
                if (!rawString(&escaped))
                    return std::nullopt;
                continue;
            }
            ++m_at;
            if (c == '[' || c == '{') {
                if (++depth > kDeepest)
                    return std::nullopt;
            } else if (c == ']' || c == '}') {
                if (--depth == 0)
                    break;
            }
        }
        if (depth != 0)
            return std::nullopt;
        QJsonParseError error;
        const QJsonDocument doc =
            QJsonDocument::fromJson(QByteArray::fromRawData(from, m_at - from), &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return doc.toVariant();
    }

    Column *column(QByteArrayView raw, bool escaped, qsizetype position)
    {
        // Rows of one reply list their columns in the same order.
        if (position < m_columns.size() && m_columns[position].raw == raw)
            return &m_columns[position];
        for (Column &known : m_columns) {
            if (known.raw == raw)
                return &known;
        }
        const std::optional<QString> name = decode(raw, escaped);
        if (!name)
            return nullptr;
        m_columns.append(Column{raw, *name, {}, {}, 0});
        return &m_columns.last();
    }

    std::optional<Row> readRow()
    {
        if (!take('{'))
            return std::nullopt;
        Row row;
        ++m_rowNumber;
        skipSpace();
        if (take('}'))
            return row;
        QByteArrayView previousRaw; // the row's text before this one, undecoded
        QVariant previous;
        for (qsizetype position = 0;; ++position) {
            skipSpace();
            bool escaped = false;
            const std::optional<QByteArrayView> key = rawString(&escaped);
            if (!key)
                return std::nullopt;
            Column *col = column(*key, escaped, position);
            if (!col || col->seenIn == m_rowNumber)
                return std::nullopt; // unreadable, or a key twice
            col->seenIn = m_rowNumber;
            skipSpace();
            if (!take(':'))
                return std::nullopt;
            skipSpace();
            if (m_at == m_end)
                return std::nullopt;
            QVariant value;
            const char c = *m_at;
            if (c == '"') {
                const std::optional<QByteArrayView> raw = rawString(&escaped);
                if (!raw)
                    return std::nullopt;
                if (col->last.isValid() && col->lastRaw.data() && col->lastRaw == *raw) {
                    value = col->last;
                } else if (previousRaw.data() && previousRaw == *raw) {
                    value = previous;
                } else if (const QVariant *kept = col->keptText(*raw)) {
                    value = *kept;
                } else {
                    const std::optional<QString> text = decode(*raw, escaped);
                    if (!text)
                        return std::nullopt;
                    value = *text;
                    col->keepText(*raw, value);
                }
                col->lastRaw = *raw;
                previousRaw = *raw;
                previous = value;
            } else {
                std::optional<QVariant> other;
                if (c == '[' || c == '{')
                    other = readNested();
                else if (c == '-' || (c >= '0' && c <= '9'))
                    other = readNumber();
                else if (word("true"))
                    other = QVariant(true);
                else if (word("false"))
                    other = QVariant(false);
                else if (word("null"))
                    other = QJsonValue(QJsonValue::Null).toVariant();
                if (!other)
                    return std::nullopt;
                value = std::move(*other);
                col->lastRaw = {};
            }
            col->last = value;
            if (m_omitNulls && value.isNull()) {
                if (row.contains(col->name))
                    return std::nullopt; // a key twice, written two ways
                skipSpace();
                if (take('}'))
                    return row;
                if (!take(','))
                    return std::nullopt;
                continue;
            }
            const qsizetype before = row.size();
            row.insert(col->name, std::move(value));
            if (row.size() == before)
                return std::nullopt; // a key twice
            skipSpace();
            if (take('}'))
                return row;
            if (!take(','))
                return std::nullopt;
        }
    }

    const char *m_at;
    const char *m_end;
    bool m_omitNulls;
    quint64 m_rowNumber = 0;
    QList<Column> m_columns;
};

} // namespace

QList<Row> rows(const QByteArray &body, NullColumns nulls)
{
    if (std::optional<QList<Row>> list = RowReader(body, nulls).read())
        return std::move(*list);
    return rowsOfDocument(body, nulls);
}

void omitNulls(Row &row)
{
    const auto isNull = [](const QVariant &value) { return value.isNull(); };
    // A shared row is copied only when it holds a null.
    if (std::any_of(row.cbegin(), row.cend(), isNull))
        row.removeIf([&](const auto &entry) { return isNull(entry.value()); });
}

QVariant parse(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    return doc.toVariant();
}

} // namespace json

} // namespace vormeld
