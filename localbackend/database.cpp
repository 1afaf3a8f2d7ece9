#include "localbackend/database.h"

#include "platform/async/clock.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static void initResources()
{
    Q_INIT_RESOURCE(localbackend);
}

namespace vormeld::localbackend {

QString isoTimestamp(const QDateTime &time)
{
    // Written by hand: every write stamps its rows and its change with it,
    // and QDateTime's formatter goes through the locale for each field.
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    if (!date.isValid() || !clock.isValid() || date.year() < 0 || date.year() > 9999)
        return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + 'Z';
    char text[24];
    int at = 0;
    // A field of `digits` digits and the character after it.
    auto put = [&](int value, int digits, char after) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
        at += digits;
        text[at++] = after;
    };
    put(date.year(), 4, '-');
    put(date.month(), 2, '-');
    put(date.day(), 2, 'T');
    put(clock.hour(), 2, ':');
    put(clock.minute(), 2, ':');
    put(clock.second(), 2, '.');
    put(clock.msec(), 3, 'Z');
    return QString::fromLatin1(text, sizeof text);
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace {

QString argText(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QString::fromUtf8(text, sqlite3_value_bytes(value));
}

void resultText(sqlite3_context *ctx, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// ---- Write-ahead log writes gathered into one
//
// SQLite writes a commit's frames to the write-ahead log one by one, each as
// a 24-byte header and a page: a one-row commit is eight small writes before
// its sync, and on this system each write costs about as much as the page's
// whole share of the sync. This layer over the default file system keeps the
// writes that follow one another at the log's end in memory and hands them
// to the kernel as one write, at the latest before the log is synced, read,
// sized, truncated or closed. Nothing changes for durability: SQLite still
// syncs every commit before it is acknowledged, and a write that has not
// reached the disk is lost in a crash either way. Other files pass through.
// It relies on every commit being synced (synchronous = FULL): SQLite makes
// a commit's frames visible to other connections only after that sync, by
// which time they are in the file. Without it another connection could read
// a frame that is still here.

constexpr const char *walBufferVfsName = "vormeld-wal-buffer";
// The default file system writes at most 128 KiB in one call.
constexpr qsizetype walBufferLimit = 64 * 1024;

struct WalFile
{
    sqlite3_file base;
    sqlite3_file *real;
    QByteArray *pending; // writes not yet handed over, from `pendingAt`
    sqlite3_int64 pendingAt;
};

sqlite3_vfs *realVfs = nullptr;

int flushWal(WalFile *f)
{
    if (f->pending->isEmpty())
        return SQLITE_OK;
    const int rc = f->real->pMethods->xWrite(f->real, f->pending->constData(), int(f->pending->size()), f->pendingAt);
    f->pending->clear();
    return rc;
}

WalFile *walFile(sqlite3_file *file)
{
    return reinterpret_cast<WalFile *>(file);
}

int walClose(sqlite3_file *file)
{
    WalFile *f = walFile(file);
    const int flushed = flushWal(f);
    const int closed = f->real->pMethods->xClose(f->real);
    delete f->pending;
    f->pending = nullptr;
    return flushed != SQLITE_OK ? flushed : closed;
}

int walRead(sqlite3_file *file, void *out, int amount, sqlite3_int64 offset)
{
    WalFile *f = walFile(file);
    if (const int rc = flushWal(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xRead(f->real, out, amount, offset);
}

int walWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    WalFile *f = walFile(file);
    const bool follows = !f->pending->isEmpty() && offset == f->pendingAt + f->pending->size();
    if (!follows || f->pending->size() + amount > walBufferLimit) {
        if (const int rc = flushWal(f); rc != SQLITE_OK)
            return rc;
        if (amount >= walBufferLimit)
            return f->real->pMethods->xWrite(f->real, data, amount, offset);
        f->pendingAt = offset;
    }
    f->pending->append(static_cast<const char *>(data), amount);
    return SQLITE_OK;
}

int walTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    WalFile *f = walFile(file);
    if (const int rc = flushWal(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xTruncate(f->real, size);
}

int walSync(sqlite3_file *file, int flags)
{
    WalFile *f = walFile(file);
    if (const int rc = flushWal(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xSync(f->real, flags);
}

int walFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    WalFile *f = walFile(file);
    if (const int rc = flushWal(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xFileSize(f->real, size);
}

int walLock(sqlite3_file *file, int lock)
{
    return walFile(file)->real->pMethods->xLock(walFile(file)->real, lock);
}

int walUnlock(sqlite3_file *file, int lock)
{
    return walFile(file)->real->pMethods->xUnlock(walFile(file)->real, lock);
}

int walCheckReservedLock(sqlite3_file *file, int *out)
{
    return walFile(file)->real->pMethods->xCheckReservedLock(walFile(file)->real, out);
}

int walFileControl(sqlite3_file *file, int op, void *arg)
{
    WalFile *f = walFile(file);
    if (const int rc = flushWal(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xFileControl(f->real, op, arg);
}

int walSectorSize(sqlite3_file *file)
{
    return walFile(file)->real->pMethods->xSectorSize(walFile(file)->real);
}

int walDeviceCharacteristics(sqlite3_file *file)
{
    return walFile(file)->real->pMethods->xDeviceCharacteristics(walFile(file)->real);
}

int walShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out)
{
    return walFile(file)->real->pMethods->xShmMap(walFile(file)->real, region, size, extend, out);
}

int walShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return walFile(file)->real->pMethods->xShmLock(walFile(file)->real, offset, n, flags);
}

void walShmBarrier(sqlite3_file *file)
{
    walFile(file)->real->pMethods->xShmBarrier(walFile(file)->real);
}

int walShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return walFile(file)->real->pMethods->xShmUnmap(walFile(file)->real, deleteFlag);
}

// Version 2: the log is never mapped into memory, so no fetch is passed on.
const sqlite3_io_methods walMethods = {
    2,
    walClose,
    walRead,
    walWrite,
    walTruncate,
    walSync,
    walFileSize,
    walLock,
    walUnlock,
    walCheckReservedLock,
    walFileControl,
    walSectorSize,
    walDeviceCharacteristics,
    walShmMap,
    walShmLock,
    walShmBarrier,
    walShmUnmap,
    nullptr,
    nullptr,
};

int walBufferOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    if (!(flags & SQLITE_OPEN_WAL))
        return realVfs->xOpen(realVfs, name, file, flags, outFlags);
    WalFile *f = walFile(file);
    f->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + sizeof(WalFile));
    f->base.pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        return rc;
    }
    f->pending = new QByteArray;
    f->pending->reserve(walBufferLimit);
    f->pendingAt = 0;
    f->base.pMethods = &walMethods;
    return SQLITE_OK;
}

// The layer's name, registered on first use; null when it could not be.
const char *walBufferVfs()
{
    static const char *const name = [] () -> const char * {
        realVfs = sqlite3_vfs_find(nullptr);
        if (!realVfs)
            return nullptr;
        static sqlite3_vfs vfs = *realVfs;
        vfs.zName = walBufferVfsName;
        vfs.szOsFile = int(sizeof(WalFile)) + realVfs->szOsFile;
        vfs.pNext = nullptr;
        vfs.xOpen = walBufferOpen;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? walBufferVfsName : nullptr;
    }();
    return name;
}

void sqlUuid(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, newUuid());
}

void sqlNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    const auto *clock = static_cast<const Clock *>(sqlite3_user_data(ctx));
    resultText(ctx, isoTimestamp(clock->now()));
}

// PostgreSQL LIKE: `%` any run, `_` one character, `\` takes the next character
// literally. Works on code points so that `_` matches one non-ASCII character.
// The pattern is cut at its `%` runs into pieces that match a fixed number of
// characters; the first and the last are tied to the text's ends unless a `%`
// stands there, and each piece between is taken at its first place after the
// one before (an earlier place never leaves less room for the rest). A piece
// of literal characters is found in one pass (Knuth-Morris-Pratt), so a long
// pattern over a long text costs their sum, not their product; a piece with
// `_` compares at each place, with `stop` asked as it goes.
struct LikePiece
{
    QList<uint> chars;
    QList<bool> any; // `_` at this place
    bool hasAny = false;
};

class LikeSearch
{
public:
    LikeSearch(const QList<uint> &s, const std::function<bool()> &stop) : m_s(s), m_stop(stop) {}

    bool stopped() const { return m_stopped; }

    bool matchesAt(const LikePiece &piece, qsizetype at)
    {
        if (at < 0 || at + piece.chars.size() > m_s.size())
            return false;
        for (qsizetype i = 0; i < piece.chars.size(); ++i) {
            if (!piece.any[i] && piece.chars[i] != m_s[at + i])
                return false;
        }
        return true;
    }

    // The first place at or after `from` where `piece` matches and ends by `end`, or -1.
    qsizetype find(const LikePiece &piece, qsizetype from, qsizetype end)
    {
        const qsizetype m = piece.chars.size();
        if (m == 0)
            return from <= end ? from : -1;
        if (!piece.hasAny)
            return findLiteral(piece.chars, from, end);
        for (qsizetype at = from; at + m <= end; ++at) {
            if (tick(m))
                return -1;
            if (matchesAt(piece, at))
                return at;
        }
        return -1;
    }

private:
    qsizetype findLiteral(const QList<uint> &p, qsizetype from, qsizetype end)
    {
        const qsizetype m = p.size();
        QList<qsizetype> border(m, 0);
        for (qsizetype i = 1, k = 0; i < m; ++i) {
            while (k > 0 && p[i] != p[k])
                k = border[k - 1];
            if (p[i] == p[k])
                ++k;
            border[i] = k;
        }
        for (qsizetype i = from, k = 0; i < end; ++i) {
            if (tick(1))
                return -1;
            while (k > 0 && m_s[i] != p[k])
                k = border[k - 1];
            if (m_s[i] == p[k])
                ++k;
            if (k == m)
                return i - m + 1;
        }
        return -1;
    }

    // Counts work; every so often asks whether to give up.
    bool tick(qsizetype work)
    {
        m_work += work;
        if (m_work >= (1 << 16)) {
            m_work = 0;
            m_stopped = m_stopped || (m_stop && m_stop());
        }
        return m_stopped;
    }

    const QList<uint> &m_s;
    const std::function<bool()> &m_stop;
    qsizetype m_work = 0;
    bool m_stopped = false;
};

std::optional<bool> likeMatch(const QList<uint> &s, const QList<uint> &p, const std::function<bool()> &stop)
{
    QList<LikePiece> pieces(1);
    for (qsizetype i = 0; i < p.size(); ++i) {
        if (p[i] == '%') {
            if (!pieces.last().chars.isEmpty() || pieces.size() == 1)
                pieces.append(LikePiece{});
            continue;
        }
        LikePiece &piece = pieces.last();
        const bool any = p[i] == '_';
        uint c = p[i];
        if (c == '\\' && i + 1 < p.size())
            c = p[++i];
        piece.chars << c;
        piece.any << any;
        piece.hasAny = piece.hasAny || any;
    }
    // One piece: no `%` at all.
    if (pieces.size() == 1)
        return pieces[0].chars.size() == s.size() && LikeSearch(s, stop).matchesAt(pieces[0], 0);
    // A `%` at the end leaves an empty last piece, one at the start an empty first.
    LikeSearch search(s, stop);
    const LikePiece &first = pieces.first();
    const LikePiece &last = pieces.last();
    if (first.chars.size() + last.chars.size() > s.size())
        return false;
    if (!search.matchesAt(first, 0) || !search.matchesAt(last, s.size() - last.chars.size()))
        return false;
    qsizetype at = first.chars.size();
    const qsizetype end = s.size() - last.chars.size();
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
        const qsizetype found = search.find(pieces[i], at, end);
        if (search.stopped())
            return std::nullopt;
        if (found < 0)
            return false;
        at = found + pieces[i].chars.size();
    }
    return true;
}

// A statement past its connection's limit stops here too: one call can work
// on a megabyte of text, and SQLite's progress handler waits for it.
Database::Limit *limitOf(sqlite3_context *ctx)
{
    return static_cast<Database::Limit *>(sqlite3_user_data(ctx));
}

void interrupted(sqlite3_context *ctx)
{
    sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
}

void sqlLike(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    Database::Limit *limit = limitOf(ctx);
    if (limit->passed())
        return interrupted(ctx);
    QString text = argText(argv[0]);
    QString pattern = argText(argv[1]);
    if (sqlite3_value_int(argv[2])) {
        text = text.toCaseFolded();
        pattern = pattern.toCaseFolded();
    }
    const std::function<bool()> stop = [limit] { return limit->passed(); };
    const auto hit = likeMatch(text.toUcs4(), pattern.toUcs4(), stop);
    if (!hit)
        return interrupted(ctx);
    sqlite3_result_int(ctx, *hit ? 1 : 0);
}

// The most backtracking steps one match may take: PCRE's own default lets a
// pattern like ^(a|a)*$ spend a tenth of a second on 25 characters, once per row.
constexpr int regexMatchLimit = 1'000'000;

struct CompiledRegex
{
    QString pattern;
    bool caseInsensitive = false;
    QRegularExpression re;
};

CompiledRegex *compileRegex(const QString &pattern, bool caseInsensitive)
{
    auto *compiled = new CompiledRegex{pattern, caseInsensitive, {}};
    // PostgreSQL's expressions know no (*VERB) start options; one here could
    // lift the match limit set before it. Such a pattern stays invalid.
    compiled->re.setPattern(pattern.startsWith(QLatin1String("(*"))
                                ? QStringLiteral("(")
                                : QStringLiteral("(*LIMIT_MATCH=%1)").arg(regexMatchLimit) + pattern);
    if (caseInsensitive)
        compiled->re.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    return compiled;
}

void sqlRegex(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (limitOf(ctx)->passed())
        return interrupted(ctx);
    // Compiled once per statement: the pattern is a bound value, and SQLite
    // keeps what is attached to it for the statement's next rows.
    const QString pattern = argText(argv[1]);
    const bool caseInsensitive = sqlite3_value_int(argv[2]);
    auto *kept = static_cast<CompiledRegex *>(sqlite3_get_auxdata(ctx, 1));
    CompiledRegex *compiled = kept && kept->pattern == pattern && kept->caseInsensitive == caseInsensitive
                                  ? kept
                                  : compileRegex(pattern, caseInsensitive);
    if (!compiled->re.isValid()) {
        sqlite3_result_error(ctx, "invalid regular expression", -1);
    } else {
        const QRegularExpressionMatch match = compiled->re.match(argText(argv[0]));
        // An invalid match ran into the match limit.
        if (!match.isValid())
            sqlite3_result_error(ctx, "invalid regular expression: regular expression is too complex", -1);
        else
            sqlite3_result_int(ctx, match.hasMatch() ? 1 : 0);
    }
    if (compiled != kept)
        sqlite3_set_auxdata(ctx, 1, compiled, [](void *p) { delete static_cast<CompiledRegex *>(p); });
}

// How long a statement waits for a lock another connection holds.
constexpr int busyTimeoutMs = 5000;

sqlite3 *sqliteHandle(QSqlDatabase &db)
{
    if (!db.isOpen())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

bool registerFunctions(QSqlDatabase &db, Clock *clock, Database::Limit *limit)
{
    sqlite3 *h = sqliteHandle(db);
    if (!h)
        return false;
    // Every thousand steps of a statement's program.
    sqlite3_progress_handler(
        h, 1000, [](void *limit) { return static_cast<Database::Limit *>(limit)->passed() ? 1 : 0; }, limit);
    const int flags = SQLITE_UTF8;
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function(h, "gen_random_uuid", 0, flags, nullptr, sqlUuid, nullptr, nullptr) == SQLITE_OK
        && sqlite3_create_function(h, "now", 0, flags, clock, sqlNow, nullptr, nullptr) == SQLITE_OK
        && sqlite3_create_function(h, "vm_like", 3, pure, limit, sqlLike, nullptr, nullptr) == SQLITE_OK
        && sqlite3_create_function(h, "vm_regex", 3, pure, limit, sqlRegex, nullptr, nullptr) == SQLITE_OK;
}

struct Migration
{
    int version;
    QStringList statements;
};

QList<Migration> migrations()
{
    initResources();
    QFile file(":/localbackend/schema.sql");
    file.open(QIODevice::ReadOnly);
    static const QRegularExpression header(QStringLiteral("^-- version (\\d+)\\s*$"));
    QList<Migration> result;
    QString statement;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
        const auto m = header.match(line);
        if (m.hasMatch()) {
            result << Migration{m.captured(1).toInt(), {}};
            continue;
        }
        const QString trimmed = line.trimmed();
        if (result.isEmpty() || trimmed.isEmpty() || trimmed.startsWith("--"))
            continue;
        statement += line + '\n';
        if (trimmed.endsWith(';')) {
            result.last().statements << statement;
            statement.clear();
        }
    }
    return result;
}

// From this version on, the columns of the kinds kept as text (uuid,
// timestamptz, date) are declared "<kind> text": SQLite gives a column
// declared "uuid" numeric affinity, so every comparison of it with a bound
// text (a page's cursor, a filter) first tries to read both sides as numbers.
constexpr int kKeysAsTextVersion = 8;

// Declares an older folder's uuid, timestamptz and date columns "<kind> text"
// in place. Affinity is not part of a stored row or index entry, and these
// columns hold only text (the REST layer accepts nothing else for them), so
// the rows and indexes stay as they are and compare the same; a table with
// any other value in one of them keeps its declarations.
bool declareKeysAsText(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    QList<std::pair<QString, QString>> changed; // table, new CREATE statement
    q.exec(QStringLiteral("SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    QList<std::pair<QString, QString>> tables;
    while (q.next())
        tables.append({q.value(0).toString(), q.value(1).toString()});
    for (const auto &[table, created] : tables) {
        QSqlQuery columns(db);
        columns.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
        QString sql = created;
        bool keep = false;
        while (columns.next() && !keep) {
            const QString column = columns.value(1).toString();
            const QString declared = columns.value(2).toString().toLower();
            if (declared != QLatin1String("uuid") && declared != QLatin1String("timestamptz")
                && declared != QLatin1String("date"))
                continue;
            QSqlQuery other(db);
            other.exec(QStringLiteral("SELECT 1 FROM \"%1\" WHERE typeof(\"%2\") NOT IN ('text', 'null') LIMIT 1")
                           .arg(table, column));
            if (other.next()) {
                qWarning().noquote() << "[localbackend] keeps the declarations of" << table
                                     << "for a value that is not text in" << column;
                keep = true;
                break;
            }
            // The column's definition: after "(" or "," (and a line break), its
            // name, quoted or not, then its type.
            const QRegularExpression definition(
                QStringLiteral("((?:^|[(,])\\s*\"?%1\"?\\s+)%2\\b(?!\\s+text\\b)")
                    .arg(QRegularExpression::escape(column), declared),
                QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
            const QString before = sql;
            sql.replace(definition, QStringLiteral("\\1") + declared + QStringLiteral(" text"));
            if (sql == before) {
                qWarning().noquote() << "[localbackend] keeps the declarations of" << table << "for" << column
                                     << "whose definition it does not recognise";
                keep = true;
            }
        }
        if (!keep && sql != created)
            changed.append({table, sql});
    }
    if (changed.isEmpty())
        return true;
    q.exec(QStringLiteral("PRAGMA schema_version"));
    const int schemaVersion = q.next() ? q.value(0).toInt() : 0;
    bool ok = q.exec(QStringLiteral("PRAGMA writable_schema = ON"));
    for (const auto &[table, sql] : changed) {
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE sqlite_schema SET sql = ? WHERE type = 'table' AND name = ?"));
        update.addBindValue(sql);
        update.addBindValue(table);
        if (ok && !update.exec()) {
            *error = QStringLiteral("schema version %1: %2").arg(kKeysAsTextVersion).arg(update.lastError().text());
            ok = false;
        }
    }
    // A new schema version makes every connection read the declarations again.
    if (ok)
        ok = q.exec(QStringLiteral("PRAGMA schema_version = %1").arg(schemaVersion + 1));
    q.exec(QStringLiteral("PRAGMA writable_schema = OFF"));
    if (!ok && error->isEmpty())
        *error = QStringLiteral("schema version %1: %2").arg(kKeysAsTextVersion).arg(q.lastError().text());
    return ok;
}

} // namespace

int Database::latestVersion()
{
    const QList<Migration> all = migrations();
    return all.isEmpty() ? 0 : all.last().version;
}

Database::~Database()
{
    close();
}

Database::StatementLimit::StatementLimit(Database &db, SteadyTime until)
    : m_db(db), m_was(db.m_limit.until), m_wasReached(db.m_limit.reached)
{
    db.m_limit.until = std::min(until, m_was);
}

Database::StatementLimit::~StatementLimit()
{
    m_db.m_limit.until = m_was;
    m_db.m_limit.reached = m_wasReached;
}

bool Database::StatementLimit::reached() const
{
    return m_db.m_limit.reached;
}

bool Database::open(const QString &path, Clock *clock, QString *error)
{
    close();
    m_path = path;
    static QAtomicInteger<int> serial;
    m_connectionName = QStringLiteral("vormeld-localbackend-%1").arg(serial.fetchAndAddRelaxed(1));
    m_clock = clock;
    // Owner-only from the first byte: SQLite gives its -wal and -shm files
    // the mode of the database file.
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
    for (const QString &file : {path, path + "-wal", path + "-shm"}) {
        if (QFile::exists(file))
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    m_db = QSqlDatabase::addDatabase("QSQLITE", m_connectionName);
    if (const char *vfs = walBufferVfs()) {
        m_db.setDatabaseName("file:" + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) + "?vfs=" + vfs);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_URI").arg(busyTimeoutMs));
    } else {
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    }
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        close();
        return false;
    }
    if (!registerFunctions(m_db, clock, &m_limit)) {
        *error = "could not register the SQL functions";
        close();
        return false;
    }
    // A commit is in the file once the statement that made it returns, which
    // is before this thread's event loop turns again; a failed one ends at its
    // rollback.
    sqlite3 *h = sqliteHandle(m_db);
    sqlite3_commit_hook(
        h,
        [](void *self) {
            auto *db = static_cast<Database *>(self);
            commitBegins(db);
            QMetaObject::invokeMethod(&db->m_commitContext, [db] { commitEnds(db); }, Qt::QueuedConnection);
            return 0;
        },
        this);
    sqlite3_rollback_hook(h, [](void *self) { commitEnds(static_cast<Database *>(self)); }, this);
    QSqlQuery q(m_db);
    // Each commit syncs the write-ahead log once before it is acknowledged.
    // A page cache of 32 MiB holds a long list's table and index pages: with
    // SQLite's 2 MiB a 10,000-row read went back to the file for most pages.
    // Beyond it, the file is read through a memory map rather than copied
    // page by page into the cache: a page of a 300,000-row list visits pages
    // all over the file, and those reads were a third of its cost, which
    // made it three times the same page of a short list.
    // Temporary data stays in memory: each write's statement journal (the
    // pages it changed, kept until it cannot fail) went to a file in
    // /var/tmp, a few writes per row, and copies of business rows with it.
    for (const char *pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL",
                               "PRAGMA foreign_keys = ON", "PRAGMA cache_size = -32768",
                               "PRAGMA mmap_size = 1073741824", "PRAGMA temp_store = MEMORY"}) {
        if (!q.exec(pragma)) {
            *error = q.lastError().text();
            close();
            return false;
        }
        // A file system without shared memory keeps the rollback journal,
        // which syncs the database file as well on every commit.
        if (qstrncmp(pragma, "PRAGMA journal_mode", 19) == 0 && (!q.next() || q.value(0).toString() != "wal"))
            qWarning().noquote() << "[localbackend] the database could not use a write-ahead log:" << path;
    }
    if (!migrate(error) || !m_catalog.load(m_db, error)) {
        close();
        return false;
    }
    return true;
}

bool Database::migrate(QString *error)
{
    QSqlQuery q(m_db);
    q.exec("PRAGMA user_version");
    const int current = q.next() ? q.value(0).toInt() : 0;
    for (const Migration &m : migrations()) {
        if (m.version <= current)
            continue;
        Transaction tx(m_db);
        for (const QString &statement : m.statements) {
            if (!q.exec(statement)) {
                *error = QStringLiteral("schema version %1: %2").arg(m.version).arg(q.lastError().text());
                return false;
            }
        }
        if (m.version == kKeysAsTextVersion && !declareKeysAsText(m_db, error))
            return false;
        q.exec(QStringLiteral("PRAGMA user_version = %1").arg(m.version));
        if (!tx.commit()) {
            *error = m_db.lastError().text();
            return false;
        }
    }
    return true;
}

Database::SecureDelete::SecureDelete(Database &db) : m_db(db)
{
    // The library's own default differs between builds; it is kept after.
    QSqlQuery q(m_db.db());
    if (q.exec("PRAGMA secure_delete") && q.next())
        m_was = q.value(0).toInt();
    q.exec("PRAGMA secure_delete = 1");
}

Database::SecureDelete::~SecureDelete()
{
    QSqlQuery(m_db.db()).exec(QStringLiteral("PRAGMA secure_delete = %1").arg(m_was));
}

bool Database::truncateLog()
{
    // Without waiting: a read or a long write on another connection may need
    // the log for seconds yet, and this runs on the event loop.
    if (otherWriterRunning())
        return false;
    m_shared.settle();
    sqlite3 *h = sqliteHandle(m_db);
    if (!h)
        return false;
    sqlite3_busy_timeout(h, 0);
    const int rc = sqlite3_wal_checkpoint_v2(h, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(h, busyTimeoutMs);
    return rc == SQLITE_OK;
}

void Database::beginOtherWriter()
{
    const std::lock_guard lock(m_writerMutex);
    m_otherWriter = true;
}

void Database::endOtherWriter()
{
    {
        const std::lock_guard lock(m_writerMutex);
        m_otherWriter = false;
    }
    m_writerDone.notify_all();
}

namespace {

struct Commits
{
    std::mutex mutex;
    quint64 generation = 0;
    int underWay = 0;
};

Commits &commits()
{
    static Commits c;
    return c;
}

} // namespace

std::optional<quint64> Database::commitGeneration()
{
    Commits &c = commits();
    const std::lock_guard lock(c.mutex);
    if (c.underWay > 0)
        return std::nullopt;
    return c.generation;
}

void Database::commitBegins(Database *db)
{
    if (db->m_committing)
        return;
    db->m_committing = true;
    Commits &c = commits();
    const std::lock_guard lock(c.mutex);
    ++c.underWay;
    ++c.generation;
}

void Database::commitEnds(Database *db)
{
    if (!db->m_committing)
        return;
    db->m_committing = false;
    Commits &c = commits();
    const std::lock_guard lock(c.mutex);
    --c.underWay;
    ++c.generation;
}

bool Database::otherWriterRunning() const
{
    const std::lock_guard lock(m_writerMutex);
    return m_otherWriter;
}


void Database::waitForOtherWriter()
{
    std::unique_lock lock(m_writerMutex);
    m_writerDone.wait(lock, [this] { return !m_otherWriter; });
}

void Database::close()
{
    if (m_connectionName.isEmpty())
        return;
    m_shared.close();
    commitEnds(this);
    m_catalog = Catalog();
    if (m_db.isOpen())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

Transaction::Transaction(QSqlDatabase &db) : m_db(db)
{
    m_open = m_db.transaction();
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.rollback();
}

bool Transaction::commit()
{
    if (!m_open)
        return false;
    m_open = false;
    return m_db.commit();
}

} // namespace vormeld::localbackend
