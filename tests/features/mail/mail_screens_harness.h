#pragma once

// The mail screens offscreen against the in-process local backend: the mail
// harness's user, replies and recorded calls, and a container for the screens
// that also has a preference store (the settings record's signature fields),
// a speech synthesizer (the conversation page's read-back) and the router.

#include "mail_harness.h"

#include "platform/prefs/preference_store.h"
#include "platform/speech/speech_synthesizer.h"
#include "router/router_provider.h"
#include "ui/widgets/message_bar.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>
#include <QWidget>

namespace vormeld::test {

// Lets queued work run: deferred calls, posted deletes, one-turn disposals.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Shown within its window (whether or not the window is on screen).
inline bool shown(const QWidget *widget)
{
    return widget && widget->isVisibleTo(widget->window());
}

// The JSON object of a request body.
inline QJsonObject bodyOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

class MailScreens
{
public:
    MailScreens()
        : container({override(backendClientProvider, mail.user.client.get()),
                     override(clockProvider, static_cast<Clock *>(&mail.clock())),
                     override(urlLauncherProvider, static_cast<UrlLauncher *>(&mail.launcher)),
                     override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
                     override(speechSynthesizerProvider, static_cast<SpeechSynthesizer *>(&synthesizer)),
                     override(speechRecognizerProvider, static_cast<SpeechRecognizer *>(nullptr)),
                     override(gmailOAuthSettingsProvider, mail.container.read(gmailOAuthSettingsProvider))})
    {
    }

    // The signed-in user's account of `table` ("gmail_tokens", "domain_mail_accounts"),
    // as the connection check finds it.
    template<typename P>
    void connect(const P &connection, const QString &table, const QVariant &address)
    {
        mail.connectAccount(table, address);
        container.read(connection);
        // A holder made before the row finds it on the next token refresh.
        runTask(mail.client().auth().refreshSession());
        if (!waitFor([&] { return container.read(connection).isConnected; }))
            qFatal("the %s row was not found", qPrintable(table));
    }

    MailHarness mail;
    InMemoryPreferenceStore preferences;
    InMemorySpeechSynthesizer synthesizer;
    ProviderContainer container;
};

// A window holding one page, shown.
struct PageWindow
{
    explicit PageWindow(QWidget *page, QSize size = QSize(900, 760)) : page(page)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window.resize(size);
        window.show();
        settle();
    }

    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return window.findChild<T *>(QString::fromLatin1(name));
    }
    QString messageBar() const
    {
        const MessageBar *bar = MessageBar::current(&window);
        return bar && bar->isVisible() ? bar->text() : QString();
    }

    QWidget window;
    QWidget *page;
};

} // namespace vormeld::test
