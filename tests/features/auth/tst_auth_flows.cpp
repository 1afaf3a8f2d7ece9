// Sign-in, password reset, sign-up and the way on to the tour, as a user goes
// through them in the application's RouterView against the local backend.

#include "auth_harness.h"
#include "data/repositories/profile_repository.h"
#include "features/auth/auth_controller.h"
#include "features/onboarding/onboarding_screen.h"
#include "platform/backend/backend_error.h"
#include "services/settings/settings_providers.h"
#include "support/backend_fixture.h"
#include "support/keyboard_walk.h"
#include "support/recording_server.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/error_box.h"

#include <QLabel>
#include <QTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// The second half of a preference key. The user's id goes in front, so each account has its own
// record of the name.
const QString kBusinessNameKey = QStringLiteral("_settings_business_name");

// Stands in for the router's refresh signal and can hold the authentication
// events back, so that a page's own navigation comes before the router hears of
// the new session. Writes "auth" to the log for each sign-in it passes on.
class AuthEventGate : public QObject
{
    Q_OBJECT
public:
    // Each event is queued first and passed on from the queue, held or not, so both cases share
    // one path and keep their order. The router is then told to listen to this gate, which puts
    // the moment it looks at the session again into the test's hands.
    AuthEventGate(AuthClient &auth, Router &router, QStringList &log) : m_log(log)
    {
        m_sub = auth.onAuthStateChange().listen([this](const AuthState &state) {
            m_pending << state.event;
            if (!m_holding)
                pass();
        });
        router.setRefreshSignal(this, &AuthEventGate::notified);
    }

    void hold() { m_holding = true; }
    // The flag is cleared before the backlog goes out, so an event that arrives in the meantime is
    // no longer held.
    void release()
    {
        m_holding = false;
        pass();
    }
    // True only while a sign-in waits in the queue, so it has to be asked before release(), which
    // empties it.
    bool holdsSignIn() const { return m_pending.contains(AuthChangeEvent::SignedIn); }

Q_SIGNALS:
    void notified();

private:
    void pass()
    {
        // Each event leaves the queue before the signal goes out. Should the router's reaction
        // bring in another event, it is handled once and none is passed twice.
        while (!m_pending.isEmpty()) {
            // Other events reach the router too but leave no mark. The mark is written before the
            // signal, so it stands ahead of a navigation that the signal sets off.
            if (m_pending.takeFirst() == AuthChangeEvent::SignedIn)
                m_log << QStringLiteral("auth");
            emit notified();
        }
    }

    // The caller's list, shared with the navigation entries of the test; it has to outlive the
    // gate.
    QStringList &m_log;
    Subscription m_sub;
    QList<AuthChangeEvent> m_pending;
    bool m_holding = false;
};

// Input for the sign-up form. The names carry blanks on purpose, to show that they are trimmed on
// the way to the profile, and the domain e-mail is nothing but blanks, to show that it is stored
// as null. The address has no default, because each account needs one of its own.
struct SignupValues
{
    QString firstName = QStringLiteral(" Ann ");
    QString lastName = QStringLiteral(" Lee  ");
    QString email;
    QString password = QStringLiteral("Str0ng!pass");
    QString businessName = QStringLiteral(" Ann's Bakery ");
    QString domainEmail = QStringLiteral("   ");
};

// The sign-up page must be the current one, since the fields are looked up there. The password
// goes into both password fields, so the two always agree.
void fillSignup(AuthHarness &h, const SignupValues &v)
{
    h.edit("firstNameField")->setText(v.firstName);
    h.edit("lastNameField")->setText(v.lastName);
    h.edit("emailField")->setText(v.email);
    h.edit("passwordField")->setText(v.password);
    h.edit("confirmPasswordField")->setText(v.password);
    h.edit("businessNameField")->setText(v.businessName);
    h.edit("domainEmailField")->setText(v.domainEmail);
}

void fillLogin(AuthHarness &h, const QString &email, const QString &password)
{
    h.edit("emailField")->setText(email);
    h.edit("passwordField")->setText(password);
}

// Handles what is already queued, three rounds because one event may post the next. It does not
// wait for time to pass, so slower work such as a sign-in needs a QTRY macro.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Reads the row through the given client, with whatever session that client has; empty when there
// is no row.
std::optional<Row> profileOf(BackendClient &client, const QString &userId)
{
    return runTask(client.from(QStringLiteral("profiles")).select().eq(QStringLiteral("id"), userId).maybeSingle());
}

} // namespace

// All tests share one backend, and with it its accounts and request counts. Each test therefore
// takes fresh addresses, compares counts with an earlier reading, and leaves the backend running.
// Windows, preferences and sessions belong to the AuthHarness of the single test.
class TestAuthFlows : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<BackendFixture> m_backend;
    int m_accounts = 0;

    AuthHarness::ClientFactory localClient()
    {
        // The backend is looked up when a client is made, not when the factory is.
        return [this](SecretStore &secrets) { return m_backend->newClient(secrets); };
    }
    QString newAddress() { return QStringLiteral("flow%1@example.com").arg(++m_accounts); }

    // An account made through another client, signed out again, with the
    // profile row `businessName` names (none: no row) and sign-up `metadata`.
    QString makeAccount(const QString &email, const QString &password, const QVariant &businessName = {},
                        const QVariantMap &metadata = {})
    {
        // A store of its own keeps this client's session away from the harness of the test, which
        // has to start signed out.
        InMemorySecretStore secrets;
        auto client = m_backend->newClient(secrets);
        const AuthResponse response = runTask(client->auth().signUp(email, password, metadata));
        const QString id = response.user->id;
        // Validity decides, not emptiness: QVariant(QString()) is valid and gives a row with an
        // empty business name, while QVariant() gives no row at all.
        if (businessName.isValid())
            runTask(ProfileRepository(*client).createProfile(id, QStringLiteral("Pat"), QStringLiteral("Doe"),
                                                             businessName.toString(), std::nullopt));
        runTask(client->auth().signOut());
        return id;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The application's style, as the running application has it: it
        // gives every button its keys.
        applyTheme(*qApp, AppThemeConfig::fromId(QStringLiteral("plain_light")), 1.0);
        m_backend = std::make_unique<BackendFixture>();
    }
    void cleanupTestCase() { m_backend.reset(); }

    // No invisible Tab stop on the way in: each one shows the focus.
    void everyStopOfTheAuthPagesIsMarked_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("login") << QStringLiteral("/login");
        QTest::newRow("sign-up") << QStringLiteral("/signup");
    }
    void everyStopOfTheAuthPagesIsMarked()
    {
        QFETCH(QString, location);
        AuthHarness h(localClient(), m_backend->clock());
        // Focus needs a window that is really on the screen, so the test waits for it before it
        // walks through the stops.
        QVERIFY(QTest::qWaitForWindowExposed(h.view.get()));
        h.router().go(location);
        QTRY_COMPARE(h.router().currentLocation(), location);
        const QStringList unmarked = test::unmarkedFocusStops(h.view.get());
        QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QLatin1Char('\n'))));
    }

    // The keyboard alone goes the whole way: Return or Enter on the focused
    // "Sign up" link, in whichever sign-up field has the focus, and on the
    // tour's focused "Skip".
    void theKeyboardGoesFromSignUpToTheDashboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("field");
        // Two keys and three fields, the first, one in the middle and the last, give six rows; the
        // Space row below makes seven.
        for (const auto &[key, keyName] : {std::pair{Qt::Key_Return, "Return"}, std::pair{Qt::Key_Enter, "Enter"}})
            for (const char *field : {"firstNameField", "confirmPasswordField", "domainEmailField"})
                QTest::newRow(qPrintable(QStringLiteral("%1 in %2").arg(QLatin1String(keyName), QLatin1String(field))))
                    << int(key) << QString::fromLatin1(field);
        // Space presses a focused button but only types a blank into a field, so this row sends
        // the form with Return.
        QTest::newRow("Space on the buttons, Return in the field") << int(Qt::Key_Space) << QStringLiteral("emailField");
    }
    void theKeyboardGoesFromSignUpToTheDashboard()
    {
        QFETCH(int, key);
        QFETCH(QString, field);
        const auto buttonKey = Qt::Key(key);
        const auto fieldKey = buttonKey == Qt::Key_Space ? Qt::Key_Return : buttonKey;
        AuthHarness h(localClient(), m_backend->clock());
        QVERIFY(QTest::qWaitForWindowExposed(h.view.get()));
        auto *link = h.child<QPushButton>("signupLink");
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, buttonKey);
        QCOMPARE(h.router().currentLocation(), QStringLiteral("/signup"));

        SignupValues values;
        values.email = newAddress();
        fillSignup(h, values);
        QLineEdit *edit = h.edit(field.toLatin1().constData());
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit, fieldKey);
        // The busy state is there as soon as the key is handled, which shows that the key started
        // the sign-up and did not merely reach the field.
        QVERIFY(h.child<BusyButton>("createAccountButton")->isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(h.router().currentLocation(), QStringLiteral("/onboarding"), kPasswordWorkTimeoutMs);

        // The location can change before the new page is in place, so the button is searched for
        // again on each poll and kept once it is found.
        QPushButton *skip = nullptr;
        QTRY_VERIFY((skip = h.child<QPushButton>("skipButton")));
        skip->setFocus(Qt::TabFocusReason);
        QTest::keyClick(skip, buttonKey);
        QTRY_COMPARE(h.router().currentLocation(), QStringLiteral("/dashboard"));
    }

    void signUpLeadsThroughTheTourToTheDashboard()
    {
        AuthHarness h(localClient(), m_backend->clock());
        QCOMPARE(h.router().currentLocation(), QStringLiteral("/login"));
        h.click("signupLink");
        QCOMPARE(h.router().currentLocation(), QStringLiteral("/signup"));

        SignupValues values;
        // Blanks round the address too: the account must end up with the trimmed one, as compared
        // below.
        values.email = QStringLiteral("  ") + newAddress() + QStringLiteral(" ");
        fillSignup(h, values);
        h.click("createAccountButton");
        QVERIFY(h.child<BusyButton>("createAccountButton")->isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(h.router().currentLocation(), QStringLiteral("/onboarding"), kPasswordWorkTimeoutMs);
        // Even a short stop at the dashboard would be in the list, so this also catches a detour
        // that the final location no longer shows.
        QVERIFY2(!h.locations.contains(QStringLiteral("/dashboard")), qPrintable(h.locations.join(u' ')));

        const auto user = h.container.read(authControllerProvider);
        QVERIFY(user);
        QCOMPARE(user->email, values.email.trimmed());
        const std::optional<Row> profile = profileOf(h.client(), user->id);
        QVERIFY(profile);
        QCOMPARE(profile->value(QStringLiteral("first_name")).toString(), QStringLiteral("Ann"));
        QCOMPARE(profile->value(QStringLiteral("last_name")).toString(), QStringLiteral("Lee"));
        QCOMPARE(profile->value(QStringLiteral("business_name")).toString(), QStringLiteral("Ann's Bakery"));
        QVERIFY(profile->value(QStringLiteral("business_domain_email")).isNull()); // blanks are stored as null
        // The settings already hold the new name in the running application, without a restart or
        // another sign-in.
        QCOMPARE(h.container.read(settingsProvider).businessName, QStringLiteral("Ann's Bakery"));

        QVERIFY(h.page()->inherits("vormeld::OnboardingScreen"));
        // Eight rounds, from "1 of 9" to "8 of 9", each ending with a click on "Next". The ninth
        // page is checked after the loop, because its button has another text and leaves the tour.
        for (int page = 1; page < OnboardingScreen::kPageCount; ++page) {
            QCOMPARE(h.child<QLabel>("pageCounter")->text(), QStringLiteral("%1 of 9").arg(page));
            QCOMPARE(h.child<QPushButton>("nextButton")->text(), QStringLiteral("Next"));
            h.click("nextButton");
        }
        QCOMPARE(h.child<QLabel>("pageCounter")->text(), QStringLiteral("9 of 9"));
        QCOMPARE(h.child<QPushButton>("nextButton")->text(), QStringLiteral("Get Started"));
        h.click("nextButton");
        QCOMPARE(h.router().currentLocation(), QStringLiteral("/dashboard"));
        // Finishing the tour is recorded, which is what sends a later sign-in straight to the
        // dashboard.
        QVERIFY(OnboardingScreen::isComplete(h.preferences));
    }

    // The redirect must not take the user to "/dashboard" ahead of the page's
    // own way to the tour, whichever reaches the router first: the session's
    // event (the usual case) or the page's navigation.
    void pageLeadsToTheTourWhicheverComesFirst_data()
    {
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<bool>("eventAfterNavigation");
        QTest::newRow("sign-in, event first") << false << false;
        QTest::newRow("sign-in, navigation first") << false << true;
        QTest::newRow("sign-up, event first") << true << false;
        QTest::newRow("sign-up, navigation first") << true << true;
    }

    void pageLeadsToTheTourWhicheverComesFirst()
    {
        QFETCH(bool, signUp);
        QFETCH(bool, eventAfterNavigation);
        const QString email = newAddress();
        const QString password = QStringLiteral("Str0ng!pass");
        // A sign-in needs an existing account, whereas a sign-up needs the address to be free.
        if (!signUp)
            makeAccount(email, password);

        AuthHarness h(localClient(), m_backend->clock());
        QStringList log;
        AuthEventGate gate(h.client().auth(), h.router(), log);
        settle(); // the stream's replay of the signed-out state
        // Navigation and events write to the same list, so their order in it is the order in which
        // they happened. With the gate as context, the connection ends before the list goes away.
        QObject::connect(&h.router(), &Router::stackChanged, &gate,
                         [&] { log << QStringLiteral("go ") + h.router().currentLocation(); });
        // Held only after the replay has gone through; otherwise the old signed-out state would
        // sit in the queue as well.
        if (eventAfterNavigation)
            gate.hold();

        if (signUp) {
            h.router().go(QStringLiteral("/signup"));
            SignupValues values;
            values.email = email;
            fillSignup(h, values);
            h.click("createAccountButton");
        } else {
            fillLogin(h, email, password);
            h.click("loginButton");
        }
        // In the held case the router has not heard of the session yet, so it is the page's own
        // navigation that leads here.
        QTRY_COMPARE_WITH_TIMEOUT(h.router().currentLocation(), QStringLiteral("/onboarding"), kPasswordWorkTimeoutMs);
        if (eventAfterNavigation) {
            // Proves that the wanted order really came about: the page has moved on and the
            // sign-in is still waiting.
            QVERIFY(gate.holdsSignIn());
            // Now the router looks at the session for the first time, with the tour already open,
            // and must leave the user there.
            gate.release();
            settle();
        }
        const QStringList expected = eventAfterNavigation
                                         ? QStringList{QStringLiteral("go /onboarding"), QStringLiteral("auth")}
                                         : QStringList{QStringLiteral("auth"), QStringLiteral("go /onboarding")};
        // The test's own step to the form is not part of the race and exists in the sign-up rows
        // only.
        log.removeAll(QStringLiteral("go /signup"));
        QCOMPARE(log, expected);
        QCOMPARE(h.router().currentLocation(), QStringLiteral("/onboarding"));
        QVERIFY(h.page()->inherits("vormeld::OnboardingScreen"));
    }

    void signInGoesOnByTheTourRecord_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QVariant>("tourRecord"); // invalid: none
        QTest::addColumn<QVariant>("profileName"); // invalid: no profile row
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("businessName");
        const QString password = QStringLiteral("Str0ng!pass");
        // The name already on record on this computer before the sign-in. Rows that expect it are
        // those whose profile has no name to offer, where the old record must survive.
        const QString earlier = QStringLiteral("Earlier Name");
        QTest::newRow("tour due, named profile") << password << QVariant() << QVariant(QStringLiteral("Acme")) << "/onboarding"
                                                 << "Acme";
        QTest::newRow("tour done, named profile") << password << QVariant(true) << QVariant(QStringLiteral("Acme")) << "/dashboard"
                                                  << "Acme";
        // The profile exists but its name is empty, so there is nothing worth copying and the
        // earlier name stays.
        QTest::newRow("empty business name") << password << QVariant(true) << QVariant(QString()) << "/dashboard" << earlier;
        QTest::newRow("no profile row") << password << QVariant() << QVariant() << "/onboarding" << earlier;
        // The sign-up page keeps blanks round a password, so sign-in must send them.
        QTest::newRow("password with blanks") << QStringLiteral("  Str0ng!pass ") << QVariant() << QVariant() << "/onboarding"
                                              << earlier;
        // A record of another type is no record: the page still moves on.
        QTest::newRow("tour record of another type")
            << password << QVariant(QStringLiteral("yes")) << QVariant() << "/onboarding" << earlier;
    }

    void signInGoesOnByTheTourRecord()
    {
        QFETCH(QString, password);
        QFETCH(QVariant, tourRecord);
        QFETCH(QVariant, profileName);
        QFETCH(QString, location);
        QFETCH(QString, businessName);
        const QString email = newAddress();
        const QString id = makeAccount(email, password, profileName);

        AuthHarness h(localClient(), m_backend->clock());
        // A Bool of either value marks the tour as done, so a row for a tour that is due must
        // leave the record invalid. Another type is written under the same key directly, since
        // markComplete() cannot produce it.
        if (tourRecord.typeId() == QMetaType::Bool)
            OnboardingScreen::markComplete(h.preferences);
        else if (tourRecord.isValid())
            h.preferences.setString(QString::fromLatin1(OnboardingScreen::kCompleteKey), tourRecord.toString());
        h.preferences.setString(id + kBusinessNameKey, QStringLiteral("Earlier Name"));
        // The address gets blanks that must be dropped, the password goes in exactly as the
        // account was made with it.
        fillLogin(h, QStringLiteral(" ") + email + QStringLiteral("  "), password);
        QTest::keyClick(h.edit("passwordField"), Qt::Key_Return); // the keyboard's done action
        QVERIFY(h.child<BusyButton>("loginButton")->isBusy());
        // While the sign-in runs, a password reset cannot be started beside it.
        QVERIFY(!h.child<QPushButton>("forgotPasswordButton")->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(h.router().currentLocation(), location, kPasswordWorkTimeoutMs);
        // The dashboard may appear among the locations only when it is the goal; on the way to the
        // tour it would be a visible flicker.
        QVERIFY2(!h.locations.contains(QStringLiteral("/dashboard")) || location == QLatin1String("/dashboard"),
                 qPrintable(h.locations.join(u' ')));
        QCOMPARE(h.locations.size(), 1); // straight there, no stop on the way
        QCOMPARE(h.container.read(authControllerProvider)->id, id);
        // The copy into the settings record is done before the page moves on.
        QCOMPARE(h.preferences.getString(id + kBusinessNameKey), std::optional<QString>(businessName));
    }

    void refusedSignInShowsTheServersText()
    {
        const QString email = newAddress();
        // No profile is made and the tour is not marked, so the successful second try at the end
        // leads to the tour.
        makeAccount(email, QStringLiteral("Str0ng!pass"));
        AuthHarness h(localClient(), m_backend->clock());
        fillLogin(h, email, QStringLiteral("wrong password"));
        h.click("loginButton");
        QTRY_COMPARE_WITH_TIMEOUT(h.messageBar(), QStringLiteral("Invalid login credentials"), kPasswordWorkTimeoutMs);
        auto *button = h.child<BusyButton>("loginButton");
        // After the refusal the form is ready again: the button works, and both fields keep what
        // was typed, so the user can correct the password alone.
        QVERIFY(!button->isBusy());
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Login"));
        QCOMPARE(h.edit("emailField")->text(), email);
        QCOMPARE(h.edit("passwordField")->text(), QStringLiteral("wrong password"));
        QCOMPARE(h.router().currentLocation(), QStringLiteral("/login"));
        QVERIFY(!h.container.read(authControllerProvider));

        // A second try with the right password goes through: the hold was released.
        h.edit("passwordField")->setText(QStringLiteral("Str0ng!pass"));
        h.click("loginButton");
        QTRY_COMPARE_WITH_TIMEOUT(h.router().currentLocation(), QStringLiteral("/onboarding"), kPasswordWorkTimeoutMs);
    }

    void unusableInputIsNotSent_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("message");
        // The two mistakes are shown in different places. A bad address is marked at its field
        // with no message bar, a missing password is told in the bar with no mark at the address.
        QTest::newRow("blank email") << "   " << "secret" << "Enter a valid email" << "";
        QTest::newRow("no at sign") << "someone.example.com" << "secret" << "Enter a valid email" << "";
        QTest::newRow("empty password") << "a@example.com" << "" << "" << "Password cannot be empty";
        // A password of blanks alone counts as empty, although blanks round a real password are
        // kept and sent.
        QTest::newRow("blank password") << "a@example.com" << "   " << "" << "Password cannot be empty";
    }

    void unusableInputIsNotSent()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, message);
        AuthHarness h(localClient(), m_backend->clock());
        // The backend is shared with the other tests, so only the difference from this reading
        // means anything.
        const int before = m_backend->backend().tokenRequestCount(QStringLiteral("password"));
        fillLogin(h, email, password);
        h.click("loginButton");
        // Gives a request that was wrongly started the chance to go out; without it the unchanged
        // count would prove little.
        settle();
        QCOMPARE(h.fieldError("emailField"), emailError);
        QCOMPARE(h.messageBar(), message);
        QVERIFY(!h.child<BusyButton>("loginButton")->isBusy());
        QCOMPARE(m_backend->backend().tokenRequestCount(QStringLiteral("password")), before);
    }

    void typingClearsTheEmailError()
    {
        AuthHarness h(localClient(), m_backend->clock());
        fillLogin(h, QStringLiteral("nobody"), QStringLiteral("secret"));
        h.click("loginButton");
        // The check is made in the click itself, so there is nothing to wait for.
        QCOMPARE(h.fieldError("emailField"), QStringLiteral("Enter a valid email"));
        QTest::keyClicks(h.edit("emailField"), QStringLiteral("@example.com"));
        QCOMPARE(h.fieldError("emailField"), QString());
    }

    void passwordResetEmail()
    {
        const QString email = newAddress();
        makeAccount(email, QStringLiteral("Str0ng!pass"));
        AuthHarness h(localClient(), m_backend->clock());

        h.click("forgotPasswordButton");
        QCOMPARE(h.messageBar(), QStringLiteral("Enter your email address above first"));
        h.edit("emailField")->setText(QStringLiteral("no-at-sign"));
        h.click("forgotPasswordButton");
        QCOMPARE(h.messageBar(), QStringLiteral("Enter your email address above first"));

        // The blanks are dropped before the address is used, as the message that quotes it shows.
        h.edit("emailField")->setText(QStringLiteral(" ") + email + QStringLiteral(" "));
        h.click("forgotPasswordButton");
        QVERIFY(h.child<QPushButton>("loginButton")->isEnabled()); // the reset has no busy state
        QTRY_COMPARE(h.messageBar(), QStringLiteral("Reset link sent to ") + email);
        QCOMPARE(MessageBar::current(h.view.get())->kind(), MessageKind::Success);

        // With the backend down the request itself fails, which gives an error other than a
        // refusal by the server.
        m_backend->backend().stop();
        h.click("forgotPasswordButton");
        QTRY_VERIFY(h.messageBar().startsWith(QStringLiteral("Error: ")));
        // "Error: " has 7 characters, so a longer text means that a reason follows.
        QVERIFY(h.messageBar().size() > 7);
        QCOMPARE(MessageBar::current(h.view.get())->kind(), MessageKind::Info);
        // The tests after this one use the same backend and need it running.
        m_backend->restart();
    }

    void refusedSignUpKeepsTheForm()
    {
        const QString email = newAddress();
        makeAccount(email, QStringLiteral("Str0ng!pass"));
        // The expected text is fetched by making the same refused sign-up directly, so the test
        // holds for whatever wording the server uses.
        QString serverText;
        try {
            InMemorySecretStore secrets;
            runTask(m_backend->newClient(secrets)->auth().signUp(email, QStringLiteral("Str0ng!pass")));
        } catch (const BackendError &error) {
            serverText = error.text();
        }
        // An empty text would also match a box that shows nothing, and the comparison below could
        // pass before the reply is in.
        QVERIFY(!serverText.isEmpty());

        AuthHarness h(localClient(), m_backend->clock());
        h.router().go(QStringLiteral("/signup"));
        SignupValues values;
        values.email = email;
        fillSignup(h, values);
        h.click("createAccountButton");
        auto *box = h.child<ErrorBox>("errorBox");
        QTRY_COMPARE_WITH_TIMEOUT(box->text(), serverText, kPasswordWorkTimeoutMs);
        QVERIFY(box->isVisible());
        QVERIFY(h.child<BusyButton>("createAccountButton")->isEnabled());
        QCOMPARE(h.edit("emailField")->text(), email);
        // Compared with the padded value: trimming applies to what is sent, and the field itself
        // is not rewritten.
        QCOMPARE(h.edit("businessNameField")->text(), values.businessName);
        QCOMPARE(h.router().currentLocation(), QStringLiteral("/signup"));

        // The next try clears the box first.
        h.edit("emailField")->setText(newAddress());
        h.click("createAccountButton");
        // The box goes away with the click, before the reply is known, so an old error is not
        // shown beside a running try.
        QVERIFY(!box->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(h.router().currentLocation(), QStringLiteral("/onboarding"), kPasswordWorkTimeoutMs);
    }

    // Leaving the page while the account is being made: the page is left alone,
    // the profile is still written, and the redirect takes the signed-in user on.
    void signUpFinishesAfterThePageIsLeft()
    {
        AuthHarness h(localClient(), m_backend->clock());
        h.router().go(QStringLiteral("/signup"));
        // Becomes null by itself when the page is destroyed, which the test waits for further
        // down.
        QPointer<QWidget> page = h.page();
        SignupValues values;
        values.email = newAddress();
        fillSignup(h, values);
        h.click("createAccountButton");
        // Follows the click on the create button at once, so the page is left with the sign-up
        // still under way.
        h.click("signInLink");
        QCOMPARE(h.router().currentLocation(), QStringLiteral("/login"));
        QTRY_VERIFY_WITH_TIMEOUT(!page, kPasswordWorkTimeoutMs);
        QTRY_COMPARE(h.router().currentLocation(), QStringLiteral("/dashboard"));
        // The tour is where the page itself would have led. Its absence shows that the page no
        // longer navigates once the user has left it.
        QVERIFY(!h.locations.contains(QStringLiteral("/onboarding")));
        const QString id = h.client().auth().currentSession()->user.id;
        // The redirect may come before the profile is written, so both the row and the name in the
        // settings are waited for.
        QTRY_VERIFY(profileOf(h.client(), id).has_value());
        QTRY_COMPARE(h.container.read(settingsProvider).businessName, QStringLiteral("Ann's Bakery"));
    }

    // With e-mail confirmation on, sign-up gives a user but no session: the
    // profile values go along as the user's metadata instead of being lost.
    void signUpWithoutSessionSendsTheProfileAsMetadata()
    {
        RecordingServer server;
        QVERIFY(server.start());
        server.setHandler([](const RecordedRequest &request) {
            // The reply is a bare user object without any token, which is how the client learns
            // that there is no session. The sent "data" comes back as the user's metadata, and
            // other requests get an empty object.
            if (request.path().endsWith(QLatin1String("/auth/v1/signup"))) {
                const QVariantMap body = request.json();
                const QVariantMap user{{QStringLiteral("id"), QStringLiteral("2b7f1c1e-0000-4000-8000-000000000001")},
                                       {QStringLiteral("email"), body.value(QStringLiteral("email"))},
                                       {QStringLiteral("user_metadata"), body.value(QStringLiteral("data"))}};
                return CannedReply::json(200, QJsonDocument::fromVariant(user).toJson());
            }
            return CannedReply::json(200, "{}");
        });
        // Declared before the harness and used by it and its client alike, so it has to outlive
        // both.
        ManualClock clock;
        AuthHarness h(
            [&server, &clock](SecretStore &secrets) {
                BackendConfig config;
                config.url = server.url();
                config.anonKey = QStringLiteral("anon-key");
                return std::make_unique<BackendClient>(config, clock, secrets);
            },
            clock);
        h.router().go(QStringLiteral("/signup"));
        SignupValues values;
        values.email = QStringLiteral("confirm@example.com");
        // A domain e-mail with blanks round it this time, the counterpart to the all-blank
        // default: it must arrive trimmed, not as null.
        values.domainEmail = QStringLiteral(" hello@annsbakery.com ");
        fillSignup(h, values);
        h.click("createAccountButton");
        // On to the tour, which a signed-out user cannot see: the sign-in page.
        QTRY_COMPARE_WITH_TIMEOUT(h.router().currentLocation(), QStringLiteral("/login"), kPasswordWorkTimeoutMs);

        const QList<RecordedRequest> signups = server.requestsTo(QStringLiteral("/auth/v1/signup"));
        // The form is sent once; a repeated request could create or disturb an account.
        QCOMPARE(signups.size(), 1);
        const QVariantMap expected{{QStringLiteral("first_name"), QStringLiteral("Ann")},
                                   {QStringLiteral("last_name"), QStringLiteral("Lee")},
                                   {QStringLiteral("business_name"), QStringLiteral("Ann's Bakery")},
                                   {QStringLiteral("business_domain_email"), QStringLiteral("hello@annsbakery.com")}};
        QCOMPARE(signups.first().json().value(QStringLiteral("data")).toMap(), expected);
        QCOMPARE(signups.first().json().value(QStringLiteral("password")).toString(), values.password);
        QCOMPARE(signups.first().json().value(QStringLiteral("email")).toString(), values.email);
        // Without a session the profile cannot be written in the user's name, so it must not even
        // be tried.
        for (const RecordedRequest &request : server.requests())
            QVERIFY2(!request.path().contains(QLatin1String("profiles")), qPrintable(request.path()));
        // The controller knows the new user although there is no session, so a user there does not
        // by itself mean being signed in.
        QCOMPARE(h.container.read(authControllerProvider)->email, values.email);
    }

    void firstSignInWritesTheProfileOfTheSignUp()
    {
        const QString email = newAddress();
        const QString password = QStringLiteral("Str0ng!pass");
        const QVariantMap metadata{{QStringLiteral("first_name"), QStringLiteral("Ann")},
                                   {QStringLiteral("last_name"), QStringLiteral("Lee")},
                                   {QStringLiteral("business_name"), QStringLiteral("Ann's Bakery")},
                                   {QStringLiteral("business_domain_email"), QStringLiteral("hello@annsbakery.com")}};
        // The state a confirmed sign-up leaves behind: the values are in the metadata and there is
        // no profile row.
        const QString id = makeAccount(email, password, QVariant(), metadata);
        {
            AuthHarness h(localClient(), m_backend->clock());
            fillLogin(h, email, password);
            h.click("loginButton");
            QTRY_COMPARE_WITH_TIMEOUT(h.router().currentLocation(), QStringLiteral("/onboarding"), kPasswordWorkTimeoutMs);
            const std::optional<Row> profile = profileOf(h.client(), id);
            QVERIFY(profile);
            // The metadata keys are the column names of the profile, so the values can be compared
            // key by key.
            for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
                QCOMPARE(profile->value(it.key()), it.value());
            // The name written a moment ago also reaches the settings record during the same
            // sign-in.
            QCOMPARE(h.preferences.getString(id + kBusinessNameKey), std::optional<QString>(QStringLiteral("Ann's Bakery")));

            // Edited later in the settings; a row that exists is never written from the metadata.
            runTask(ProfileRepository(h.client()).updateProfile(QStringLiteral("Ann"), QStringLiteral("Lee"),
                                                                QStringLiteral("Ann & Co"), std::nullopt));
            runTask(h.client().auth().signOut());
        }
        // A new harness has empty preferences, so the name checked at the end can only come from
        // the server. The tour record is missing as well, which is why the tour opens again.
        AuthHarness h(localClient(), m_backend->clock());
        fillLogin(h, email, password);
        h.click("loginButton");
        QTRY_COMPARE_WITH_TIMEOUT(h.router().currentLocation(), QStringLiteral("/onboarding"), kPasswordWorkTimeoutMs);
        // The metadata still says "Ann's Bakery"; "Ann & Co" shows that the existing row was left
        // as it was and is also what was copied to the settings.
        QCOMPARE(profileOf(h.client(), id)->value(QStringLiteral("business_name")).toString(), QStringLiteral("Ann & Co"));
        QCOMPARE(h.preferences.getString(id + kBusinessNameKey), std::optional<QString>(QStringLiteral("Ann & Co")));
    }
};

VORMELD_TEST_MAIN(TestAuthFlows)
#include "tst_auth_flows.moc"
