// Renders the share sheet's posting and e-mail sections to PNG files: without
// accounts, with a page and an Instagram account (without a caption, both on,
// posted with a failure), the question before posting and "Email sent!":
//   xvfb-run vormeld-share-send-gallery [output folder, default /tmp/share-send-shots]

#include "data/core_providers.h"
#include "features/schedule/share_send_sections.h"
#include "features/schedule/share_send_widgets.h"
#include "platform/prefs/preference_store.h"
#include "support/backend_fixture.h"
#include "support/gallery.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vormeld;
using namespace vormeld::localbackend;
using namespace vormeld::test;

namespace {

// Builds the share sheet's sending sections over a local backend whose functions give canned
// replies, and photographs them as the accounts, caption and image change. Each scene makes its
// own Host, which fills the sections and shows them in a window, then clicks the real buttons
// found by object name. The scenes share one container and one backend, so their order matters:
// the first must run before the accounts are inserted, and the posting reply is set just before
// the scene that confirms a post.
FunctionHandler answer(int status, QByteArray body)
{
    // Captures by value, since the handler is called long after this function's arguments are
    // gone.
    return [status, body](const FunctionCall &, FunctionContext &) {
        return FunctionReply{status, body, "application/json", {}};
    };
}

// The window owns the sections through its layout, so the bare pointer is valid for as long as the
// Host is. Each Host sits in a block of its own, which closes its window before the next scene.
struct Host
{
    QWidget window;
    ShareSendSections *sections;

    Host(ProviderContainer &container, const std::optional<QString> &image)
    {
        window.resize(460, 760);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        sections = new ShareSendSections(container);
        sections->setCaption(QStringLiteral("Join us for the Spring Open Day this Saturday! #OpenDay"));
        sections->setShareText(QStringLiteral("\U0001F4C5 EVENT: Spring Open Day\n\U0001F464 Ann"));
        sections->setImageUrl(image);
        layout->addWidget(sections);
        layout->addStretch();
        window.show();
    }
    // Gives null for an unknown name or a wrong type; the callers below use the result directly,
    // so renaming a widget in the sections means changing it here too.
    template<typename W = QWidget>
    W *find(const char *name) const
    {
        return sections->findChild<W *>(QLatin1String(name));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    applyTheme(qapp, AppThemeConfig::fromId(QStringLiteral("green_ice")), 1.0);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/share-send-shots");
    QDir().mkpath(out);

    BackendFixture f;
    InMemoryPreferenceStore preferences;
    ProviderContainer container{{override(backendClientProvider, f.user().client.get()),
                                 override(clockProvider, static_cast<Clock *>(&f.clock())),
                                 override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences))}};
    // Answers every send with success and an empty object, so no mail server is needed.
    f.backend().setFunctionHandler("mail_smtp_send", answer(200, "{}"));

    {
        // Scoped so that this window is gone before the accounts are added.
        Host host(container, std::nullopt);
        saveWindowShot(host.window, out, QStringLiteral("no-accounts"), 600);
    }

    // Writes as the service and not through the user's client, so the user's id has to be given in
    // the row. The creation times lie a day apart, which gives the accounts a definite order.
    const auto add = [&](const QString &platform, const QString &name, const QString &pageId, const QString &at) {
        f.backend().insertRowAsService("social_accounts", {{"user_id", f.user().id}, {"platform", platform},
                                                           {"account_name", name}, {"page_id", pageId},
                                                           {"created_at", at}});
    };
    add("facebook", "Corner Cafe", "fb-1", "2026-01-01T10:00:00Z");
    add("facebook", "Corner Cafe Events and Catering", "fb-2", "2026-01-02T10:00:00Z");
    add("instagram", "cafe.gram", "ig-1", "2026-01-03T10:00:00Z");

    {
        Host host(container, std::nullopt);
        galleryPause(600);
        // The Host starts with a caption, so it is cleared here for the picture and put back
        // before the post button is tried.
        host.sections->setCaption(QString());
        saveWindowShot(host.window, out, QStringLiteral("accounts-facebook-no-caption"), 300);
        host.sections->setCaption(QStringLiteral("Join us for the Spring Open Day this Saturday!"));
        host.find<QAbstractButton>("instagramChip")->click();
        saveWindowShot(host.window, out, QStringLiteral("accounts-both-no-image"), 400);
        host.find<QPushButton>("postNowButton")->click();
        galleryPause(300);
        // The question is open without blocking, which is why it can be looked up and pictured
        // after the click. Cancelling leaves this scene without a post.
        if (auto *dialog = host.sections->findChild<QDialog *>("postConfirmDialog")) {
            dialog->grab().save(out + QStringLiteral("/question.png"));
            dialog->findChild<QPushButton *>("cancelButton")->click();
        }
    }

    // A status of 200 with one result and one error: Facebook succeeds and Instagram fails in the
    // same reply, so a single picture shows both outcomes.
    f.backend().setFunctionHandler(
        "post_to_social", answer(200, R"({"results":{"facebook":"ok"},"errors":{"instagram":"An image is required"}})"));
    {
        Host host(container, QStringLiteral("https://images.example/open-day.png"));
        galleryPause(600);
        host.find<QAbstractButton>("instagramChip")->click();
        galleryPause(300);
        host.find<QPushButton>("postNowButton")->click();
        galleryPause(300);
        if (auto *dialog = host.sections->findChild<QDialog *>("postConfirmDialog"))
            dialog->findChild<QPushButton *>("confirmButton")->click();
        // Longer than the pauses before it, to let the reply come back and be shown before the
        // e-mail part starts.
        galleryPause(800);
        host.find<QLineEdit>("recipientField")->setText(QStringLiteral("ann@example.com, bo@example.com"));
        host.find<QPushButton>("sendEmailButton")->click();
        saveWindowShot(host.window, out, QStringLiteral("posted-with-errors"), 400);
        // Replaces the two addresses with a single one and sends again for the last picture.
        host.find<QLineEdit>("recipientField")->setText(QStringLiteral("ann@example.com"));
        host.find<QPushButton>("sendEmailButton")->click();
        saveWindowShot(host.window, out, QStringLiteral("email-sent"), 800);
    }
    return 0;
}
