#pragma once

// Test helpers that speak to the local backend over the wire, as any client of
// the hosted service would: plain QNetworkAccessManager requests and a plain
// QWebSocket, each waited for on a local event loop.

#include "localbackend/local_backend.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <deque>
#include <memory>
#include <type_traits>

namespace vormeld::test {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The API version header that the hosted auth service's own clients send.
inline const Headers version{{"X-Supabase-Api-Version", "2024-01-01"}};

// A JSON object as a compact request body; `json({{"email", email}})` writes one.
inline QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A JSON array, or a value holding an object or an array, as a compact body. A
// template, so that a braced list means an object and nothing else.
template <typename Value>
    requires std::is_same_v<Value, QJsonValue> || std::is_same_v<Value, QJsonArray>
QByteArray json(const Value &v)
{
    const QJsonValue value(v);
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact) : json(value.toObject());
}

struct WireReply
{
    int status = 0;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    QJsonValue json() const
    {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct WireUser
{
    QString id;
    QString email;
    QString password;
    QString accessToken;
    QString refreshToken;
};

// A running backend on a temporary folder and a free port.
class WireBackend
{
public:
    explicit WireBackend(Clock *clock = nullptr, const localbackend::ConnectionLimits &limits = {})
    {
        backend.setClock(clock);
        backend.setConnectionLimits(limits);
        QString error;
        if (!backend.start(dir.path(), 0, QHostAddress::LocalHost, &error))
            qFatal("the local backend did not start: %s", qPrintable(error));
    }

    QByteArray anonKey() const { return backend.anonKey().toLatin1(); }
    QUrl url(const QByteArray &pathAndQuery) const
    {
        return QUrl::fromEncoded(backend.url().toEncoded() + pathAndQuery);
    }

    // Sends a request and waits for its reply. `pathAndQuery` is sent exactly as
    // given (already percent-encoded).
    WireReply request(const QByteArray &method, const QByteArray &pathAndQuery, const QByteArray &body = {},
                      const Headers &headers = {}, bool withApiKey = true)
    {
        QNetworkRequest req(url(pathAndQuery));
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (withApiKey)
            req.setRawHeader("apikey", anonKey());
        if (!body.isEmpty() || method == "POST" || method == "PATCH" || method == "PUT")
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        for (const auto &[name, value] : headers)
            req.setRawHeader(name, value);
        QNetworkReply *reply = m_nam.sendCustomRequest(req, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        WireReply r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.body = reply->readAll();
        r.error = reply->error();
        for (const auto &[name, value] : reply->rawHeaderPairs())
            r.headers.insert(name.toLower(), value);
        reply->deleteLater();
        return r;
    }

    // Starts a POST as `user` without waiting for it (a reply held by the
    // backend); the reply belongs to the caller.
    QNetworkReply *startPost(const QByteArray &path, const QByteArray &body, const WireUser &user)
    {
        QNetworkRequest req(url(path));
        req.setRawHeader("apikey", anonKey());
        req.setRawHeader("Authorization", "Bearer " + user.accessToken.toLatin1());
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return m_nam.post(req, body);
    }

    // Starts any request as `user` without waiting for it; the reply belongs to the caller.
    QNetworkReply *start(const QByteArray &method, const QByteArray &pathAndQuery, const WireUser &user,
                         const QByteArray &body = {})
    {
        QNetworkRequest req(url(pathAndQuery));
        req.setRawHeader("apikey", anonKey());
        req.setRawHeader("Authorization", "Bearer " + user.accessToken.toLatin1());
        if (!body.isEmpty())
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return m_nam.sendCustomRequest(req, method, body);
    }

    static Headers bearer(const QString &token, Headers more = {})
    {
        more.append({"Authorization", "Bearer " + token.toLatin1()});
        return more;
    }
    static Headers as(const WireUser &user, Headers more = {}) { return bearer(user.accessToken, std::move(more)); }

    WireReply signUpRaw(const QString &email, const QString &password, const QJsonObject &data = {})
    {
        QJsonObject body{{"email", email}, {"password", password}};
        if (!data.isEmpty())
            body.insert("data", data);
        return request("POST", "/auth/v1/signup", QJsonDocument(body).toJson(),
                       {{"X-Supabase-Api-Version", "2024-01-01"}});
    }

    WireUser signUp(const QString &email, const QString &password = QStringLiteral("secret123"))
    {
        const WireReply r = signUpRaw(email, password);
        if (r.status != 200)
            qFatal("sign-up failed: %d %s", r.status, r.body.constData());
        const QJsonObject o = r.object();
        return WireUser{o.value("user").toObject().value("id").toString(), email, password,
                        o.value("access_token").toString(), o.value("refresh_token").toString()};
    }

    // Inserts one row as the user and returns it (an empty object on failure).
    QJsonObject insert(const WireUser &user, const QByteArray &table, const QJsonObject &row)
    {
        const WireReply r = request("POST", "/rest/v1/" + table, QJsonDocument(row).toJson(),
                                    as(user, {{"Prefer", "return=representation"}}));
        return r.status == 201 ? r.array().first().toObject() : QJsonObject();
    }

    QTemporaryDir dir;
    localbackend::LocalBackend backend;

private:
    QNetworkAccessManager m_nam;
};

// A realtime socket whose incoming frames queue up until a test takes them.
class WireSocket
{
public:
    WireSocket(const WireBackend &backend, const QByteArray &vsn, bool withApiKey = true) : m_v2(vsn == "2.0.0")
    {
        QByteArray url = "ws://127.0.0.1:" + QByteArray::number(backend.backend.port()) + "/realtime/v1/websocket?";
        if (withApiKey)
            url += "apikey=" + backend.anonKey() + '&';
        url += "vsn=" + vsn;
        QObject::connect(&m_ws, &QWebSocket::textMessageReceived, [this](const QString &m) {
            m_frames.push_back(QJsonDocument::fromJson(m.toUtf8()));
        });
        QObject::connect(&m_ws, &QWebSocket::disconnected, [this] { m_closed = true; });
        m_ws.open(QUrl::fromEncoded(url));
        [[maybe_unused]] const bool settled =
            QTest::qWaitFor([this] { return m_ws.state() == QAbstractSocket::ConnectedState || m_closed; }, 10000);
    }

    bool isConnected() const { return m_ws.state() == QAbstractSocket::ConnectedState; }
    QWebSocket &socket() { return m_ws; }

    void sendRaw(const QString &text) { m_ws.sendTextMessage(text); }
    // Sends a Phoenix message in the socket's framing.
    void send(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
              const QString &joinRef = {})
    {
        const QJsonValue jr = joinRef.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(joinRef);
        const QJsonDocument doc = m_v2 ? QJsonDocument(QJsonArray{jr, ref, topic, event, payload})
                                       : QJsonDocument(QJsonObject{{"topic", topic}, {"event", event},
                                                                   {"payload", payload}, {"ref", ref},
                                                                   {"join_ref", jr}});
        m_ws.sendTextMessage(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
    }

    // The next frame as {topic, event, payload, ref, join_ref} (either framing),
    // or an empty object when none came within the time.
    QJsonObject next(int timeoutMs = 5000)
    {
        if (!QTest::qWaitFor([this] { return !m_frames.empty(); }, timeoutMs))
            return {};
        const QJsonDocument doc = m_frames.front();
        m_frames.pop_front();
        if (!doc.isArray())
            return doc.object();
        const QJsonArray a = doc.array();
        return QJsonObject{{"join_ref", a[0]}, {"ref", a[1]}, {"topic", a[2]}, {"event", a[3]}, {"payload", a[4]},
                           {"array", true}};
    }
    // The next frame with this event, skipping others.
    QJsonObject nextEvent(const QString &event, int timeoutMs = 5000)
    {
        for (int i = 0; i < 20; ++i) {
            const QJsonObject f = next(timeoutMs);
            if (f.isEmpty() || f.value("event").toString() == event)
                return f;
        }
        return {};
    }
    // True when no frame arrives within the time: a round trip through a
    // heartbeat shows the server has handled everything sent before it.
    bool quiet()
    {
        send("phoenix", "heartbeat", {}, "quiet");
        const QJsonObject f = next();
        return f.value("event").toString() == "phx_reply" && f.value("ref").toString() == "quiet";
    }
    size_t pending() const { return m_frames.size(); }

    // Joins a channel with postgres_changes entries; returns the join reply.
    QJsonObject join(const QString &topic, const QJsonArray &changes, const QString &token, const QString &ref)
    {
        QJsonObject config{{"broadcast", QJsonObject{{"ack", false}, {"self", false}}},
                           {"presence", QJsonObject{{"key", ""}, {"enabled", false}}},
                           {"postgres_changes", changes},
                           {"private", false}};
        send(topic, "phx_join", QJsonObject{{"config", config}, {"access_token", token}}, ref, ref);
        return nextEvent("phx_reply");
    }

private:
    bool m_v2;
    bool m_closed = false;
    std::deque<QJsonDocument> m_frames;
    QWebSocket m_ws;
};

inline QJsonObject jwtPayload(const QString &token)
{
    const QByteArray part = token.toLatin1().split('.').value(1);
    return QJsonDocument::fromJson(QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding)).object();
}

// The count of the first column of `sql` in the backend's database file, read
// directly (bypassing the API); -1 when it cannot be read.
inline int countRows(const QString &dataDir, const QString &sql)
{
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
        db.setDatabaseName(dataDir + "/backend.sqlite3");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase("count");
    return n;
}

} // namespace vormeld::test
