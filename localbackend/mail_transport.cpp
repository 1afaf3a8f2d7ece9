#include "localbackend/mail_transport.h"

#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <functional>
#include <mutex>

namespace vormeld::localbackend {

namespace {

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collect(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
    return size * count;
}

struct Upload
{
    QByteArray data;
    qsizetype offset = 0;
};

size_t feed(char *buffer, size_t size, size_t count, void *source)
{
    auto *upload = static_cast<Upload *>(source);
    const qsizetype n = std::min<qsizetype>(qsizetype(size * count), upload->data.size() - upload->offset);
    std::copy_n(upload->data.constData() + upload->offset, n, buffer);
    upload->offset += n;
    return size_t(n);
}

void setUpload(CURL *c, Upload &upload)
{
    upload.offset = 0;
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, feed);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));
}

// Gives up at once when the backend shuts down.
int progress(void *cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *flag = static_cast<const std::atomic<bool> *>(cancelled);
    return flag && flag->load() ? 1 : 0;
}

QString uidSet(const QList<quint32> &uids)
{
    QStringList parts;
    for (quint32 uid : uids)
        parts << QString::number(uid);
    return parts.join(',');
}

// One libcurl handle with the settings every exchange shares: TLS required
// and verified, the time limits, the login, and the protocols allowed.
class Transfer
{
public:
    Transfer(const char *implicitScheme, const char *plainScheme, MailServer server, MailLogin login,
             const MailTransportOptions &options, const std::atomic<bool> *cancelled)
        : m_implicit(implicitScheme), m_plain(plainScheme), m_server(std::move(server)), m_login(std::move(login)),
          m_options(options), m_cancelled(cancelled)
    {
        initialiseCurl();
        m_curl = curl_easy_init();
    }
    ~Transfer()
    {
        if (m_curl)
            curl_easy_cleanup(m_curl);
    }

    CURL *curl() const { return m_curl; }

    QByteArray url(const QByteArray &encodedPath) const
    {
        QUrl u;
        u.setScheme(QString::fromLatin1(m_server.implicitTls ? m_implicit : m_plain));
        u.setHost(m_server.host);
        u.setPort(m_server.port);
        return u.toEncoded() + '/' + encodedPath;
    }

    // Runs one exchange on `path` after `configure` set what it needs.
    std::optional<QByteArray> perform(const QByteArray &path, const std::function<void(CURL *)> &configure,
                                      MailFailure *failure)
    {
        if (!m_curl) {
            failure->message = QStringLiteral("The mail transport could not start");
            return std::nullopt;
        }
        // Members, not locals: libcurl may still write to them while it
        // closes the connection later.
        m_out.clear();
        std::fill(std::begin(m_error), std::end(m_error), '\0');
        curl_easy_reset(m_curl);
        setCommon(m_error, &m_out);
        const QByteArray address = url(path);
        curl_easy_setopt(m_curl, CURLOPT_URL, address.constData());
        if (configure)
            configure(m_curl);
        const CURLcode code = curl_easy_perform(m_curl);
        if (code == CURLE_OK)
            return m_out;
        describe(code, m_error, failure);
        return std::nullopt;
    }

private:
    void setCommon(char *error, QByteArray *out)
    {
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, out);
        const QByteArray protocols = QByteArray(m_implicit) + ',' + m_plain;
        curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, protocols.constData());
        curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_options.caFile.isEmpty())
            curl_easy_setopt(m_curl, CURLOPT_CAINFO, m_options.caFile.toLocal8Bit().constData());
        const long stallSeconds = std::max<long>(1, long(m_options.stallTimeout.count() / 1000));
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectTimeout.count()));
        curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, stallSeconds);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, long(m_options.functionLimit.count()));
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(m_cancelled));
        m_user = m_login.user.toUtf8();
        m_password = m_login.password.toUtf8();
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_password.constData());
    }

    void describe(CURLcode code, const char *error, MailFailure *failure) const
    {
        QString text = QString::fromUtf8(error).trimmed();
        if (text.isEmpty())
            text = QString::fromUtf8(curl_easy_strerror(code));
        long response = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &response);
        if (response >= 400 && !text.contains(QString::number(response)))
            text += QStringLiteral(" (the server answered %1)").arg(response);
        failure->message = text;
        failure->loginRefused = code == CURLE_LOGIN_DENIED;
    }

    const char *m_implicit;
    const char *m_plain;
    MailServer m_server;
    MailLogin m_login;
    MailTransportOptions m_options;
    const std::atomic<bool> *m_cancelled;
    CURL *m_curl = nullptr;
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_out;
    char m_error[CURL_ERROR_SIZE] = {};
};

} // namespace

bool implicitTlsFor(int port, bool secure)
{
    if (port == 993 || port == 465)
        return true;
    if (port == 143 || port == 587 || port == 25 || port == 1143 || port == 1025)
        return false;
    return secure;
}

struct ImapClient::Private
{
    Transfer transfer;

    std::optional<QByteArray> command(const QString &folder, const QString &text, MailFailure *failure)
    {
        const QByteArray request = text.toUtf8();
        return transfer.perform(QUrl::toPercentEncoding(folder), [&request](CURL *c) {
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.constData());
        }, failure);
    }
};

ImapClient::ImapClient(MailServer server, MailLogin login, const MailTransportOptions &options,
                       const std::atomic<bool> *cancelled)
    : d(new Private{Transfer("imaps", "imap", std::move(server), std::move(login), options, cancelled)})
{
}

ImapClient::~ImapClient() = default;

bool ImapClient::check(MailFailure *failure)
{
    return d->command({}, QStringLiteral("NOOP"), failure).has_value();
}

std::optional<QString> ImapClient::sentFolder(MailFailure *failure)
{
    const auto out = d->command({}, QStringLiteral("LIST \"\" \"*\""), failure);
    if (!out)
        return std::nullopt;
    static const QRegularExpression line(QStringLiteral(R"re(^\* LIST \(([^)]*)\) (?:"[^"]*"|NIL) (?:"((?:[^"\\]|\\.)*)"|(\S+))\s*$)re"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString named;
    for (const QByteArray &raw : out->split('\n')) {
        const auto m = line.match(QString::fromUtf8(raw.trimmed()));
        if (!m.hasMatch())
            continue;
        QString name = m.captured(2).isNull() ? m.captured(3) : m.captured(2);
        name.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        if (m.captured(1).contains(QStringLiteral("\\Sent"), Qt::CaseInsensitive))
            return name;
        if (name.compare(QStringLiteral("Sent"), Qt::CaseInsensitive) == 0)
            named = name;
    }
    return named.isEmpty() ? QStringLiteral("Sent") : named;
}

std::optional<QList<quint32>> ImapClient::uids(const QString &folder, MailFailure *failure)
{
    const auto out = d->command(folder, QStringLiteral("UID SEARCH ALL"), failure);
    if (!out)
        return std::nullopt;
    QList<quint32> result;
    for (const QByteArray &raw : out->split('\n')) {
        const QList<QByteArray> words = raw.trimmed().split(' ');
        if (words.size() < 2 || words[0] != "*" || words[1].toUpper() != "SEARCH")
            continue;
        for (qsizetype i = 2; i < words.size(); ++i) {
            bool ok = false;
            const quint32 uid = words[i].toUInt(&ok);
            if (ok)
                result << uid;
        }
    }
    return result;
}

std::optional<QHash<quint32, bool>> ImapClient::seen(const QString &folder, const QList<quint32> &uids,
                                                      MailFailure *failure)
{
    QHash<quint32, bool> result;
    if (uids.isEmpty())
        return result;
    const auto out = d->command(folder, QStringLiteral("UID FETCH %1 (UID FLAGS)").arg(uidSet(uids)), failure);
    if (!out)
        return std::nullopt;
    static const QRegularExpression uid(QStringLiteral(R"(\bUID (\d+))"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression flags(QStringLiteral(R"(\bFLAGS \(([^)]*)\))"), QRegularExpression::CaseInsensitiveOption);
    for (const QByteArray &raw : out->split('\n')) {
        const QString text = QString::fromUtf8(raw);
        const auto u = uid.match(text);
        const auto f = flags.match(text);
        if (u.hasMatch() && f.hasMatch())
            result.insert(u.captured(1).toUInt(), f.captured(1).contains(QStringLiteral("\\Seen"), Qt::CaseInsensitive));
    }
    return result;
}

std::optional<QByteArray> ImapClient::fetch(const QString &folder, quint32 uid, qint64 limit, MailFailure *failure)
{
    QByteArray path = QUrl::toPercentEncoding(folder) + ";UID=" + QByteArray::number(uid);
    if (limit > 0)
        path += ";PARTIAL=0." + QByteArray::number(limit);
    return d->transfer.perform(path, {}, failure);
}

bool ImapClient::setSeen(const QString &folder, const QList<quint32> &uids, bool seen, MailFailure *failure)
{
    if (uids.isEmpty())
        return true;
    const QString command = QStringLiteral("UID STORE %1 %2FLAGS.SILENT (\\Seen)").arg(uidSet(uids), seen ? "+" : "-");
    return d->command(folder, command, failure).has_value();
}

bool ImapClient::append(const QString &folder, const QByteArray &message, MailFailure *failure)
{
    Upload upload{message, 0};
    const auto out = d->transfer.perform(QUrl::toPercentEncoding(folder), [&upload](CURL *c) { setUpload(c, upload); },
                                         failure);
    return out.has_value();
}

struct SmtpClient::Private
{
    Transfer transfer;
};

SmtpClient::SmtpClient(MailServer server, MailLogin login, const MailTransportOptions &options,
                       const std::atomic<bool> *cancelled)
    : d(new Private{Transfer("smtps", "smtp", std::move(server), std::move(login), options, cancelled)})
{
}

SmtpClient::~SmtpClient() = default;

bool SmtpClient::check(MailFailure *failure)
{
    return d->transfer.perform({}, [](CURL *c) { curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L); }, failure).has_value();
}

bool SmtpClient::send(const QString &from, const QStringList &recipients, const QByteArray &message,
                      MailFailure *failure)
{
    Upload upload{message, 0};
    const QByteArray sender = '<' + from.toUtf8() + '>';
    curl_slist *rcpt = nullptr;
    for (const QString &to : recipients)
        rcpt = curl_slist_append(rcpt, ('<' + to.toUtf8() + '>').constData());
    const auto out = d->transfer.perform({}, [&](CURL *c) {
        curl_easy_setopt(c, CURLOPT_MAIL_FROM, sender.constData());
        curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
        setUpload(c, upload);
    }, failure);
    curl_slist_free_all(rcpt);
    return out.has_value();
}

} // namespace vormeld::localbackend
