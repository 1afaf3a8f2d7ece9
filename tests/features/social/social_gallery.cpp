// Renders the Social page, the post form and the account picker to PNG files:
//   xvfb-run vormeld-social-gallery [output folder, default /tmp/social-shots]

#include "data/core_providers.h"
#include "data/repositories/social_accounts_repository.h"
#include "features/social/account_picker.h"
#include "features/social/social_post_form.h"
#include "features/social/social_screen.h"
#include "platform/files/image_picker.h"
#include "platform/prefs/preference_store.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "support/backend_fixture.h"
#include "support/gallery.h"
#include "support/run_task.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>

using namespace vormeld;
using namespace vormeld::test;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    applyTheme(app, AppThemeConfig::fromId(QStringLiteral("green_ice")), 1.0);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/social-shots");
    QDir().mkpath(out);
    BackendFixture f;
    BackendFixture::User &user = f.user();
    const auto add = [&](const char *table, Row row) {
        row.insert("user_id", user.id);
        runTask(user.client->from(table).insert(row).execute());
    };
    add("social_accounts", {{"platform", "facebook"}, {"account_name", "Corner Cafe"}, {"page_id", "p1"},
                            {"created_at", "2026-01-01T00:00:00Z"}});
    add("social_accounts", {{"platform", "facebook"}, {"account_name", "Corner Cafe Events"}, {"page_id", "p2"},
                            {"created_at", "2026-01-02T00:00:00Z"}});
    const QDateTime now = f.clock().now();
    add("social_posts", {{"content", "Fresh spring menu is here! Come taste our new seasonal dishes made with local "
                                     "ingredients, every day from 11 until late."},
                         {"hashtags", "#spring #menu #local"}, {"platform", "facebook"}, {"status", "scheduled"},
                         {"scheduled_for", now.addSecs(5 * 3600).toUTC().toString(Qt::ISODateWithMs)},
                         {"scheduled_fb_page_id", "p1"}});
    add("social_posts", {{"content", "Weekend sale: 20% off all pastries."}, {"platform", "both"}, {"status", "failed"},
                         {"post_error", "The page token expired. Reconnect Facebook in Settings."}});
    add("social_posts", {{"content", "Thank you for a wonderful first year!"}, {"hashtags", "#thankyou"},
                         {"platform", "facebook"}, {"status", "posted"},
                         {"media_urls", QVariantList{"https://example.invalid/video.mp4"}}});

    InMemoryPreferenceStore preferences;
    ScriptedImagePicker picker;
    ProviderContainer container({override(backendClientProvider, user.client.get()),
                                 override(clockProvider, static_cast<Clock *>(&f.clock())),
                                 override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
                                 override(imagePickerProvider, static_cast<ImagePicker *>(&picker)),
                                 override(routerProvider, std::make_shared<Router>(appRouteTable(), "/social"))});
    QWidget window;
    window.resize(720, 960);
    auto *screen = new SocialScreen(container, &window);
    screen->resize(window.size());
    window.show();
    saveWindowShot(window, out, "social-page", 1500);

    SocialPostForm *form = SocialPostForm::open(screen, container);
    form->findChild<QPlainTextEdit *>("topicEdit")->setPlainText("New spring menu");
    saveWindowShot(window, out, "post-form", 800);
    runTask(form->generate());
    saveWindowShot(window, out, "post-form-generated", 800);
    auto choosing = AccountPicker::choose(form, presentAccounts(container.read(socialAccountsProvider)), "both");
    saveWindowShot(window, out, "account-picker", 800);
    return 0;
}
