// E-mailed documents against the local backend: the bodies as they arrive, and
// how the reply's status is read.
#include "platform/backend/backend_client.h"
#include "platform/prefs/preference_store.h"
#include "services/email/email_service.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QTest>

using namespace vormeld;
using localbackend::FunctionCall;
using localbackend::FunctionContext;
using localbackend::FunctionReply;
using vormeld::test::BackendFixture;
using vormeld::test::runTask;

namespace {

// All other fields keep their defaults, so the cases differ by the business name alone. A null
// name stands for a business name that was never filled in.
AppSettings withBusinessName(const QString &name)
{
    AppSettings settings;
    settings.businessName = name;
    return settings;
}

// Gives one named backend function a fixed reply. The handler runs later, when the service makes
// its call, so it captures status and body by value; a reference to a body built in the call's
// argument list would dangle by then.
void answerWith(BackendFixture &fixture, const QString &function, int status, const QByteArray &body)
{
    fixture.backend().setFunctionHandler(function, [status, body](const FunctionCall &, FunctionContext &) {
        return FunctionReply{status, body};
    });
}

// The failure a task ends with, as "<kind>: <text>", or "ok".
QString outcomeOf(QCoro::Task<> task)
{
    // Turns the way a task ends into text, so one string column can describe success and both
    // failure kinds. The two exception types are told apart by their prefix. An exception of
    // another type is not caught here and leaves the function.
    try {
        runTask(std::move(task));
    } catch (const AppException &error) {
        return QStringLiteral("AppException: ") + error.message();
    } catch (const FunctionError &error) {
        return QStringLiteral("FunctionError %1: %2").arg(error.status()).arg(error.text());
    }
    return QStringLiteral("ok");
}

} // namespace

class TestEmailService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bodiesOnTheWire_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("businessName");
        QTest::addColumn<QString>("sender"); // the two sender keys as sent

        // The expected text holds the name in its JSON-escaped form: quotes inside it arrive as \"
        // on the wire, while the apostrophe stays as it is.
        QTest::newRow("business name") << true << QStringLiteral("Bo's \"Bikes\"")
                                       << QStringLiteral("\"businessName\":\"Bo's \\\"Bikes\\\"\",\"replyTo\":\"%1\"");
        // In the templates %1 takes the signed-in address and %2 the part before its @. With an
        // empty business name the local part is sent in its place, so the recipient still sees a
        // sender.
        QTest::newRow("no business name: the address's local part")
            << true << QString() << QStringLiteral("\"businessName\":\"%2\",\"replyTo\":\"%1\"");
        // Without a user there is neither an address nor a local part to fall back on. Both keys
        // are still sent, with empty strings.
        QTest::newRow("signed out") << false << QString() << QStringLiteral("\"businessName\":\"\",\"replyTo\":\"\"");
    }

    void bodiesOnTheWire()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, businessName);
        QFETCH(QString, sender);
        BackendFixture fixture;
        answerWith(fixture, QStringLiteral("send_invoice_email"), 200, "{\"success\":true}");
        answerWith(fixture, QStringLiteral("send_appointment_confirmation"), 200, "{\"success\":true}");
        // Declared before the client that is built on it, so it is destroyed after that client.
        // The signed-in case borrows the fixture's client instead, which is why a raw pointer
        // covers both.
        InMemorySecretStore secrets;
        std::unique_ptr<BackendClient> signedOutClient;
        BackendClient *client = nullptr;
        QString email;
        if (signedIn) {
            auto &user = fixture.user();
            client = user.client.get();
            email = user.email;
        } else {
            signedOutClient = fixture.newClient(secrets);
            client = signedOutClient.get();
        }
        const EmailService service(*client, [businessName] { return withBusinessName(businessName); });

        // Each task runs to its end before the next one starts, so the recorded calls have a fixed
        // order: invoice first, confirmation second.
        runTask(service.sendInvoice(QStringLiteral("inv-1")));
        runTask(service.sendAppointmentConfirmation(QStringLiteral("appt-1")));

        // The two-argument form of arg() fills both places in one pass, so a percent sign inside
        // the address could not be taken for a place marker.
        const QString senderKeys = sender.arg(email, email.section(u'@', 0, 0));
        const auto calls = fixture.backend().functionCalls();
        // QCOMPARE returns from the test on a mismatch, which keeps the indexing below within the
        // list.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].name, QStringLiteral("send_invoice_email"));
        // Compared as text and not as parsed JSON, so the order of the keys (id, businessName,
        // replyTo) and the absence of spaces are checked too.
        QCOMPARE(QString::fromUtf8(calls[0].body), QStringLiteral("{\"invoiceId\":\"inv-1\",") + senderKeys + u'}');
        QCOMPARE(calls[1].name, QStringLiteral("send_appointment_confirmation"));
        QCOMPARE(QString::fromUtf8(calls[1].body),
                 QStringLiteral("{\"appointmentId\":\"appt-1\",") + senderKeys + u'}');
        QCOMPARE(calls[0].userId, signedIn ? fixture.user().id : QString());
    }

    void replyStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");

        // 200 is the one status treated as sent, and the body is then not looked at: neither an
        // error key nor text that is not JSON changes the outcome.
        QTest::newRow("200, JSON") << 200 << QByteArray("{\"error\":\"ignored\"}") << QStringLiteral("ok");
        QTest::newRow("200, not JSON") << 200 << QByteArray("sent") << QStringLiteral("ok");
        QTest::newRow("202 with error") << 202 << QByteArray("{\"error\":\"Customer has no e-mail\"}")
                                        << QStringLiteral("AppException: Customer has no e-mail");
        // Other 2xx replies are failures. Their message is the error key when that is a string; a
        // missing key, an object in its place or an empty body all give "Unknown error".
        QTest::newRow("202 without error") << 202 << QByteArray("{\"queued\":true}")
                                           << QStringLiteral("AppException: Unknown error");
        QTest::newRow("201, error not text") << 201 << QByteArray("{\"error\":{\"code\":5}}")
                                             << QStringLiteral("AppException: Unknown error");
        QTest::newRow("204, no body") << 204 << QByteArray() << QStringLiteral("AppException: Unknown error");
        // From 400 up the failure is a FunctionError with the status. These outcomes end after the
        // colon because the error's own text is left open here.
        QTest::newRow("400") << 400 << QByteArray("{\"error\":\"Invoice not found\"}")
                             << QStringLiteral("FunctionError 400: ");
        QTest::newRow("500") << 500 << QByteArray("boom") << QStringLiteral("FunctionError 500: ");
    }

    void replyStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        BackendFixture fixture;
        answerWith(fixture, QStringLiteral("send_invoice_email"), status, body);
        answerWith(fixture, QStringLiteral("send_appointment_confirmation"), status, body);
        const EmailService service(*fixture.user().client, [] { return withBusinessName(QStringLiteral("Acme")); });

        const QString invoice = outcomeOf(service.sendInvoice(QStringLiteral("inv-1")));
        const QString confirmation = outcomeOf(service.sendAppointmentConfirmation(QStringLiteral("appt-1")));
        // The outcome is only a prefix, to allow for the open ending of the FunctionError rows.
        // The next check compares the whole text, so both kinds of mail must read the same reply
        // in the same way.
        QVERIFY2(invoice.startsWith(outcome), qPrintable(invoice));
        QCOMPARE(confirmation, invoice);
    }

    // The business name comes from the record the settings store last loaded or
    // saved; before that, nothing is sent.
    void providerReadsTheLoadedSettings()
    {
        BackendFixture fixture;
        answerWith(fixture, QStringLiteral("send_invoice_email"), 200, "{}");
        InMemoryPreferenceStore store;
        // The container is handed plain pointers to the client and the store. Both owners are
        // declared earlier and so outlive it.
        ProviderContainer container(
            {override(backendClientProvider, fixture.user().client.get()), override(preferenceStoreProvider, &store)});
        // Read before any settings exist and then used for both sends. The second send can only
        // succeed if the name is looked up at each send and not when the service is built.
        const auto service = container.read(emailServiceProvider);

        QCOMPARE(outcomeOf(service->sendInvoice(QStringLiteral("inv-1"))),
                 QStringLiteral("AppException: Settings not loaded"));
        // The missing settings must stop the send before a request goes out, not merely fail it
        // afterwards.
        QVERIFY(fixture.backend().functionCalls().isEmpty());

        runTask(container.notifier(settingsProvider).setBusinessName(QStringLiteral("Acme")));
        runTask(service->sendInvoice(QStringLiteral("inv-1")));
        const auto calls = fixture.backend().functionCalls();
        // One call in total: the send that failed earlier was not kept and repeated once the
        // settings arrived.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(QString::fromUtf8(calls[0].body),
                 QStringLiteral("{\"invoiceId\":\"inv-1\",\"businessName\":\"Acme\",\"replyTo\":\"%1\"}")
                     .arg(fixture.user().email));
    }
};

VORMELD_TEST_GUILESS_MAIN(TestEmailService)
#include "tst_email_service.moc"
