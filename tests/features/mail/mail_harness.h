#pragma once

// The mail state against an in-process local backend: one signed-in user, a
// container with the mail providers over that user's client, the fixture's
// manual clock and a recording launcher, and replies installed per function.

#include "data/core_providers.h"
#include "features/mail/gmail_connection.h"
#include "features/mail/mail_ai_drafts.h"
#include "platform/launcher/url_launcher.h"
#include "platform/state/providers.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace vormeld::test {

using localbackend::FunctionCall;
using localbackend::FunctionContext;
using localbackend::FunctionReply;

// Runs the event loop until `done` holds; false after 10 s (a failure, not a measurement).
inline bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake; // so that the loop never sleeps past the deadline
    wake.start(10);
    while (!done()) {
        if (elapsed.hasExpired(10000))
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

class MailHarness
{
public:
    static constexpr auto testClientId = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";

    // `clientId`: the Google client id of the Gmail sign-in settings.
    explicit MailHarness(const QString &clientId = QString::fromLatin1(testClientId))
        : MailHarness(std::make_unique<BackendFixture>(), clientId)
    {
    }

    BackendFixture &fixture() { return *m_fixture; }
    localbackend::LocalBackend &backend() { return m_fixture->backend(); }
    ManualClock &clock() { return m_fixture->clock(); }
    BackendClient &client() { return *user.client; }

    // `name` answers `status` and `body` (after `delay` on the manual clock).
    void reply(const QString &name, int status, const QByteArray &body, std::chrono::milliseconds delay = {})
    {
        backend().setFunctionHandler(name, [status, body, delay](const FunctionCall &, FunctionContext &) {
            return FunctionReply{status, body, "application/json", delay};
        });
    }
    void reply(const QString &name, const QJsonObject &body) { reply(name, 200, json(body)); }

    QList<FunctionCall> calls(const QString &name) const
    {
        QList<FunctionCall> found;
        for (const FunctionCall &call : m_fixture->backend().functionCalls()) {
            if (call.name == name)
                found << call;
        }
        return found;
    }
    QByteArray lastBody(const QString &name) const
    {
        const QList<FunctionCall> found = calls(name);
        return found.isEmpty() ? QByteArray() : found.last().body;
    }

    // Writes the signed-in user's connection row as the backend's mail functions would.
    void connectAccount(const QString &table, const QVariant &address)
    {
        QString error;
        const QVariantMap row =
            backend().insertRowAsService(table, {{"user_id", user.id}, {"email_address", address}}, &error);
        if (row.isEmpty())
            qFatal("could not write the %s row: %s", qPrintable(table), qPrintable(error));
    }

    // Google's redirect back to the backend, as the browser makes it.
    int completeSignIn(const QUrl &consentPage, const QString &code)
    {
        const QUrlQuery query(consentPage);
        QUrl callback(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        callback.setQuery("code=" + QUrl::toPercentEncoding(code) + "&state="
                          + QUrl::toPercentEncoding(query.queryItemValue("state", QUrl::FullyDecoded)));
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(callback));
        waitFor([reply] { return reply->isFinished(); });
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        return status;
    }

    static QByteArray json(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

    // Keeps an auto-disposing member alive (as a watching page would) until the harness ends.
    template<typename P>
    void keep(const P &provider)
    {
        container.listen(provider, &m_keeper, [](const typename P::Value &) {});
    }

    // Two pages of each mailbox, one thread and one message, and the AI and
    // send functions answering as the hosted ones do.
    void serveSampleMail()
    {
        backend().setFunctionHandler("gmail_fetch_inbox", [](const FunctionCall &call, FunctionContext &) {
            const QJsonObject request = QJsonDocument::fromJson(call.body).object();
            const bool second = request.value("pageToken") == "p2";
            const QJsonObject page = second
                ? QJsonObject{{"threads", QJsonArray{QJsonObject{{"id", "t3"}, {"unread", true}}}}}
                : QJsonObject{{"threads", QJsonArray{QJsonObject{{"id", "t1"}, {"from", "Ann <ann@x.io>"}, {"unread", true}},
                                                     QJsonObject{{"id", "t2"}, {"unread", false}}}},
                              {"nextPageToken", "p2"}};
            return FunctionReply{200, json(page), "application/json", {}};
        });
        backend().setFunctionHandler("mail_imap_fetch", [](const FunctionCall &call, FunctionContext &) {
            const int page = QJsonDocument::fromJson(call.body).object().value("page").toInt();
            const QJsonObject reply = page == 1
                ? QJsonObject{{"threads", QJsonArray{QJsonObject{{"id", "42"}, {"uid", 42}, {"unread", true}},
                                                     QJsonObject{{"id", "m7"}, {"unread", true}}}},
                              {"hasMore", true}}
                : QJsonObject{{"threads", QJsonArray{QJsonObject{{"id", "43"}, {"uid", "43"}}}}, {"hasMore", false}};
            return FunctionReply{200, json(reply), "application/json", {}};
        });
        reply("gmail_fetch_thread", QJsonObject{{"messages", QJsonArray{QJsonObject{{"from", "Ann"}, {"body", "Hello"}}}}});
        reply("mail_imap_thread", QJsonObject{{"from", "Ann <ann@x.io>"}, {"subject", "Quote"}, {"body", "Hello"}});
        reply("gmail_mark_read", QJsonObject{});
        reply("mail_imap_mark_read", QJsonObject{});
        reply("gmail_ai_reply", QJsonObject{{"draftText", "Hi Ann"}, {"replyToEmail", "ann@x.io"}, {"subject", "Re: Quote"},
                                            {"lastMessageId", "<m1@x.io>"}});
        reply("gmail_compose_ai", QJsonObject{{"subject", "Quote"}, {"body", "Dear Ann"}});
        reply("gmail_send_reply", QJsonObject{{"success", true}});
        reply("mail_smtp_send", QJsonObject{{"success", true}});
    }

private:
    MailHarness(std::unique_ptr<BackendFixture> fixture, const QString &clientId)
        : m_fixture(std::move(fixture))
        , user(m_fixture->user())
        , container({override(backendClientProvider, user.client.get()),
                     override(clockProvider, static_cast<Clock *>(&m_fixture->clock())),
                     override(urlLauncherProvider, static_cast<UrlLauncher *>(&launcher)),
                     override(gmailOAuthSettingsProvider, signInSettings(m_fixture->backend().url(), clientId))})
    {
    }

    static GmailOAuthSettings signInSettings(const QUrl &backendUrl, const QString &clientId)
    {
        GmailOAuthSettings settings = GmailOAuthSettings::forBackend(backendUrl);
        settings.clientId = clientId;
        return settings;
    }

    std::unique_ptr<BackendFixture> m_fixture;
    QObject m_keeper;

public:
    BackendFixture::User &user;
    RecordingUrlLauncher launcher;
    ProviderContainer container;
};

// The AI draft notifiers of one Gmail thread and one own-domain message, kept alive.
inline GmailAiDraftNotifier &gmailDraft(MailHarness &h)
{
    h.keep(gmailAiDraftProvider("t1"));
    return h.container.notifier(gmailAiDraftProvider("t1"));
}

inline DomainMailAiDraftNotifier &domainDraft(MailHarness &h)
{
    h.keep(domainMailAiDraftProvider("42"));
    return h.container.notifier(domainMailAiDraftProvider("42"));
}

} // namespace vormeld::test
