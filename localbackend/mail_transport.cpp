/*
 * Reads, flags, stores and sends mail over IMAP and SMTP, with libcurl doing the connecting, TLS
 * and login. Each client holds a Transfer, whose perform() runs one exchange and turns a failing
 * result into a MailFailure. ImapClient::read() goes another way: its ReadSession takes over a
 * second, logged-in connection and speaks IMAP itself, and fetchedMail() takes the responses
 * apart. The TLS mode that worked for reading is handed to the other connection. Calls on one
 * client share a handle and its buffers, so they must run one at a time; the atomic cancel flag
 * may change meanwhile.
 */
#include "localbackend/mail_transport.h"

#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>

namespace vormeld::localbackend {

namespace {

// Several threads may build their first Transfer at the same moment: one runs curl_global_init and
// the others wait until it is done.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl hands over what it receives in pieces, and each is appended to the QByteArray behind
// `target`. Returning anything but size * count would make libcurl abort the transfer.
size_t collect(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// A message being sent and how far libcurl has read it. setUpload passes libcurl a pointer to it,
// so it must live until the exchange is over.
struct Upload
{
    QByteArray data;
    qsizetype offset = 0;
};

// Copies the next piece, as much as fits. With 100 bytes of data and room for 64 it returns 64,
// then 36, then 0, which tells libcurl that the data has ended.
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
    // perform() may run its configure step twice, and the second try has to send the message from
    // its first byte again.
    upload.offset = 0;
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, feed);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));
}

// Gives up at once when the call is cancelled (its time limit passed, or the
// backend shuts down).
int progress(void *cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *flag = static_cast<const std::atomic<bool> *>(cancelled);
    return flag && flag->load() ? 1 : 0;
}

// 7, 9 and 12 become "7,9,12". An empty list would give an empty string, which is no IMAP set, so
// read(), seen() and setSeen() return early without uids.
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
        // The global set-up has to come before the handle. If no handle can be made, m_curl stays
        // null and perform() reports it.
        initialiseCurl();
        m_curl = curl_easy_init();
    }
    ~Transfer()
    {
        if (m_curl)
            curl_easy_cleanup(m_curl);
    }

    CURL *curl() const { return m_curl; }
    const MailTransportOptions &options() const { return m_options; }
    bool cancelled() const { return m_cancelled && m_cancelled->load(); }
    // Counts from the next exchange on, since url() reads m_server afresh for each one.
    void setServer(const MailServer &server) { m_server = server; }

    QByteArray url(const QByteArray &encodedPath) const
    {
        QUrl u;
        u.setScheme(QString::fromLatin1(m_server.implicitTls ? m_implicit : m_plain));
        u.setHost(m_server.host);
        u.setPort(m_server.port);
        return u.toEncoded() + '/' + encodedPath;
    }

    const MailServer &server() const { return m_server; }

    // Runs one exchange on `path` after `configure` set what it needs. A
    // port taken for implicit TLS that greets in plain text is tried again
    // with STARTTLS on the same port (TLS still required and verified), and
    // the client keeps to what worked.
    std::optional<QByteArray> perform(const QByteArray &path, const std::function<void(CURL *)> &configure,
                                      MailFailure *failure)
    {
        if (!m_curl) {
            failure->message = QStringLiteral("The mail transport could not start");
            return std::nullopt;
        }
        CURLcode code = once(path, configure);
        // Once an exchange has worked, the port's TLS mode is settled, so a later TLS failure is
        // reported as it is and never leads to a switch.
        if (code == CURLE_SSL_CONNECT_ERROR && m_server.implicitTls && !m_connected && greetedInPlainText()) {
            m_server.implicitTls = false;
            const CURLcode plain = once(path, configure);
            // A refused login also proves that STARTTLS works on this port, and the refusal is
            // then the failure to show. After any other result `code` stays
            // CURLE_SSL_CONNECT_ERROR; mailFailureText ignores the detail for that code, so the
            // second try's words in m_error do not appear.
            if (plain == CURLE_OK || plain == CURLE_LOGIN_DENIED)
                code = plain;
            else
                m_server.implicitTls = true; // report the first failure
        }
        if (code == CURLE_OK) {
            m_connected = true;
            return m_out;
        }
        describe(code, m_error, failure);
        return std::nullopt;
    }

private:
    // OpenSSL's words for a first record that is no TLS at all (a server's
    // plain-text greeting).
    bool greetedInPlainText() const
    {
        // Must be asked before the second try, because once() wipes m_error.
        const QByteArray error(m_error);
        return error.contains("wrong version number") || error.contains("packet length too long");
    }

    // One try. The reset drops the options of the exchange before but keeps the handle's open
    // connection, which can then be used again. The common settings go in next and `configure`
    // runs last, so it can add to them or override them.
    CURLcode once(const QByteArray &path, const std::function<void(CURL *)> &configure)
    {
        // Members, not locals: libcurl may still write to them while it
        // closes the connection later.
        m_out.clear();
        std::fill(std::begin(m_error), std::end(m_error), '\0');
        curl_easy_reset(m_curl);
        setCommon(m_error, &m_out);
        const QByteArray address = url(path);
        // libcurl copies string options, so `address` may go away after the call. It does not copy
        // what it gets as a plain pointer, such as an Upload or a recipient list.
        curl_easy_setopt(m_curl, CURLOPT_URL, address.constData());
        if (configure)
            configure(m_curl);
        return curl_easy_perform(m_curl);
    }

    void setCommon(char *error, QByteArray *out)
    {
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, out);
        // Gives "imaps,imap" or "smtps,smtp"; libcurl refuses a URL with any other scheme.
        const QByteArray protocols = QByteArray(m_implicit) + ',' + m_plain;
        curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, protocols.constData());
        // On the plain scheme this demands STARTTLS: where the server does not offer it, the
        // exchange ends with CURLE_USE_SSL_FAILED instead of going on to the login unencrypted.
        curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_options.caFile.isEmpty())
            curl_easy_setopt(m_curl, CURLOPT_CAINFO, m_options.caFile.toLocal8Bit().constData());
        // The options that use this take whole seconds: 30000 ms gives 30. 500 ms would give 0,
        // which turns the low-speed check off, hence the minimum of 1.
        const long stallSeconds = std::max<long>(1, long(m_options.stallTimeout.count() / 1000));
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectTimeout.count()));
        curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, stallSeconds);
        // With the next option: less than 1 byte per second over stallSeconds ends the transfer as
        // timed out.
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, long(m_options.transferLimit.count()));
        // libcurl calls the progress function only while NOPROGRESS is 0; without this line a
        // running exchange would not notice a cancel.
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, progress);
        // The option wants a non-const pointer, but progress() just reads the flag. The pointer
        // may be null, and the call then cannot be cancelled.
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(m_cancelled));
        m_user = m_login.user.toUtf8();
        m_password = m_login.password.toUtf8();
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_password.constData());
    }

    // Prefers the error buffer's words and falls back on libcurl's general text for the code. A
    // reply code of 400 or more is added unless the text has it already, so a text that names 550
    // does not get it twice.
    void describe(CURLcode code, const char *error, MailFailure *failure) const
    {
        QString text = QString::fromUtf8(error).trimmed();
        if (text.isEmpty())
            text = QString::fromUtf8(curl_easy_strerror(code));
        long response = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &response);
        if (response >= 400 && !text.contains(QString::number(response)))
            text += QStringLiteral(" (the server answered %1)").arg(response);
        // The server's own words on a refused login are what the user acts on.
        failure->loginRefused = code == CURLE_LOGIN_DENIED;
        failure->message = failure->loginRefused ? text : mailFailureText(code, m_server, text);
    }

    const char *m_implicit;
    const char *m_plain;
    MailServer m_server;
    MailLogin m_login;
    MailTransportOptions m_options;
    const std::atomic<bool> *m_cancelled;
    CURL *m_curl = nullptr;
    bool m_connected = false; // once one exchange worked, its TLS mode is known
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_out;
    char m_error[CURL_ERROR_SIZE] = {};
};

} // namespace

// `detail` is used just for codes without a case of their own. ReadSession calls this too, with
// the codes for a cancel and a timeout, so both kinds of connection report these in the same
// words.
QString mailFailureText(int curlCode, const MailServer &server, const QString &detail)
{
    switch (CURLcode(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Could not reach %1 on port %2. Check the server name and port.")
            .arg(server.host)
            .arg(server.port);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The mail server did not answer in time.");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("The server's certificate could not be verified.");
    // Here the TLS handshake itself failed; CURLE_USE_SSL_FAILED below means that a connection
    // begun in plain text could not be raised to TLS.
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("No secure connection could be made with %1 on port %2. Check the port and its security "
                              "setting.")
            .arg(server.host)
            .arg(server.port);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("%1 on port %2 offers no secure connection. Check the port and its security setting.")
            .arg(server.host)
            .arg(server.port);
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("The request was stopped.");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return QStringLiteral("The connection to %1 on port %2 broke off. Please try again.").arg(server.host).arg(server.port);
    default:
        return detail;
    }
}

// Decides whether TLS starts with the first byte. False does not mean unencrypted: Transfer then
// demands STARTTLS.
bool implicitTlsFor(int port, bool secure)
{
    if (port == 993 || port == 465)
        return true;
    // These ports begin in plain text whatever `secure` says: 587 with true still gives false. An
    // unlisted port such as 2525 follows `secure`.
    if (port == 143 || port == 587 || port == 25 || port == 1143 || port == 1025)
        return false;
    return secure;
}

namespace {

// One IMAP session of its own on a connection libcurl opened and logged in,
// for the reads libcurl's own requests cannot make without a side effect: its
// message fetches ask for BODY[], which marks a message seen, and its custom
// commands drop a response's literals. Folders are opened with EXAMINE and
// every section is asked for with BODY.PEEK, so reading never changes a flag.
class ReadSession
{
public:
    // Keeps a reference, so the Transfer must outlive the session.
    explicit ReadSession(Transfer &transfer) : m_transfer(transfer) {}

    bool open(MailFailure *failure)
    {
        if (m_open)
            return true;
        // With CONNECT_ONLY, perform() returns after connecting and logging in and leaves the
        // connection to curl_easy_send and curl_easy_recv. This is why the session needs a
        // Transfer of its own, apart from the one that runs libcurl's requests.
        if (!m_transfer.perform({}, [](CURL *c) { curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L); }, failure))
            return false;
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(m_transfer.curl(), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
            return lost(failure);
        m_socket = socket;
        m_open = true;
        return true;
    }

    // One untagged response: its text, with every literal replaced by
    // `literalMark`, and the literals in order.
    struct Response
    {
        // "* 3 FETCH (UID 7 BODY[HEADER] {12}", twelve bytes and ")" become "* 3 FETCH (UID 7
        // BODY[HEADER] ", the mark and ")", with the twelve bytes in `literals`. Message text thus
        // never mixes with the syntax that fetchedMail() reads.
        QByteArray text;
        QList<QByteArray> literals;
    };
    static constexpr char literalMark = '\x01';

    // Sends one command and reads until the line with its tag. OK returns the untagged responses
    // gathered so far; any other status is a failure but leaves the session open, unlike a broken
    // connection, which closes it.
    std::optional<QList<Response>> command(const QByteArray &text, MailFailure *failure)
    {
        if (!m_open)
            return lost(failure), std::nullopt;
        const QByteArray tag = "V" + QByteArray::number(++m_tag);
        if (!send(tag + ' ' + text + "\r\n", failure))
            return std::nullopt;
        QList<Response> responses;
        while (true) {
            auto line = readLine(failure);
            if (!line)
                return std::nullopt;
            // The space after the tag matters: without it "V1" would also match a line that starts
            // with "V10".
            if (line->startsWith(tag + ' ')) {
                const QByteArray status = line->mid(tag.size() + 1);
                if (status.left(2).toUpper() == "OK")
                    return responses;
                // Drops the status word: "NO Mailbox missing" is reported as "Mailbox missing".
                failure->message = QStringLiteral("The mail server refused the request: %1")
                                       .arg(QString::fromUtf8(status.mid(status.indexOf(' ') + 1)).trimmed());
                return std::nullopt;
            }
            if (!line->startsWith("* "))
                continue; // a continuation request, not expected here
            Response response;
            // A line that ends in a literal size is not the end of the response. The literal's
            // bytes follow, then the rest of the response as a new line, which may announce
            // another literal.
            while (true) {
                const auto size = literalSize(*line);
                if (!size) {
                    response.text += *line;
                    break;
                }
                response.text += line->left(line->lastIndexOf('{')) + literalMark;
                auto literal = readBytes(*size, failure);
                if (!literal)
                    return std::nullopt;
                response.literals << *literal;
                line = readLine(failure);
                if (!line)
                    return std::nullopt;
            }
            responses << response;
        }
    }

private:
    // The byte count at the end of a line: "BODY[TEXT] {42}" gives 42, and "{42+}" does too. A
    // line without a readable count there gives std::nullopt and so ends its response.
    static std::optional<qint64> literalSize(const QByteArray &line)
    {
        if (!line.endsWith('}'))
            return std::nullopt;
        const qsizetype open = line.lastIndexOf('{');
        if (open < 0)
            return std::nullopt;
        QByteArray digits = line.mid(open + 1, line.size() - open - 2);
        if (digits.endsWith('+'))
            digits.chop(1);
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        return ok && n >= 0 ? std::optional(n) : std::nullopt;
    }

    // Ends the session for good. The socket is shut, so that libcurl's own
    // farewell when the handle goes finds it closed rather than waiting on a
    // server that stopped answering.
    void close()
    {
        m_open = false;
        // shutdown() ends the traffic but leaves the descriptor open, since libcurl owns it and
        // closes it with the handle.
        if (m_socket != CURL_SOCKET_BAD)
            ::shutdown(int(m_socket), SHUT_RDWR);
    }

    // Returns false so that callers can close the session, set the message and fail in one
    // statement.
    bool lost(MailFailure *failure)
    {
        close();
        failure->message = QStringLiteral("The connection to %1 on port %2 broke off. Please try again.")
                               .arg(m_transfer.server().host)
                               .arg(m_transfer.server().port);
        return false;
    }

    // Waits until the socket is ready, giving up when the call is cancelled
    // or the server has sent nothing for the stall limit.
    bool wait(short events, MailFailure *failure)
    {
        using namespace std::chrono;
        // Each wait gets a new deadline, so the limit is on silence and not on the length of a
        // whole read.
        const auto deadline = steady_clock::now() + m_transfer.options().stallTimeout;
        while (true) {
            if (m_transfer.cancelled()) {
                close();
                failure->message = mailFailureText(CURLE_ABORTED_BY_CALLBACK, m_transfer.server(), {});
                return false;
            }
            if (steady_clock::now() >= deadline) {
                close();
                failure->message = mailFailureText(CURLE_OPERATION_TIMEDOUT, m_transfer.server(), {});
                return false;
            }
            pollfd fd{int(m_socket), events, 0};
            // Polling in steps of 200 ms lets the loop look at the cancel flag and the deadline
            // about five times a second.
            const int ready = ::poll(&fd, 1, 200);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return lost(failure);
        }
    }

    // curl_easy_send may take just part of the data, so the loop goes on from `offset` until all
    // of it is out.
    bool send(const QByteArray &data, MailFailure *failure)
    {
        qsizetype offset = 0;
        while (offset < data.size()) {
            size_t sent = 0;
            const CURLcode code = curl_easy_send(m_transfer.curl(), data.constData() + offset,
                                                 size_t(data.size() - offset), &sent);
            if (code == CURLE_AGAIN) {
                if (!wait(POLLOUT, failure))
                    return false;
                continue;
            }
            if (code != CURLE_OK)
                return lost(failure);
            offset += qsizetype(sent);
        }
        return true;
    }

    // Appends what has arrived to the buffer.
    bool receive(MailFailure *failure)
    {
        char chunk[64 * 1024];
        while (true) {
            size_t n = 0;
            // Reading comes before waiting because the TLS layer may already hold decoded bytes,
            // which poll() on the socket would not show.
            const CURLcode code = curl_easy_recv(m_transfer.curl(), chunk, sizeof chunk, &n);
            if (code == CURLE_AGAIN) {
                if (!wait(POLLIN, failure))
                    return false;
                continue;
            }
            // No error but zero bytes means that the server has closed the connection.
            if (code != CURLE_OK || n == 0)
                return lost(failure);
            // Bytes before m_pos are used up. They are dropped when nothing else is left or when
            // they pass 1 MiB, which keeps the buffer small without moving its contents on every
            // read. Either way m_pos changes, so an offset held across receive() must be shifted
            // too.
            if (m_pos > 0 && m_pos == m_buffer.size()) {
                m_buffer.clear();
                m_pos = 0;
            } else if (m_pos > 1024 * 1024) {
                m_buffer.remove(0, m_pos);
                m_pos = 0;
            }
            m_buffer.append(chunk, qsizetype(n));
            return true;
        }
    }

    // Returns the next line without its CRLF and moves m_pos past it. Bytes that follow stay in
    // the buffer for the next readLine() or readBytes().
    std::optional<QByteArray> readLine(MailFailure *failure)
    {
        qsizetype searched = m_pos;
        while (true) {
            const qsizetype end = m_buffer.indexOf("\r\n", searched);
            if (end >= 0) {
                QByteArray line = m_buffer.mid(m_pos, end - m_pos);
                m_pos = end + 2;
                return line;
            }
            // A response line carries no message text; one this long is no
            // IMAP server's.
            if (m_buffer.size() - m_pos > 1024 * 1024)
                return lost(failure), std::nullopt;
            const qsizetype before = m_pos;
            // Steps back one byte because a CRLF may be split between two reads: after "abc\r" the
            // search resumes at 3 and finds the pair once "\n" arrives. Earlier bytes are not
            // searched again.
            searched = std::max(m_pos, m_buffer.size() - 1);
            if (!receive(failure))
                return std::nullopt;
            searched -= before - m_pos; // the buffer may have moved its start
        }
    }

    // Takes exactly n bytes, whatever they contain, so line ends inside a message do not matter.
    // For n = 0 it returns an empty array without reading.
    std::optional<QByteArray> readBytes(qint64 n, MailFailure *failure)
    {
        while (m_buffer.size() - m_pos < n) {
            if (!receive(failure))
                return std::nullopt;
        }
        QByteArray bytes = m_buffer.mid(m_pos, qsizetype(n));
        m_pos += qsizetype(n);
        return bytes;
    }

    Transfer &m_transfer;
    bool m_open = false;
    curl_socket_t m_socket = CURL_SOCKET_BAD;
    quint64 m_tag = 0;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
};

QByteArray quoted(const QString &text)
{
    QByteArray out = text.toUtf8();
    // Backslashes go first; the other way round, the ones added before quotes would be doubled.
    // a"b becomes "a\"b".
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// The items of one FETCH response: "UID 7 FLAGS (\Seen) BODY[HEADER] <literal>".
std::optional<FetchedMail> fetchedMail(const ReadSession::Response &response)
{
    const QByteArray &t = response.text;
    const qsizetype open = t.indexOf('(');
    const QList<QByteArray> head = t.left(open).simplified().split(' ');
    if (open < 0 || head.size() < 3 || head[2].toUpper() != "FETCH")
        return std::nullopt;
    FetchedMail mail;
    qsizetype i = open + 1;
    qsizetype literal = 0;
    const auto skipSpaces = [&] {
        while (i < t.size() && t[i] == ' ')
            ++i;
    };
    while (true) {
        skipSpaces();
        if (i >= t.size() || t[i] == ')')
            break;
        // The item's name, brackets and their spaces included.
        const qsizetype keyStart = i;
        // Inside brackets a space does not end the name, so BODY[HEADER.FIELDS (FROM TO)] stays
        // one key.
        int depth = 0;
        while (i < t.size() && (depth > 0 || (t[i] != ' ' && t[i] != ')'))) {
            if (t[i] == '[')
                ++depth;
            else if (t[i] == ']')
                --depth;
            ++i;
        }
        const QByteArray key = t.mid(keyStart, i - keyStart).toUpper();
        skipSpaces();
        QByteArray value;
        if (i < t.size() && t[i] == ReadSession::literalMark) {
            // Marks and literals come in the same order, so counting the marks met so far finds
            // the right literal.
            value = literal < response.literals.size() ? response.literals[literal] : QByteArray();
            ++literal;
            ++i;
        } else if (i < t.size() && t[i] == '"') {
            for (++i; i < t.size() && t[i] != '"'; ++i) {
                if (t[i] == '\\' && i + 1 < t.size())
                    ++i;
                value += t[i];
            }
            ++i;
        } else if (i < t.size() && t[i] == '(') {
            // Takes a nested list whole, up to its matching bracket; for FLAGS that gives "(\Seen
            // \Answered)".
            const qsizetype start = i;
            int level = 0;
            do {
                if (t[i] == '(')
                    ++level;
                else if (t[i] == ')')
                    --level;
                ++i;
            } while (i < t.size() && level > 0);
            value = t.mid(start, i - start);
        } else {
            const qsizetype start = i;
            while (i < t.size() && t[i] != ' ' && t[i] != ')')
                ++i;
            value = t.mid(start, i - start);
            if (value.toUpper() == "NIL")
                value.clear();
        }
        // Items not named here are read past and ignored. The body keys are compared by their
        // start because a partial fetch is answered with the offset attached, as in BODY[TEXT]<0>.
        if (key == "UID")
            mail.uid = value.toUInt();
        else if (key == "FLAGS")
            mail.seen = value.toUpper().contains("\\SEEN");
        else if (key.startsWith("BODY[HEADER]"))
            mail.header = value;
        else if (key.startsWith("BODY[TEXT]") || key.startsWith("BODY[]"))
            mail.text = value;
    }
    // IMAP uids start at 1, so 0 means that the response had none, as when a server reports a flag
    // change unasked.
    return mail.uid > 0 ? std::optional(mail) : std::nullopt;
}

} // namespace

// The constructor fills these fields by position, so a new field needs its place in that list.
// `reader` refers to *readTransfer and is declared after it, so that it is destroyed first.
struct ImapClient::Private
{
    Transfer transfer;
    std::unique_ptr<Transfer> readTransfer;
    std::unique_ptr<ReadSession> reader;
    MailTransportOptions options;
    const std::atomic<bool> *cancelled = nullptr;

    // libcurl selects the folder named in the URL before it sends the custom command; an empty
    // folder selects none.
    std::optional<QByteArray> command(const QString &folder, const QString &text, MailFailure *failure)
    {
        const QByteArray request = text.toUtf8();
        return transfer.perform(QUrl::toPercentEncoding(folder), [&request](CURL *c) {
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.constData());
        }, failure);
    }

    // Opens the read connection on first use and returns the same session later. The pointer stays
    // owned by this struct.
    ReadSession *session(MailFailure *failure)
    {
        if (!reader) {
            readTransfer = std::make_unique<Transfer>("imaps", "imap", transfer.server(), login, options, cancelled);
            reader = std::make_unique<ReadSession>(*readTransfer);
        }
        if (!reader->open(failure))
            return nullptr;
        transfer.setServer(readTransfer->server()); // the TLS mode that worked
        return reader.get();
    }
    MailLogin login;
};

ImapClient::ImapClient(MailServer server, MailLogin login, const MailTransportOptions &options,
                       const std::atomic<bool> *cancelled)
    : d(new Private{Transfer("imaps", "imap", server, login, options, cancelled), {}, {}, options, cancelled, login})
{
}

ImapClient::~ImapClient() = default;

const MailServer &ImapClient::server() const
{
    return d->transfer.server();
}

// The result follows the order of `uids` and leaves out those the server did not return, so it can
// be shorter than the request. std::nullopt means a failure; an empty `uids` gives an empty list
// without contacting the server.
std::optional<QList<FetchedMail>> ImapClient::read(const QString &folder, const QList<quint32> &uids, MailPart part,
                                                  qint64 limit, MailFailure *failure)
{
    QList<FetchedMail> result;
    if (uids.isEmpty())
        return result;
    ReadSession *session = d->session(failure);
    if (!session || !session->command("EXAMINE " + quoted(folder), failure))
        return std::nullopt;
    // A limit of 2048 gives "<0.2048>", the first 2048 bytes; 0 or less asks for everything. It
    // applies to the text or the whole message, while a header is fetched in full.
    const QByteArray partial = limit > 0 ? "<0." + QByteArray::number(limit) + '>' : QByteArray();
    QByteArray items = "UID FLAGS";
    switch (part) {
    case MailPart::HeaderAndStart:
        items += " BODY.PEEK[HEADER] BODY.PEEK[TEXT]" + partial;
        break;
    case MailPart::Header:
        items += " BODY.PEEK[HEADER]";
        break;
    case MailPart::Whole:
        items += " BODY.PEEK[]" + partial;
        break;
    }
    const auto responses = session->command("UID FETCH " + uidSet(uids).toLatin1() + " (" + items + ')', failure);
    if (!responses)
        return std::nullopt;
    QHash<quint32, FetchedMail> byUid;
    for (const auto &response : *responses) {
        if (auto mail = fetchedMail(response))
            byUid.insert(mail->uid, *std::move(mail));
    }
    for (quint32 uid : uids) {
        if (const auto it = byUid.constFind(uid); it != byUid.constEnd())
            result << *it;
    }
    return result;
}

// NOOP changes nothing on the server, so success shows that connection, TLS and login work.
bool ImapClient::check(MailFailure *failure)
{
    return d->command({}, QStringLiteral("NOOP"), failure).has_value();
}

// A folder the server marks \Sent wins at once, whatever its name. Otherwise one called "Sent" in
// any case is taken, and failing that the plain name "Sent" is returned, which then may not exist
// on the server.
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
        // Group 2 is a quoted name and is null when the name came bare, in group 3. The escapes
        // are undone for both.
        QString name = m.captured(2).isNull() ? m.captured(3) : m.captured(2);
        name.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        if (m.captured(1).contains(QStringLiteral("\\Sent"), Qt::CaseInsensitive))
            return name;
        if (name.compare(QStringLiteral("Sent"), Qt::CaseInsensitive) == 0)
            named = name;
    }
    return named.isEmpty() ? QStringLiteral("Sent") : named;
}

// "* SEARCH 4 9 12" gives 4, 9 and 12. An empty folder gives an empty list, and std::nullopt is
// kept for failures.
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

// Uids the server does not report are missing from the hash, so a caller can tell "gone" from
// "unread". Flags come without literals, so libcurl's custom command is enough here.
std::optional<QHash<quint32, bool>> ImapClient::seen(const QString &folder, const QList<quint32> &uids,
                                                      MailFailure *failure)
{
    QHash<quint32, bool> result;
    if (uids.isEmpty())
        return result;
    const auto out = d->command(folder, QStringLiteral("UID FETCH %1 (UID FLAGS)").arg(uidSet(uids)), failure);
    if (!out)
        return std::nullopt;
    // Two separate patterns, because a server may send UID and FLAGS in either order.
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

bool ImapClient::setSeen(const QString &folder, const QList<quint32> &uids, bool seen, MailFailure *failure)
{
    if (uids.isEmpty())
        return true;
    // +FLAGS or -FLAGS touches \Seen alone and keeps a message's other flags; .SILENT asks the
    // server not to send the new flags back.
    const QString command = QStringLiteral("UID STORE %1 %2FLAGS.SILENT (\\Seen)").arg(uidSet(uids), seen ? "+" : "-");
    return d->command(folder, command, failure).has_value();
}

// libcurl turns an upload to a mailbox URL into an IMAP APPEND. `upload` is local, which is enough
// because perform() returns after the exchange is over.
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

const MailServer &SmtpClient::server() const
{
    return d->transfer.server();
}

// Stops after the login, before any sender or recipient is named, so no mail goes out.
bool SmtpClient::check(MailFailure *failure)
{
    return d->transfer.perform({}, [](CURL *c) { curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L); }, failure).has_value();
}

// `from` and `recipients` form the envelope and are not read from the message headers, so the
// caller must keep the two in step. By default libcurl gives up when the server refuses one
// recipient, and then nobody gets the message.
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
    // libcurl keeps just the pointer to the list, so it can be freed only now, after a possible
    // second try.
    curl_slist_free_all(rcpt);
    return out.has_value();
}

} // namespace vormeld::localbackend
