/*
 * Turns the query string of a request into SQL for SQLite in two stages. Parsing needs no table:
 * decodeQuery() splits the text, and the parse functions build a Filter tree, columns, order and
 * limits from it. Compiling then checks the columns against a TableInfo and writes the SQL, with
 * names quoted and filter values bound as parameters. An unknown filter or order column therefore
 * surfaces only in the second stage. Failures of either stage fill the ApiError and come back as
 * an empty optional or false.
 */
#include "localbackend/query.h"

#include "localbackend/values.h"

#include <QHash>

namespace vormeld::localbackend {

Filter Filter::leaf(const Condition &c, bool negated)
{
    Filter f;
    f.kind = Kind::Condition;
    f.negated = negated;
    f.condition = c;
    return f;
}

// Doubles inner quotes, so a name cannot end its own quoting: a"b becomes "a""b".
QString quoteIdentifier(const QString &name)
{
    return '"' + QString(name).replace('"', "\"\"") + '"';
}

// Splits before decoding, so an encoded & or = inside a value does not split it: name=eq.a%26b
// gives name and eq.a&b. The result is a list, not a map, because a key may repeat:
// age=gt.1&age=lt.9 holds two conditions.
QueryItems decodeQuery(const QByteArray &rawQuery)
{
    QueryItems items;
    for (const QByteArray &part : rawQuery.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        // A plus means a blank and must be replaced before percent-decoding; afterwards it could
        // not be told from a real plus sent as %2B.
        auto decode = [](QByteArray b) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(b.replace('+', ' ')));
        };
        if (eq < 0)
            items.append({decode(part), QString()});
        else
            items.append({decode(part.left(eq)), decode(part.mid(eq + 1))});
    }
    return items;
}

namespace {

ApiError parseError(const QString &what, const QString &text, const QString &details)
{
    return ApiError::badRequest("PGRST100", QStringLiteral("failed to parse %1 (%2)").arg(what, text), details);
}

// What one query may ask for. The parser and the SQL compiler recurse once per
// level of nesting, and SQLite's own parser gives up near a hundred nested
// parentheses or a thousand chained conditions, so both are capped while
// parsing, well inside those limits, before any SQL is built.
struct ParseBudget
{
    // Counts over all parameters of one query, since its parsers are handed the same budget by
    // reference.
    int conditions = 0;

    // Call it before parsing each condition. The condition that reaches maxFilterConditions still
    // passes, the next one fails; the error quotes at most 200 characters of the source.
    bool takeCondition(const QString &what, const QString &source, ApiError *error)
    {
        if (++conditions <= maxFilterConditions)
            return true;
        *error = parseError(what, source.left(200),
                            QStringLiteral("more than %1 conditions in one query").arg(maxFilterConditions));
        return false;
    }
};

// A left-to-right reader over one text. A consume() that fails leaves the position where it was,
// so callers can try one alternative after another without backing up.
class Cursor
{
public:
    explicit Cursor(const QString &text) : m_text(text) {}
    bool atEnd() const { return m_pos >= m_text.size(); }
    // A null character at the end, so comparing it with an expected character simply fails and
    // consume() needs no end check.
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
    bool consume(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    bool consume(QStringView word)
    {
        if (!QStringView(m_text).mid(m_pos).startsWith(word))
            return false;
        m_pos += word.size();
        return true;
    }
    // Characters up to (not including) any of `stops`, or to the end.
    QString until(QStringView stops)
    {
        const qsizetype start = m_pos;
        while (!atEnd() && !stops.contains(m_text[m_pos]))
            ++m_pos;
        // Reaching the end is no error here and returns what is left; a caller that needs the stop
        // character has to consume() it next.
        return m_text.mid(start, m_pos - start);
    }
    QString rest()
    {
        const QString r = m_text.mid(m_pos);
        m_pos = m_text.size();
        return r;
    }
    void skipBlanks()
    {
        while (!atEnd() && m_text[m_pos] == ' ')
            ++m_pos;
    }
    // A "double-quoted" value in which a backslash takes the next character.
    std::optional<QString> quoted()
    {
        // Returns nothing both without an opening quote and without a closing one. Callers peek
        // for the opening quote first, so for them nothing means unterminated.
        if (!consume('"'))
            return std::nullopt;
        QString out;
        while (!atEnd()) {
            const QChar c = m_text[m_pos++];
            if (c == '"')
                return out;
            if (c == '\\' && !atEnd())
                out += m_text[m_pos++];
            else
                out += c;
        }
        return std::nullopt;
    }

private:
    // A reference, not a copy: the text must outlive the cursor.
    const QString &m_text;
    qsizetype m_pos = 0;
};

// Built once, on first use. The look-up is case-sensitive, so EQ is an unknown operator.
const QHash<QString, FilterOp> &operators()
{
    static const QHash<QString, FilterOp> ops{
        {"eq", FilterOp::Eq},       {"neq", FilterOp::Neq},     {"gt", FilterOp::Gt},
        {"gte", FilterOp::Gte},     {"lt", FilterOp::Lt},       {"lte", FilterOp::Lte},
        {"like", FilterOp::Like},   {"ilike", FilterOp::ILike}, {"match", FilterOp::Match},
        {"imatch", FilterOp::IMatch}, {"in", FilterOp::In},     {"is", FilterOp::Is},
        {"isdistinct", FilterOp::IsDistinct},
    };
    return ops;
}

// `(a,"b,c",d)`: items quoted or running to the next comma or parenthesis.
std::optional<QStringList> parseList(Cursor &c)
{
    // An empty pair of parentheses is a valid empty list, while (a,) holds two items, a and an
    // empty string. After an item only a comma or the closing parenthesis may follow, so text
    // behind a closing quote fails the list.
    if (!c.consume('('))
        return std::nullopt;
    QStringList items;
    c.skipBlanks();
    if (c.consume(')'))
        return items;
    while (true) {
        if (c.peek() == '"') {
            const auto q = c.quoted();
            if (!q)
                return std::nullopt;
            items << *q;
        } else {
            items << c.until(u",)");
        }
        if (c.consume(')'))
            return items;
        if (!c.consume(','))
            return std::nullopt;
    }
}

// The common end of the simple, logic tree and realtime parsers: checks the operator and
// normalizes its operands. Every operator but in must come with at least one operand, as first()
// is called on the list; the parsers pass exactly one. Only in may have an empty list.
std::optional<Condition> makeCondition(const QString &column, const QString &opName, QStringList operands,
                                       const QString &source, ApiError *error)
{
    const auto it = operators().constFind(opName);
    if (it == operators().constEnd()) {
        *error = parseError("filter", source, QStringLiteral("unknown operator \"%1\"").arg(opName));
        return std::nullopt;
    }
    Condition c{column, *it, operands};
    // An asterisk may stand for the SQL wildcard, which would need percent-encoding in a URL:
    // like.jo* becomes the pattern jo%.
    if (c.op == FilterOp::Like || c.op == FilterOp::ILike)
        c.operands.first().replace('*', '%');
    if (c.op == FilterOp::Is) {
        const QString keyword = c.operands.first().toLower();
        if (!QStringList{"null", "not_null", "true", "false", "unknown"}.contains(keyword)) {
            *error = parseError("filter", source, "is expects null, not_null, true, false or unknown");
            return std::nullopt;
        }
        // Stored in lower case, since compileCondition() compares the keyword with lower-case
        // words only.
        c.operands = {keyword};
    }
    return c;
}

// `[not.]op.value` of a `column=...` parameter: the value is everything after
// the operator, taken literally; `in` takes a list.
std::optional<Filter> parseSimpleFilter(const QString &column, const QString &text, ParseBudget &budget,
                                        ApiError *error)
{
    if (!budget.takeCondition("filter", text, error))
        return std::nullopt;
    Cursor c(text);
    const bool negated = c.consume(u"not.");
    // Only the first dot ends the operator, so eq.3.14 gives eq and the value 3.14.
    const QString op = c.until(u".");
    if (!c.consume('.')) {
        *error = parseError("filter", text, "expected an operator and a value, as in eq.value");
        return std::nullopt;
    }
    QStringList operands;
    if (op == "in") {
        const auto list = parseList(c);
        // Nothing may follow the list here: in.(a,b)c is refused. In a logic tree the caller
        // checks what follows instead.
        if (!list || !c.atEnd()) {
            *error = parseError("filter", text, "expected a list such as in.(a,b)");
            return std::nullopt;
        }
        operands = *list;
    } else {
        operands << c.rest();
    }
    const auto cond = makeCondition(column, op, operands, text, error);
    if (!cond)
        return std::nullopt;
    return Filter::leaf(*cond, negated);
}

// Declared ahead because parseLogic() and parseLogicItem() call each other, once per level of
// nesting.
std::optional<Filter> parseLogic(Cursor &c, Filter::Kind kind, bool negated, const QString &source, int depth,
                                 ParseBudget &budget, ApiError *error);

// One item of a logic tree: `[not.]and(...)`, `[not.]or(...)` or
// `column.[not.]op.value`. `depth` counts the trees this item is inside.
std::optional<Filter> parseLogicItem(Cursor &c, const QString &source, int depth, ParseBudget &budget,
                                     ApiError *error)
{
    auto fail = [&](const QString &details) -> std::optional<Filter> {
        *error = parseError("logic tree", source.left(200), details);
        return std::nullopt;
    };
    c.skipBlanks();
    bool negated = c.consume(u"not.");
    // The parenthesis belongs to the keyword, so a column whose name merely begins with it, as in
    // order.eq.1, is still read as a column.
    const bool isAnd = c.consume(u"and(");
    if (isAnd || c.consume(u"or(")) {
        // Checked before going deeper, so the recursion here and later in compileNode() stays
        // bounded whatever the request holds.
        if (depth >= maxFilterDepth)
            return fail(QStringLiteral("logic trees nested more than %1 deep").arg(maxFilterDepth));
        return parseLogic(c, isAnd ? Filter::Kind::And : Filter::Kind::Or, negated, source, depth + 1, budget,
                          error);
    }
    // Only conditions are counted. A tree cannot be empty, as an item without a column name fails
    // below, so the cap on conditions limits the trees at any one level too.
    if (!budget.takeCondition("logic tree", source, error))
        return std::nullopt;
    QString column;
    if (c.peek() == '"') {
        const auto q = c.quoted();
        if (!q)
            return fail("unterminated quoted column name");
        column = *q;
    } else {
        // Stopping at parentheses and commas as well as the dot makes a malformed item fail at the
        // next check rather than swallow its neighbours.
        column = c.until(u".,()");
    }
    if (column.isEmpty() || !c.consume('.'))
        return fail("expected column.operator.value");
    // A second not. undoes the first: not.a.not.eq.1 means the same as a.eq.1.
    if (c.consume(u"not."))
        negated = !negated;
    const QString op = c.until(u".,()");
    if (!c.consume('.'))
        return fail("expected column.operator.value");
    QStringList operands;
    if (op == "in") {
        const auto list = parseList(c);
        if (!list)
            return fail("expected a list such as in.(a,b)");
        operands = *list;
    } else if (c.peek() == '"') {
        const auto q = c.quoted();
        if (!q)
            return fail("unterminated quoted value");
        operands << *q;
    } else {
        // Dots belong to the value, so price.gt.1.5 compares with 1.5. A comma or closing
        // parenthesis ends it; a value that contains one has to be quoted.
        operands << c.until(u",)");
    }
    const auto cond = makeCondition(column, op, operands, source, error);
    if (!cond)
        return std::nullopt;
    return Filter::leaf(*cond, negated);
}

// The items of a logic tree after its opening parenthesis.
std::optional<Filter> parseLogic(Cursor &c, Filter::Kind kind, bool negated, const QString &source, int depth,
                                 ParseBudget &budget, ApiError *error)
{
    Filter node;
    node.kind = kind;
    node.negated = negated;
    while (true) {
        // Each item leaves the cursor just behind itself, a nested tree behind its own closing
        // parenthesis, so the separator is always next.
        auto item = parseLogicItem(c, source, depth, budget, error);
        if (!item)
            return std::nullopt;
        node.children << *item;
        c.skipBlanks();
        if (c.consume(')'))
            return node;
        if (!c.consume(',')) {
            *error = parseError("logic tree", source, "expected \",\" or \")\"");
            return std::nullopt;
        }
    }
}

std::optional<Filter> parseLogicParameter(const QString &key, const QString &value, ParseBudget &budget,
                                          ApiError *error)
{
    // The key has passed isLogicKey(), so it is one of four words and testing its start and end is
    // enough: not.or is a negated Or.
    const bool negated = key.startsWith("not.");
    const Filter::Kind kind = key.endsWith("or") ? Filter::Kind::Or : Filter::Kind::And;
    const QString source = key + '=' + value;
    Cursor c(value);
    if (!c.consume('(')) {
        *error = parseError("logic tree", source, "expected \"(\"");
        return std::nullopt;
    }
    // The depth starts at 1 because this outer tree already counts as one level.
    auto node = parseLogic(c, kind, negated, source, 1, budget, error);
    // The tree must fill the whole value: (a.eq.1)x is refused rather than cut short.
    if (node && !c.atEnd()) {
        *error = parseError("logic tree", source, "unexpected text after \")\"");
        return std::nullopt;
    }
    return node;
}

// Removes one surrounding pair of quotes and leaves inner characters as they are. The size check
// keeps a lone quote from counting as both ends.
QString unquotedName(const QString &name)
{
    if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
        return name.mid(1, name.size() - 2);
    return name;
}

std::optional<QList<SelectItem>> parseSelect(const QString &text, ApiError *error)
{
    QList<SelectItem> items;
    QString stripped;
    bool inQuotes = false;
    for (const QChar ch : text) {
        // Blanks are dropped outside quotes only, so a quoted column name keeps its own.
        if (ch == '"')
            inQuotes = !inQuotes;
        if (inQuotes || !ch.isSpace())
            stripped += ch;
    }
    // An empty list stands for all columns, whether the parameter is empty or an asterisk.
    if (stripped.isEmpty() || stripped == "*")
        return items;
    for (const QString &part : stripped.split(',')) {
        // A parenthesis asks for rows of a related table, as in customer(name). Such reads are not
        // served, and the answer is the one for an unknown relationship.
        if (part.contains('(') || part.contains(')')) {
            *error = ApiError::badRequest("PGRST200",
                                          QStringLiteral("Could not find a relationship for '%1' in the schema cache")
                                              .arg(part.section('(', 0, 0)));
            return std::nullopt;
        }
        if (part.contains("::") || part.isEmpty()) {
            *error = parseError("select parameter", text, "only column names and alias:column are supported");
            return std::nullopt;
        }
        const qsizetype colon = part.indexOf(':');
        SelectItem item;
        // The alias comes first: total:amount reads the column amount and names it total. Without
        // a colon both are the column's name.
        item.column = unquotedName(colon < 0 ? part : part.mid(colon + 1));
        item.alias = colon < 0 ? item.column : unquotedName(part.left(colon));
        items << item;
    }
    return items;
}

std::optional<QList<OrderTerm>> parseOrder(const QString &text, ApiError *error)
{
    QList<OrderTerm> terms;
    for (const QString &part : text.split(',')) {
        const QStringList bits = part.trimmed().split('.');
        OrderTerm t;
        t.column = unquotedName(bits.first());
        // Modifiers may come in any order and the last of a kind wins. Without nullsfirst or
        // nullslast the term's nullsFirst stays unset, and compileOrder() derives it from the
        // direction.
        for (qsizetype i = 1; i < bits.size(); ++i) {
            const QString m = bits[i];
            if (m == "asc")
                t.descending = false;
            else if (m == "desc")
                t.descending = true;
            else if (m == "nullsfirst")
                t.nullsFirst = true;
            else if (m == "nullslast")
                t.nullsFirst = false;
            else {
                *error = parseError("order", text, QStringLiteral("unknown modifier \"%1\"").arg(m));
                return std::nullopt;
            }
        }
        // An empty order parameter ends here too, since splitting an empty text still gives one
        // empty part.
        if (t.column.isEmpty()) {
            *error = parseError("order", text, "empty column name");
            return std::nullopt;
        }
        terms << t;
    }
    return terms;
}

std::optional<qint64> parseCount(const QString &name, const QString &text, ApiError *error)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    // Zero is accepted. A number too large for 64 bits also clears ok, so it is refused rather
    // than wrapped.
    if (!ok || v < 0) {
        *error = parseError(name + " parameter", text, "expected a non-negative integer");
        return std::nullopt;
    }
    return v;
}

// Matches the bare words only; a column with such a name can still be filtered by quoting it in
// the key.
bool isLogicKey(const QString &key)
{
    return key == "or" || key == "and" || key == "not.or" || key == "not.and";
}

// Adds every filter parameter of `items` to `root`.
bool collectFilters(const QueryItems &items, const QStringList &skip, Filter &root, ApiError *error)
{
    static const QStringList reserved{"select", "order", "limit", "offset"};
    // One budget for the whole query, so spreading conditions over many parameters does not get
    // around the cap.
    ParseBudget budget;
    for (const auto &[key, value] : items) {
        if (reserved.contains(key) || skip.contains(key))
            continue;
        if (isLogicKey(key)) {
            const auto node = parseLogicParameter(key, value, budget, error);
            if (!node)
                return false;
            root.children << *node;
            continue;
        }
        // An unquoted dot would name a column of a related table. A column whose own name has a
        // dot must be quoted.
        if (!key.startsWith('"') && key.contains('.')) {
            *error = parseError("filter", key + '=' + value, "filters on embedded resources are not supported");
            return false;
        }
        const auto leaf = parseSimpleFilter(unquotedName(key), value, budget, error);
        if (!leaf)
            return false;
        root.children << *leaf;
    }
    return true;
}

} // namespace

std::optional<Filter> parseFilters(const QueryItems &items, const QStringList &ignored, ApiError *error)
{
    // Of the reserved parameters nothing is read here, so a malformed select or limit goes
    // unnoticed, unlike in parseReadQuery().
    Filter root;
    if (!collectFilters(items, ignored, root, error))
        return std::nullopt;
    return root;
}

std::optional<ReadQuery> parseReadQuery(const QueryItems &items, const QStringList &ignored, ApiError *error)
{
    ReadQuery q;
    if (!collectFilters(items, ignored, q.filter, error))
        return std::nullopt;
    // Filters were collected in the pass before, so their errors are reported first. When one of
    // these four parameters repeats, the last one wins, but the earlier ones must still parse:
    // limit=5&limit=10 gives 10.
    for (const auto &[key, value] : items) {
        if (key == "select") {
            const auto s = parseSelect(value, error);
            if (!s)
                return std::nullopt;
            q.columns = *s;
        } else if (key == "order") {
            const auto o = parseOrder(value, error);
            if (!o)
                return std::nullopt;
            q.order = *o;
        } else if (key == "limit") {
            const auto l = parseCount("limit", value, error);
            if (!l)
                return std::nullopt;
            q.limit = *l;
        } else if (key == "offset") {
            const auto o = parseCount("offset", value, error);
            if (!o)
                return std::nullopt;
            q.offset = *o;
        }
    }
    return q;
}

// Reads a flat list such as a=eq.1,b=gt.2, with no logic trees. An empty text gives a filter
// without conditions, and a comma after the last condition is accepted.
std::optional<Filter> parseRealtimeFilter(const QString &text, ApiError *error)
{
    Filter root;
    Cursor c(text);
    ParseBudget budget;
    auto fail = [&](const QString &details) -> std::optional<Filter> {
        *error = parseError("filter", text, details);
        return std::nullopt;
    };
    while (!c.atEnd()) {
        if (!budget.takeCondition("filter", text, error))
            return std::nullopt;
        const QString column = c.until(u"=").trimmed();
        if (column.isEmpty() || !c.consume('='))
            return fail("expected column=operator.value");
        const bool negated = c.consume(u"not.");
        // Also stops at a comma, so a condition without a value fails at once instead of taking
        // its operator from the next condition.
        const QString op = c.until(u".,");
        if (!c.consume('.'))
            return fail("expected column=operator.value");
        QStringList operands;
        if (op == "in") {
            const auto list = parseList(c);
            if (!list)
                return fail("expected a list such as in.(a,b)");
            if (list->size() > 100)
                return fail("in accepts at most 100 values");
            operands = *list;
        } else if (c.peek() == '"') {
            const auto q = c.quoted();
            if (!q)
                return fail("unterminated quoted value");
            operands << *q;
        } else {
            // Only a comma ends the value here; unlike in a logic tree, a closing parenthesis is
            // part of it.
            operands << c.until(u",");
        }
        const auto cond = makeCondition(column, op, operands, text, error);
        if (!cond)
            return std::nullopt;
        root.children << Filter::leaf(*cond, negated);
        if (!c.atEnd() && !c.consume(','))
            return fail("expected \",\" between conditions");
    }
    return root;
}

namespace {

bool compileNode(const Filter &f, const TableInfo &table, SqlFragment &out, ApiError *error);

bool compileCondition(const Condition &cond, const TableInfo &table, SqlFragment &out, ApiError *error)
{
    const Column *column = table.column(cond.column);
    if (!column) {
        *error = ApiError::unknownColumn(table.name, cond.column);
        return false;
    }
    const QString col = quoteIdentifier(column->name);
    // Converts the text to the form the column's type is stored in. Binds must be added in the
    // order of their question marks, since nothing else ties the two together.
    auto bindOne = [&](const QString &text) {
        const auto v = storageFromText(*column, text, error);
        if (!v)
            return false;
        out.binds << *v;
        return true;
    };
    auto comparison = [&](const char *sqlOp) {
        out.sql += col + ' ' + QLatin1String(sqlOp) + " ?";
        return bindOne(cond.operands.first());
    };
    switch (cond.op) {
    case FilterOp::Eq: return comparison("=");
    case FilterOp::Neq: return comparison("<>");
    case FilterOp::Gt: return comparison(">");
    case FilterOp::Gte: return comparison(">=");
    case FilterOp::Lt: return comparison("<");
    case FilterOp::Lte: return comparison("<=");
    // SQLite's IS NOT treats null as an ordinary value: a null column is distinct from 5, whereas
    // with <> the result is null and the row drops out.
    case FilterOp::IsDistinct: return comparison("IS NOT");
    case FilterOp::Like:
    case FilterOp::ILike:
    case FilterOp::Match:
    case FilterOp::IMatch: {
        // Patterns apply to text columns only; other types get PostgreSQL's error for a missing
        // operator.
        if (column->type != ColumnType::Text) {
            const bool like = cond.op == FilterOp::Like || cond.op == FilterOp::ILike;
            *error = ApiError{404, "42883",
                              QStringLiteral("operator does not exist: %1 %2 unknown")
                                  .arg(pgTypeName(column->type), like ? "~~" : "~"),
                              QJsonValue::Null,
                              "No operator matches the given name and argument types. You might need to add "
                              "explicit type casts."};
            return false;
        }
        const bool like = cond.op == FilterOp::Like || cond.op == FilterOp::ILike;
        const bool ci = cond.op == FilterOp::ILike || cond.op == FilterOp::IMatch;
        // The third argument is 1 when case is ignored: name=ilike.jo* becomes vm_like("name", ?,
        // 1) with jo% bound.
        out.sql += QStringLiteral("%1(%2, ?, %3)").arg(like ? "vm_like" : "vm_regex", col, ci ? "1" : "0");
        out.binds << cond.operands.first();
        return true;
    }
    case FilterOp::In: {
        // An empty list matches no row. As the constant 0 it also negates cleanly: NOT (0) lets
        // every row through, those with a null included.
        if (cond.operands.isEmpty()) {
            out.sql += "0";
            return true;
        }
        out.sql += col + " IN (";
        for (qsizetype i = 0; i < cond.operands.size(); ++i) {
            out.sql += i ? ", ?" : "?";
            if (!bindOne(cond.operands[i]))
                return false;
        }
        out.sql += ')';
        return true;
    }
    case FilterOp::Is: {
        const QString keyword = cond.operands.first();
        // Only booleans may be tested for true or false, while null, not_null and unknown work on
        // a column of any type.
        if ((keyword == "true" || keyword == "false") && column->type != ColumnType::Boolean) {
            *error = ApiError::badRequest(
                "42804", QStringLiteral("argument of IS %1 must be type boolean, not type %2")
                             .arg(keyword.toUpper(), pgTypeName(column->type)));
            return false;
        }
        if (keyword == "null" || keyword == "unknown")
            out.sql += col + " IS NULL";
        else if (keyword == "not_null")
            out.sql += col + " IS NOT NULL";
        else
            out.sql += col + (keyword == "true" ? " IS TRUE" : " IS FALSE");
        return true;
    }
    }
    return false;
}

bool compileNode(const Filter &f, const TableInfo &table, SqlFragment &out, ApiError *error)
{
    // Written before the parenthesis, so it negates the whole group. A comparison that yields null
    // stays null under NOT, so such a row matches neither way.
    if (f.negated)
        out.sql += "NOT ";
    out.sql += '(';
    if (f.kind == Filter::Kind::Condition) {
        if (!compileCondition(f.condition, table, out, error))
            return false;
    } else if (f.children.isEmpty()) {
        // The neutral value of each kind: an And of nothing is true, an Or of nothing is false.
        out.sql += f.kind == Filter::Kind::And ? "1" : "0";
    } else {
        // Every child brings its own parentheses, so SQL's precedence of AND over OR cannot
        // regroup the tree. An And holding the one condition age=gt.5 becomes (("age" > ?)).
        for (qsizetype i = 0; i < f.children.size(); ++i) {
            if (i)
                out.sql += f.kind == Filter::Kind::And ? " AND " : " OR ";
            if (!compileNode(f.children[i], table, out, error))
                return false;
        }
    }
    out.sql += ')';
    return true;
}

} // namespace

// On an error the half-built fragment is dropped, so a question mark already written without its
// bind does not reach the caller.
std::optional<SqlFragment> compileFilter(const Filter &filter, const TableInfo &table, ApiError *error)
{
    SqlFragment out;
    if (!compileNode(filter, table, out, error))
        return std::nullopt;
    return out;
}

std::optional<QString> compileOrder(const QList<OrderTerm> &order, const TableInfo &table, ApiError *error)
{
    QStringList terms;
    for (const OrderTerm &t : order) {
        // Checked against the table because the name goes into the SQL text itself; a name cannot
        // be bound like a value.
        if (!table.column(t.column)) {
            *error = ApiError::unknownColumn(table.name, t.column);
            return std::nullopt;
        }
        // PostgreSQL sorts nulls as if larger than every value.
        const bool nullsFirst = t.nullsFirst.value_or(t.descending);
        // For example, due.desc becomes "due" DESC NULLS FIRST, and due.desc.nullslast ends in
        // NULLS LAST.
        terms << QStringLiteral("%1 %2 NULLS %3")
                     .arg(quoteIdentifier(t.column), t.descending ? "DESC" : "ASC", nullsFirst ? "FIRST" : "LAST");
    }
    // Rows that compare equal come back in the order they were written.
    terms << "rowid ASC";
    // Not empty even without order terms: the result is then just rowid ASC.
    return terms.join(", ");
}

} // namespace vormeld::localbackend
