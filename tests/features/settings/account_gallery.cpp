// Renders the account side of the settings page (social accounts, the two
// administrator cards, account actions, deletion), its dialogs, contact support
// and the team page to PNG files, to look at:
//   xvfb-run -s "-screen 0 1400x2400x24" vormeld-account-gallery [output folder, default /tmp/account-shots]

#include "data/admin_role_provider.h"
#include "features/settings/account_cards.h"
#include "features/settings/admin_cards.h"
#include "features/settings/contact_support_screen.h"
#include "features/settings/team_screen.h"
#include "data/repositories/team_repository.h"
#include "platform/launcher/url_launcher.h"
#include "platform/notify/desktop_notifier.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "settings_harness.h"
#include "support/backend_fixture.h"
#include "support/gallery.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace vormeld;
using namespace vormeld::test;

// Renders the scenes to PNG files after putting the data they show into one shared local backend.
// The user is made an administrator and the rows for accounts, versions and logs are inserted
// first, since the pages opened later show them. Each scene then builds its own harness on the
// same client, loads the settings, sets a theme where the picture needs one, opens a page and
// saves the shot. The dialogs are opened, filled and closed one after another over a single page.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/account-shots");
    QDir().mkpath(out);

    BackendFixture f;
    BackendFixture::User &user = f.user();
    f.backend().setUserRole(user.email, QStringLiteral("admin"));
    // The role was changed at the backend, not in this client, so the session is refreshed before
    // a page depends on the role.
    runTask(user.client->auth().refreshSession());
    f.backend().insertRowAsService("social_accounts", {{"user_id", user.id}, {"platform", "facebook"},
                                                       {"account_name", "Lee Roofing"}, {"page_id", "p1"}});
    // A forced Windows update with a download address; the Android row below sets neither column,
    // so both shapes of row are present.
    f.backend().insertRowAsService("app_versions", {{"platform", "windows"}, {"version", "0.0.0"}, {"force_update", true},
                                                    {"download_url", "https://dl.example/setup.msix"}});
    f.backend().insertRowAsService("app_versions", {{"platform", "android"}, {"version", "1.0.9"}});
    f.backend().insertRowAsService("oauth_debug_logs", {{"user_id", user.id}, {"pages_found", 0},
                                                        {"log", "[1] token exchange: ok\n[2] /me/accounts: {\"data\":[]}\n"
                                                                "[3] business pages: none"}});
    RecordingUrlLauncher launcher;
    InMemoryDesktopNotifier notifier;

    for (const char *theme : {"plain_light", "blue_ice_dark"}) {
        SettingsHarness h(*user.client);
        h.loadSettings();
        runTask(h.notifier().setTheme(QString::fromLatin1(theme)));
        h.open({760, 2300});
        for (settings::SettingsSection *section : h.screen->sections()) {
            // The sections from index 7 on belong to this picture, so a section added before them
            // moves the limit.
            const bool ours = h.screen->sections().indexOf(section) >= 7;
            // A click toggles, so it is sent only when the state is wrong: an open section at
            // index 2 is closed, a closed one at index 7 is opened, and an open one at index 8 is
            // left alone.
            if (ours != section->isExpanded())
                QTest::mouseClick(section->header(), Qt::LeftButton);
        }
        galleryPause(600);
        // The button may be absent, and then the picture is taken without the click. After a
        // click, the second pause gives the log time to arrive.
        if (auto *load = h.screen->findChild<QPushButton *>("loadLogButton"))
            QTest::mouseClick(load, Qt::LeftButton);
        galleryPause(600);
        saveWindowShot(*h.root, out, QStringLiteral("account-sections-") + QLatin1String(theme), 300);
    }

    {
        SettingsHarness h(*user.client);
        h.loadSettings();
        h.open({760, 900});
        auto *dialog = new settings::ChangePasswordDialog(h.container, h.screen);
        dialog->open();
        // Five letters are submitted before the shot, so the picture shows how the dialog answers
        // a short password.
        dialog->findChild<QLineEdit *>("newPasswordField")->setText("short");
        QTest::mouseClick(dialog->findChild<QPushButton *>("updatePasswordButton"), Qt::LeftButton);
        saveScreenShot(*h.root, out, QStringLiteral("change-password"), 300);
        // Closed before the next one opens, so that a screen shot doesn't hold two dialogs.
        dialog->close();

        auto *final = new settings::FinalDeleteDialog(h.screen);
        final->open();
        final->field()->setText("DELETE");
        saveScreenShot(*h.root, out, QStringLiteral("delete-final"), 300);
        final->close();

        auto *publish = new settings::PublishVersionDialog("Windows", "2.0.1", "http://dl.example", true, h.screen);
        publish->open();
        // Publishing is tried with an http address, and the shot holds the dialog's answer.
        QTest::mouseClick(publish->publishButton(), Qt::LeftButton);
        saveScreenShot(*h.root, out, QStringLiteral("publish-dialog"), 300);
        publish->close();
    }

    {
        SettingsHarness h(*user.client);
        h.loadSettings();
        runTask(h.notifier().setTheme(QStringLiteral("green_ice")));
        ProviderContainer support({override(backendClientProvider, user.client.get()),
                                   override(supportEmailProvider, QStringLiteral("support@vormeld.ai"))});
        h.open({760, 1000}, new ContactSupportScreen(support, std::nullopt,
                                                     QStringLiteral("Flagged AI response:\n\n\"Totally wrong\"")));
        saveWindowShot(*h.root, out, QStringLiteral("contact-support"), 400);
    }

    // After the mail program opened with the message (no mailbox connected).
    for (const char *theme : {"plain_light", "blue_ice_dark"}) {
        SettingsHarness h(*user.client);
        h.loadSettings();
        runTask(h.notifier().setTheme(QString::fromLatin1(theme)));
        // Hands the message to the recording launcher instead of the desktop's own. The cast gives
        // the override the base pointer type.
        ProviderContainer support({override(backendClientProvider, user.client.get()),
                                   override(urlLauncherProvider, static_cast<UrlLauncher *>(&launcher)),
                                   override(supportEmailProvider, QStringLiteral("support@vormeld.ai"))});
        auto *screen = new ContactSupportScreen(support);
        h.open({760, 900}, screen);
        screen->findChild<QPlainTextEdit *>(QStringLiteral("issueDescription"))->setPlainText(QStringLiteral("It crashed"));
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("sendToSupport")), Qt::LeftButton);
        // Sending goes on in the event loop after the click, so this waits up to ten seconds for
        // isSent(). Without the check, an unsent form could be saved as the picture of a sent one.
        if (!QTest::qWaitFor([&] { return screen->isSent(); }, 10000))
            qFatal("The support message was never handed over");
        saveWindowShot(*h.root, out, QStringLiteral("support-opened-") + QLatin1String(theme), 300);
    }

    {
        const TeamRepository team(*user.client, f.clock());
        runTask(team.invite(QStringLiteral("bob@example.com")));
        runTask(team.invite(QStringLiteral("a-very-long-address-of-a-colleague@subdomain.example.com")));
        // Inserted with the status active, next to the two invites made through the repository, so
        // the list has both before the page opens.
        f.backend().insertRowAsService("team_members", {{"owner_user_id", user.id}, {"member_email", "cleo@example.com"},
                                                        {"status", "active"}});
        SettingsHarness h(*user.client);
        h.loadSettings();
        runTask(h.notifier().setTheme(QStringLiteral("plain_light")));
        h.open({760, 900}, new TeamScreen(h.container));
        galleryPause(500);
        saveWindowShot(*h.root, out, QStringLiteral("team"), 400);
    }
    return 0;
}
