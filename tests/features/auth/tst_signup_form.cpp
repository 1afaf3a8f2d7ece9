// The sign-up form on its own: the password rules, the checklist that follows
// each keystroke, and the field checks that keep a bad form from being sent.

#include "auth_harness.h"
#include "features/auth/password_rules.h"
#include "support/recording_server.h"
#include "support/test_main.h"

#include <QAction>
#include <QLabel>
#include <QTest>

using namespace vormeld;
using namespace vormeld::test;

// Checks the password rules directly through PasswordRules, then drives the sign-up page as a user
// would, by typing, pressing buttons and reading the messages. The page tests build a fresh
// harness through signupPage(), while one recording server and one clock are shared by the whole
// class. The server has to be started in initTestCase() before a page is built, because its
// address goes into the client's configuration. Whether a form was accepted is judged by the
// requests the server recorded, not by a successful reply.
class TestSignupForm : public QObject
{
    Q_OBJECT
private:
    RecordingServer m_server;
    ManualClock m_clock;

    // The sign-up page over a client of the recording server, which sees every
    // request the page would send.
    std::unique_ptr<AuthHarness> signupPage()
    {
        // The factory captures this and refers to m_clock, so the harness must not outlive the
        // test object. The tests keep it in a local variable, which ensures that.
        auto h = std::make_unique<AuthHarness>(
            [this](SecretStore &secrets) {
                BackendConfig config;
                config.url = m_server.url();
                config.anonKey = QStringLiteral("anon-key");
                return std::make_unique<BackendClient>(config, m_clock, secrets);
            },
            m_clock);
        h->router().go(QStringLiteral("/signup"));
        // Cleared after the navigation, so that requests recorded from an earlier test, or up to
        // this point while opening the page, don't count in the later checks that nothing was
        // sent.
        m_server.clearRequests();
        return h;
    }

    // Reads the rule state from the "met" property of the widgets rule0 to rule4. Their order is
    // that of the rules: length, upper case, lower case, digit, special. All five must exist on
    // the page, since the lookup result is used without a null check.
    static QList<bool> checklist(const AuthHarness &h)
    {
        QList<bool> met;
        for (int i = 0; i < 5; ++i)
            met << h.page()->findChild<QWidget *>(QStringLiteral("rule%1").arg(i))->property("met").toBool();
        return met;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        // Every request is answered with status 500, so no sign-up succeeds here. The tests need
        // only the fact that a request arrived.
        m_server.setHandler([](const RecordedRequest &) { return CannedReply::json(500, "{}"); });
    }

    void passwordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QList<bool>>("rules"); // length, upper, lower, digit, special
        // True only in the rows where all five rules are met; one unmet rule makes a password not
        // strong.
        QTest::addColumn<bool>("strong");
        using L = QList<bool>;
        QTest::newRow("eight, all kinds") << "Abcdef1!" << L{true, true, true, true, true} << true;
        QTest::newRow("seven") << "Abcde1!" << L{false, true, true, true, true} << false;
        QTest::newRow("plus is not special") << "Abcdef1+" << L{true, true, true, true, false} << false;
        QTest::newRow("blank is not special") << "Abcdef1 x" << L{true, true, true, true, false} << false;
        QTest::newRow("hyphen and underscore") << "Abcdef1-_" << L{true, true, true, true, true} << true;
        QTest::newRow("double quote and bar") << "abcdeF1\"|" << L{true, true, true, true, true} << true;
        // None of these marks counts as special: a single one that did would turn the last rule
        // true.
        QTest::newRow("brackets and tilde") << "Abcdef1[]~`'=/\\" << L{true, true, true, true, false} << false;
        // The lower-case rule is met by the plain x and y, not by õ or ü. Upper case stays unmet
        // because À, É and Î are the only capitals.
        QTest::newRow("accented letters count for neither")
            << QStringLiteral(u"ÀÉÎõü1!xy") << L{true, false, true, true, true} << false;
        // Each emoji takes two UTF-16 code units, so the length is 4 + 2 * 2 = 8 and just passes,
        // although a reader sees six characters.
        QTest::newRow("code units, not characters")
            << QStringLiteral(u"Ab1!😀😀") << L{true, true, true, true, true} << true;
        QTest::newRow("empty") << "" << L{false, false, false, false, false} << false;
    }

    void passwordRules()
    {
        QFETCH(QString, password);
        QFETCH(QList<bool>, rules);
        QFETCH(bool, strong);
        const PasswordRules r = PasswordRules::of(password);
        const auto list = r.list();
        // The list is held in a local so that begin and end belong to the same object, and copied
        // to a QList<bool> because QCOMPARE needs the type of the column.
        QCOMPARE(QList<bool>(list.begin(), list.end()), rules);
        QCOMPARE(r.isStrong(), strong);
    }

    void checklistFollowsEachKeystroke()
    {
        const auto h = signupPage();
        using L = QList<bool>;
        QCOMPARE(checklist(*h), (L{false, false, false, false, false}));
        QLineEdit *password = h->edit("passwordField");
        // Each step adds to the text already typed. After "#" the field holds "aB3#", four units
        // with only the length unmet; "cdef" brings it to eight.
        const std::pair<const char *, L> steps[] = {
            {"a", {false, false, true, false, false}},  {"B", {false, true, true, false, false}},
            {"3", {false, true, true, true, false}},    {"#", {false, true, true, true, true}},
            {"cdef", {true, true, true, true, true}},
        };
        for (const auto &[keys, met] : steps) {
            QTest::keyClicks(password, QString::fromLatin1(keys));
            // Compared with no wait, so the checklist must be updated while the key event is
            // handled.
            QCOMPARE(checklist(*h), met);
        }
        // Back to seven units: a rule once met must become unmet again.
        QTest::keyClick(password, Qt::Key_Backspace);
        QCOMPARE(checklist(*h), (L{false, true, true, true, true}));
        // Typing runs no field check.
        QCOMPARE(h->fieldError("passwordField"), QString());
        QCOMPARE(h->fieldError("confirmPasswordField"), QString());
        QVERIFY(m_server.requests().isEmpty());
    }

    void passwordsAreHiddenUntilTheEyeIsPressed()
    {
        const auto h = signupPage();
        for (const char *name : {"passwordField", "confirmPasswordField"}) {
            QLineEdit *edit = h->edit(name);
            // Both fields use the same object name for this action, so the search has to start
            // from the field and not from the page.
            auto *eye = h->child<LabeledTextField>(name)->findChild<QAction *>(QStringLiteral("togglePasswordVisibility"));
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            eye->trigger();
            QCOMPARE(edit->echoMode(), QLineEdit::Normal);
            eye->trigger();
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
        }
        // Each field has its own flag.
        h->child<LabeledTextField>("passwordField")->findChild<QAction *>(QStringLiteral("togglePasswordVisibility"))->trigger();
        // The loop left both fields hidden, so only the one trigger above could have revealed this
        // one.
        QCOMPARE(h->edit("confirmPasswordField")->echoMode(), QLineEdit::Password);
    }

    // Each row: what is typed into one field of an otherwise valid form, and the
    // messages then shown under the fields; with any message, nothing is sent.
    void fieldChecks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QVariantMap>("errors");
        const auto only = [](const char *field, const char *message) {
            return QVariantMap{{QLatin1String(field), QLatin1String(message)}};
        };
        const auto row = [](const char *name, const char *field, const QString &value, const QVariantMap &errors) {
            QTest::newRow(name) << QString::fromLatin1(field) << value << errors;
        };
        row("first name blank", "firstNameField", "  ", only("firstNameField", "Required"));
        row("last name empty", "lastNameField", "", only("lastNameField", "Required"));
        row("business name blank", "businessNameField", " ", only("businessNameField", "Required"));
        row("email blank", "emailField", "   ", only("emailField", "Required"));
        row("email without full stop", "emailField", "ann@example", only("emailField", "Enter a valid email"));
        row("email without at sign", "emailField", "ann.example.com", only("emailField", "Enter a valid email"));
        // The only full stop is before the at sign, and the address still passes. An empty map
        // means that the form is expected to be sent.
        row("email with both, anywhere", "emailField", "ann.lee@example", {});
        // The confirmation keeps its valid text, so emptying the password also causes a mismatch.
        // An empty password reports "Required", not the message for a weak one.
        row("password empty", "passwordField", "",
            {{QStringLiteral("passwordField"), QStringLiteral("Required")},
             {QStringLiteral("confirmPasswordField"), QStringLiteral("Passwords do not match")}});
        row("password weak", "passwordField", "Abcde1!",
            {{QStringLiteral("passwordField"), QStringLiteral("Password does not meet requirements")},
             {QStringLiteral("confirmPasswordField"), QStringLiteral("Passwords do not match")}});
        row("confirmation empty", "confirmPasswordField", "", only("confirmPasswordField", "Required"));
        row("confirmation differs", "confirmPasswordField", "Str0ng!pasS ",
            only("confirmPasswordField", "Passwords do not match"));
        // The valid password ends in a blank. This row fails if blanks are trimmed before the two
        // are compared.
        row("confirmation without the blank", "confirmPasswordField", "Str0ng!pass",
            only("confirmPasswordField", "Passwords do not match"));
        row("domain e-mail invalid", "domainEmailField", "hello-at-annsbakery",
            only("domainEmailField", "Enter a valid email address"));
        row("domain e-mail without full stop", "domainEmailField", "hello@annsbakery",
            only("domainEmailField", "Enter a valid email address"));
        // This field is optional, and blanks alone count as not filled in.
        row("domain e-mail blank", "domainEmailField", "   ", {});
    }

    void fieldChecks()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QVariantMap, errors);
        const auto h = signupPage();
        const std::pair<const char *, QString> valid[] = {
            {"firstNameField", QStringLiteral("Ann")},          {"lastNameField", QStringLiteral("Lee")},
            {"emailField", QStringLiteral("ann@example.com")},  {"passwordField", QStringLiteral("Str0ng!pass ")},
            {"confirmPasswordField", QStringLiteral("Str0ng!pass ")}, {"businessNameField", QStringLiteral("Ann's")},
            {"domainEmailField", QString()},
        };
        for (const auto &[name, text] : valid)
            h->edit(name)->setText(text);
        // Must follow the loop, which would otherwise overwrite the value under test with the
        // valid one.
        h->edit(field.toLatin1().constData())->setText(value);
        h->click("createAccountButton");

        // Goes through all the fields, not just the changed one, so a stray message fails too. A
        // field missing from the map gives an empty string, meaning no message.
        for (const auto &[name, text] : valid)
            QCOMPARE(h->fieldError(name), errors.value(QLatin1String(name)).toString());
        if (errors.isEmpty()) {
            QTRY_COMPARE(m_server.requestsTo(QStringLiteral("/auth/v1/signup")).size(), 1);
        } else {
            // Gives pending events a chance to run, so that a request queued by the press could
            // show up before the check.
            QCoreApplication::processEvents();
            QVERIFY(m_server.requests().isEmpty());
            // The button must stay usable, or the user could not correct the form and try again.
            QVERIFY(h->child<QPushButton>("createAccountButton")->isEnabled());
        }
    }

    void fieldErrorsClearOnTheNextPress()
    {
        const auto h = signupPage();
        h->click("createAccountButton");
        for (const char *name : {"firstNameField", "lastNameField", "emailField", "passwordField",
                                 "confirmPasswordField", "businessNameField"})
            QCOMPARE(h->fieldError(name), QStringLiteral("Required"));
        QCOMPARE(h->fieldError("domainEmailField"), QString());
        h->edit("firstNameField")->setText(QStringLiteral("Ann"));
        // Only the first name was filled in, so this press must clear its message and keep the one
        // for the last name.
        h->click("createAccountButton");
        QCOMPARE(h->fieldError("firstNameField"), QString());
        QCOMPARE(h->fieldError("lastNameField"), QStringLiteral("Required"));
        QVERIFY(m_server.requests().isEmpty());
    }

    void signInGoesBackToTheSignInPage()
    {
        const auto h = signupPage();
        h->click("signInLink");
        QCOMPARE(h->router().currentLocation(), QStringLiteral("/login"));
        // A stack of one shows that the sign-in page did not go on top of the sign-up page.
        QCOMPARE(h->router().stack().size(), 1);
    }
};

VORMELD_TEST_MAIN(TestSignupForm)
#include "tst_signup_form.moc"
