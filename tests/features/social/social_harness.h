#pragma once

// What the social screens' tests share: encoded pictures, canned server
// function replies, and a signed-in user on the local backend with the
// container the screens read and a window to show them in.

#include "data/core_providers.h"
#include "localbackend/local_backend.h"
#include "platform/files/image_picker.h"
#include "platform/prefs/preference_store.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "ui/widgets/message_bar.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <memory>

namespace vormeld::test {

// A one-colour picture of `size` encoded as `format` ("PNG", "JPG").
inline QByteArray encodedImage(QSize size, const QColor &colour, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A small PNG as the image picker hands it over.
inline PickedImage photo(const QString &name)
{
    return {encodedImage(QSize(40, 30), Qt::darkGreen, "PNG"), name, QString(), QStringLiteral("image/png")};
}

// A server function that answers `status` and `body` as JSON, after `delay`
// on the backend's clock.
inline localbackend::FunctionHandler answer(int status, QByteArray body, std::chrono::milliseconds delay = {})
{
    return [status, body, delay](const localbackend::FunctionCall &, localbackend::FunctionContext &) {
        return localbackend::FunctionReply{status, body, "application/json", delay};
    };
}

// The first user of a local backend, signed in, and the container the social
// screens read: its client, the backend's clock, in-memory preferences, a
// scripted image picker and a router at "/social".
struct SocialHarness
{
    BackendFixture f;
    BackendFixture::User &user = f.user();
    InMemoryPreferenceStore preferences;
    ScriptedImagePicker picker;
    std::shared_ptr<Router> router = std::make_shared<Router>(appRouteTable(), QStringLiteral("/social"));
    ProviderContainer container{{override(backendClientProvider, user.client.get()),
                                 override(clockProvider, static_cast<Clock *>(&f.clock())),
                                 override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
                                 override(imagePickerProvider, static_cast<ImagePicker *>(&picker)),
                                 override(routerProvider, router)}};
    QWidget window;

    explicit SocialHarness(QSize windowSize) { window.resize(windowSize); }

    void addAccount(const QString &platform, const QString &name, const QString &pageId, const QString &at)
    {
        runTask(user.client->from("social_accounts")
                    .insert({{"user_id", user.id}, {"platform", platform}, {"account_name", name},
                             {"page_id", pageId}, {"created_at", at}})
                    .execute());
    }
    // Inserts a post of the user with `columns`; answers its id.
    QString addPost(const QVariantMap &columns)
    {
        Row row{{"user_id", user.id}};
        row.insert(columns);
        return runTask(user.client->from("social_posts").insert(row).select("id").single()).value("id").toString();
    }
    Row post(const QString &id)
    {
        return runTask(user.client->from("social_posts").select().eq("id", id).single());
    }
    // The text of the message bar showing on the window, if any.
    QString message() const
    {
        MessageBar *bar = MessageBar::current(&window);
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    // Shows the window and waits until it is on screen.
    void showWindow()
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not shown");
    }
};

// The same with one screen of `Screen` shown in the window.
template<typename Screen>
struct ScreenHarness : SocialHarness
{
    Screen *screen = nullptr;

    using SocialHarness::SocialHarness;

    template<typename W = QWidget>
    W *find(const char *name) const
    {
        return screen->template findChild<W *>(QLatin1String(name));
    }
    bool shown(const char *name) const
    {
        QWidget *w = find(name);
        return w && w->isVisibleTo(screen);
    }
};

} // namespace vormeld::test
