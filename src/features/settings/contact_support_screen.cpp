/*
 * Takes a support message from the user and sends it through the connected mailbox, or failing
 * that through a mailto link. The constructor builds a form and a success page in one stack, and a
 * click on the send button starts the coroutine _send(). That routine checks the text, sets
 * m_sending and m_sent, and calls showState(), which turns the two flags into the visible page and
 * button. showOutcome() has to fill the success page before showState() turns to it. The screen
 * may be destroyed while the mailbox request is pending, so the coroutine checks for that before
 * touching a member again.
 */
#include "features/settings/contact_support_screen.h"

#include "data/core_providers.h"
#include "features/mail/domain_mail_connection.h"
#include "features/settings/card_widgets.h"
#include "features/settings/settings_section.h"
#include "features/settings/team_screen.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/error/error.h"
#include "platform/launcher/url_launcher.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "ui/theme/control_look.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_colors.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/page_frame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace {

// The fallback choice of the constructor, which looks up its position in the list. It has to stay
// one of the entries of categories(): a text not found there gives index -1, and the box would
// open with nothing selected.
const QString kDefaultCategory = QStringLiteral("Inappropriate AI-Generated Content");
const QString kSentByMail = QStringLiteral("Your support message has been sent. We'll get back to you as soon as possible.");
const QString kSentByProgram = QStringLiteral("Your mail program has opened with your message. Send it from there.");
// Only a message the mailbox has sent is called sent; the mail program may
// still be closed without sending.
const QString kSentTitle = QStringLiteral("Message Sent!");
const QString kOpenedTitle = QStringLiteral("Mail Program Opened");

struct Category
{
    QString label;
    AppIcon icon;
};

const QList<Category> &categories()
{
    // Built on the first call and kept from then on, so the returned reference stays valid. The
    // order here is the order in the drop-down.
    static const QList<Category> all{
        {kDefaultCategory, AppIcon::Flag},
        {QStringLiteral("AI Response Was Incorrect or Misleading"), AppIcon::Error},
        {QStringLiteral("AI Response Was Offensive"), AppIcon::Warning},
        {QStringLiteral("App Crash or Bug"), AppIcon::WrenchCircle},
        {QStringLiteral("Feature Not Working as Expected"), AppIcon::Gear},
        {QStringLiteral("Account or Login Issue"), AppIcon::Lock},
        {QStringLiteral("Data Missing or Incorrect"), AppIcon::Inbox},
        {QStringLiteral("Performance Issue (Slow / Freezing)"), AppIcon::Speed},
        {QStringLiteral("Other"), AppIcon::Info},
    };
    return all;
}

} // namespace

// The page's top bar with the way back.
QWidget *pushedPageBar(ProviderContainer &container, const QString &title)
{
    // Whether there is a page to go back to is decided once, when the bar is built. If there is
    // none, `back` stays an empty function and the bar gets no action. The lambda holds the router
    // by shared pointer, so the router lives at least as long as the stored action.
    const std::shared_ptr<Router> router = container.read(routerProvider);
    std::function<void()> back;
    if (router->canPop())
        back = [router] { router->pop(); };
    return pageTopBar(title, std::move(back)).bar;
}

const QStringList &ContactSupportScreen::issueCategories()
{
    // The labels keep the order of categories(), so an index in this list is also the row of the
    // same entry in the drop-down. The constructor relies on that when it preselects an issue.
    static const QStringList labels = [] {
        QStringList all;
        for (const Category &c : categories())
            all << c.label;
        return all;
    }();
    return labels;
}

// The container is kept by reference and must outlive the screen. The address is read once here,
// so the hint, the success page and the message all use the same one. The widgets made in the
// initialiser list have no parent yet; the layouts filled below take them in, and the stack and
// scroll area bring them under this screen.
ContactSupportScreen::ContactSupportScreen(ProviderContainer &container, std::optional<QString> category,
                                           std::optional<QString> context, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_supportEmail(container.read(supportEmailProvider)),
      m_category(new QComboBox),
      m_description(new QPlainTextEdit),
      m_descriptionError(
          settings::colouredLabel({}, TextStyle::BodySmall, settings::kFormErrorRed, QStringLiteral("descriptionError"))),
      m_hint(settings::styledLabel({}, TextStyle::BodySmall, QStringLiteral("sendHint"))),
      m_send(new BusyButton(QStringLiteral("Send to Support"))),
      m_pages(new QStackedWidget),
      m_successIcon(new QLabel),
      m_successTitle(settings::styledLabel(kSentTitle, TextStyle::HeadlineSmall, QStringLiteral("successTitle"))),
      m_successText(settings::styledLabel(kSentByMail, TextStyle::BodyMedium, QStringLiteral("successText")))
{
    setObjectName(QStringLiteral("ContactSupportScreen"));
    const QColor primary = style::brandPrimary();

    // The form.
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(10);
    auto *headerContent = new QWidget;
    auto *header = new QHBoxLayout(headerContent);
    header->setContentsMargins(0, 14, 0, 14);
    header->setSpacing(14);
    auto *agent = new QLabel;
    icons::setLabelIcon(agent, AppIcon::SupportAgent, primary, 36);
    header->addWidget(agent, 0, Qt::AlignTop);
    auto *headerTexts = new QVBoxLayout;
    auto *helpTitle = settings::styledLabel(QStringLiteral("We're here to help"), TextStyle::TitleMedium);
    helpTitle->setFont(style::unitFont(16, QFont::DemiBold));
    headerTexts->addWidget(helpTitle);
    auto *helpText = settings::styledLabel(QStringLiteral("Describe your issue below and we'll get back to you as soon as possible."),
                           TextStyle::BodyMedium);
    setTextColor(helpText, TextColor::Secondary);
    headerTexts->addWidget(helpText);
    header->addLayout(headerTexts, 1);
    column->addWidget(new settings::Card(headerContent));
    column->addSpacing(6);

    column->addWidget(settings::styledLabel(QStringLiteral("Issue Type"), TextStyle::TitleSmall));
    m_category->setObjectName(QStringLiteral("issueType"));
    m_category->setMinimumHeight(40);
    for (const Category &c : categories())
        m_category->addItem(icons::appIcon(c.icon, primary), c.label);
    // The check for a value comes first, so an absent category is never dereferenced. A category
    // that is not in the list, say from a changed route argument, falls back to the default
    // instead of leaving index -1.
    const QString preselected = category && issueCategories().contains(*category) ? *category : kDefaultCategory;
    m_category->setCurrentIndex(int(issueCategories().indexOf(preselected)));
    column->addWidget(m_category);
    column->addSpacing(6);

    column->addWidget(settings::styledLabel(QStringLiteral("Describe the Issue"), TextStyle::TitleSmall));
    m_description->setObjectName(QStringLiteral("issueDescription"));
    m_description->setPlaceholderText(QStringLiteral(
        "Please describe what happened, what you expected, and any steps to reproduce the issue…"));
    const int line = m_description->fontMetrics().lineSpacing();
    // The field grows between five and seven lines of its own font, plus 16 pixels for the frame
    // and margins. With a line spacing of 20 that is 116 to 156 pixels.
    m_description->setMinimumHeight(line * 5 + 16);
    m_description->setMaximumHeight(line * 7 + 16);
    if (context)
        m_description->setPlainText(*context);
    column->addWidget(m_description);
    // A hidden widget takes no room in the layout, so the error line leaves no gap until _send()
    // shows it.
    m_descriptionError->hide();
    column->addWidget(m_descriptionError);
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] { m_descriptionError->hide(); });

    auto *hintRow = new QHBoxLayout;
    hintRow->setSpacing(6);
    auto *hintIcon = new QLabel;
    hintIcon->setFixedSize(16, 16);
    hintRow->addWidget(hintIcon, 0, Qt::AlignTop);
    setTextColor(m_hint, TextColor::Secondary);
    hintRow->addWidget(m_hint, 1);
    column->addLayout(hintRow);
    // Words the hint for the way the message would go at present. _send() reads the connection
    // again when it starts, so the state at the click decides, not the one last written here.
    const auto showHint = [this, hintIcon](const DomainMailConnectionState &state) {
        const QColor color = VormeldAdaptive(this).textSecondary();
        icons::setLabelIcon(hintIcon, state.isConnected ? AppIcon::Send : AppIcon::Envelope, color, 16);
        m_hint->setText((state.isConnected ? QStringLiteral("Sends via your connected mail account to ")
                                           : QStringLiteral("Opens your email app to send to "))
                        + m_supportEmail);
    };
    // The state that watch() returns fills the hint at once, and the same function is handed over
    // for later changes. This has to come after hintIcon is created and placed, because the
    // function writes to it.
    showHint(container.watch(domainMailConnectionProvider, this, showHint));

    m_send->setObjectName(QStringLiteral("sendToSupport"));
    m_send->setIcon(icons::appIcon(AppIcon::Send, Qt::white));
    m_send->setMinimumHeight(44);
    setButtonStyle(m_send, ButtonStyle::Filled);
    column->addSpacing(6);
    column->addWidget(m_send);
    column->addStretch(1);
    // Clicks during a running send are dropped here, so one message is not sent twice. This works
    // because _send() sets m_sending before its first suspension, and a QCoro task runs up to that
    // point as soon as it is called.
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (!m_sending)
            fireAndForget(_send(), QStringLiteral("ContactSupportScreen._send"));
    });

    // The success view.
    auto *success = new QWidget;
    success->setObjectName(QStringLiteral("supportSuccess"));
    auto *successColumn = new QVBoxLayout(success);
    successColumn->setContentsMargins(32, 32, 32, 32);
    successColumn->setSpacing(12);
    successColumn->addStretch(1);
    m_successIcon->setObjectName(QStringLiteral("successIcon"));
    successColumn->addWidget(m_successIcon, 0, Qt::AlignHCenter);
    m_successTitle->setAlignment(Qt::AlignCenter);
    successColumn->addWidget(m_successTitle);
    m_successText->setAlignment(Qt::AlignCenter);
    successColumn->addWidget(m_successText);
    auto *address = settings::styledLabel(m_supportEmail, TextStyle::BodyMedium);
    address->setAlignment(Qt::AlignCenter);
    setTextColor(address, TextColor::Secondary);
    successColumn->addWidget(address);
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("supportDone"));
    setButtonStyle(done, ButtonStyle::Filled);
    done->setMinimumWidth(160);
    successColumn->addWidget(done, 0, Qt::AlignHCenter);
    successColumn->addStretch(2);
    // A screen reached without a page beneath it, for example as the first route, has nothing to
    // pop, so it goes to the settings page instead. The router is asked at the click, not when the
    // button is built.
    connect(done, &QPushButton::clicked, this, [this] {
        const std::shared_ptr<Router> router = m_container.read(routerProvider);
        if (router->canPop())
            router->pop();
        else
            router->go(QStringLiteral("/settings"));
    });

    // showState() picks pages by number: the form has to be added first as 0 and the success page
    // second as 1.
    m_pages->addWidget(settings::transparentScrollArea(form));
    m_pages->addWidget(success);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pushedPageBar(container, QStringLiteral("Contact Support")));
    layout->addWidget(m_pages, 1);
    showState();
}

QString ContactSupportScreen::selectedCategory() const
{
    return m_category->currentText();
}

QString ContactSupportScreen::successText() const
{
    return m_successText->text();
}

// Fills the labels of the success page without turning to it. The caller sets m_sent and calls
// showState() afterwards.
void ContactSupportScreen::showOutcome(bool sent)
{
    // A green check for a sent message; for one handed to the mail program,
    // the envelope it waits in.
    if (sent)
        icons::setLabelIcon(m_successIcon, AppIcon::CheckCircle, QColor(0xFF43A047u), 72);
    else
        icons::setLabelIcon(m_successIcon, AppIcon::Envelope, style::brandPrimary(), 72);
    m_successTitle->setText(sent ? kSentTitle : kOpenedTitle);
    m_successText->setText(sent ? kSentByMail : kSentByProgram);
}

QString ContactSupportScreen::successTitle() const
{
    return m_successTitle->text();
}

// Derives the page and the button from the two flags alone, so change the flags first and then
// call this. Nothing in the class sets m_sent back to false: once the success page is shown, it
// stays until the screen is left.
void ContactSupportScreen::showState()
{
    m_pages->setCurrentIndex(m_sent ? 1 : 0);
    m_send->setBusy(m_sending);
    m_send->setText(m_sending ? QStringLiteral("Opening email app…") : QStringLiteral("Send to Support"));
}

QCoro::Task<> ContactSupportScreen::_send()
{
    // Becomes null when the screen is destroyed, which may happen while the coroutine waits for
    // the backend.
    QPointer self = this;
    // Trimming makes a text of only spaces or line breaks count as empty, so it stops at the error
    // line before any flag is changed.
    const QString description = m_description->toPlainText().trimmed();
    if (description.isEmpty()) {
        m_descriptionError->setText(QStringLiteral("Please describe the issue"));
        m_descriptionError->show();
        co_return;
    }
    m_sending = true;
    showState();
    // Subject and body are fixed before the wait. Edits made meanwhile do not reach the mail
    // program, which gets the same text the mailbox was given. For the category "Other" the
    // subject is "Vormeld AI Support: Other", and the body starts with "Issue Type: Other", a
    // blank line and then the description.
    const QString category = selectedCategory();
    const QString subject = QStringLiteral("Vormeld AI Support: ") + category;
    const QString body = QStringLiteral("Issue Type: ") + category + QStringLiteral("\n\n") + description;
    ProviderContainer &container = m_container;
    const bool connected = container.read(domainMailConnectionProvider).isConnected;
    if (connected) {
        // The client, the name and the request are locals of the coroutine, so they stay alive
        // across the wait even if the screen does not.
        const FunctionsClient functions = container.read(backendClientProvider)->functions();
        const QString name = QStringLiteral("mail_smtp_send");
        const JsonObjectBuilder request{{QStringLiteral("toEmail"), m_supportEmail},
                                        {QStringLiteral("subject"), subject},
                                        {QStringLiteral("body"), body}};
        bool sent = false;
        try {
            const FunctionResponse reply = co_await functions.invoke(name, request);
            // Any other status counts as not sent and, like an exception, leads on to the mail
            // program.
            sent = reply.status == 200;
        } catch (const std::exception &error) {
            // The mail program is tried instead.
            qInfo().noquote() << "Support message: the mailbox did not send it:" << vormeld::errorText(error);
        }
        // Placed after the try block so that it covers both a reply and an exception. From here on
        // members are used again, which needs a living screen.
        if (!self)
            co_return;
        if (sent) {
            m_sending = false;
            m_sent = true;
            showOutcome(true);
            showState();
            co_return;
        }
    }
    // Reached when no mailbox is connected or when it did not send. A launcher that returns false
    // and one that throws are treated alike.
    bool opened = false;
    try {
        opened = container.read(urlLauncherProvider)->open(mailtoUrl(m_supportEmail, subject, body));
    } catch (const std::exception &) {
        opened = false;
    }
    // Cleared on both outcomes, since showState() below would otherwise leave the button busy.
    // After a failure m_sent is still false, so the form stays in view with its text and the user
    // can try again.
    m_sending = false;
    if (opened) {
        m_sent = true;
        showOutcome(false);
    } else {
        _showError();
    }
    showState();
}

// Names the address in the message, so the user can still write by hand when neither way worked.
// Duration and background stay at the defaults of the options.
void ContactSupportScreen::_showError()
{
    MessageBarOptions options;
    options.kind = MessageKind::Error;
    MessageBar::show(this, QStringLiteral("Could not send. Please email us at ") + m_supportEmail, options,
                     *m_container.read(clockProvider));
}

void registerAccountScreens(ScreenRegistry &registry)
{
    // The string is the key under which the screen is found. The factory runs for each match and
    // passes on the optional category and context, which the constructor checks itself.
    registry.registerScreen(QStringLiteral("ContactSupportScreen"),
                            [](const RouteMatch &match, ProviderContainer &container) {
                                const ScreenArguments args = screenArguments(match);
                                return new ContactSupportScreen(container, args.category, args.context);
                            });
    registry.registerScreen(QStringLiteral("TeamScreen"), [](const RouteMatch &, ProviderContainer &container) {
        return new TeamScreen(container);
    });
}

} // namespace vormeld
