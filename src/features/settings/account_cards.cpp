/*
 * Builds the account part of the settings page: the linked Facebook Pages, the account's email and
 * actions, the password change and the account deletion. Services come from the shared
 * ProviderContainer, and clicks start the longer work as coroutines through fireAndForget. A
 * coroutine may outlive the widget that began it, so it keeps a QPointer to that widget and tests
 * it before using the widget after a wait; what must go on without the widget is copied into
 * locals first. The list of pages is not edited in place: actions invalidate its provider, and the
 * watching callback rebuilds the rows.
 */
#include "features/settings/account_cards.h"

#include "data/core_providers.h"
#include "data/repositories/signed_in_user.h"
#include "data/repositories/social_accounts_repository.h"
#include "features/onboarding/onboarding_screen.h"
#include "features/settings/card_widgets.h"
#include "features/settings/settings_section.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/error/error.h"
#include "platform/launcher/url_launcher.h"
#include "platform/prefs/preference_store.h"
#include "router/router_provider.h"
#include "services/notification/notification_service.h"
#include "services/settings/settings_service.h"
#include "ui/theme/control_look.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_colors.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/saving_dialog.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld::settings {

using icons::AppIcon;

namespace {

// Written as 0xAARRGGBB, but this QColor constructor ignores the alpha byte and makes the colour
// opaque, so translucent uses go through style::withAlpha. 0xFF1877F2, for example, is red 24,
// green 119, blue 242.
const QColor kFacebookBlue(0xFF1877F2u);
const QColor kRed50(0xFFFFEBEEu);
const QColor kRed200(0xFFEF9A9Au);
const QColor kRed300(0xFFE57373u);
const QColor kRed400(0xFFEF5350u);
const QColor kRed700(0xFFD32F2Fu);
const QColor kDarkGreen(0xFF2E7D32u);

// A password field with a lock in front and an eye at its end that shows and
// hides the text.
QLineEdit *passwordField(const QString &placeholder, const QString &name)
{
    // Made without a parent: the dialog's layout adopts the field when it is added there.
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumHeight(40);
    const QColor iconColor = VormeldAdaptive(edit).textSecondary();
    edit->addAction(icons::appIcon(AppIcon::Lock, iconColor), QLineEdit::LeadingPosition);
    QAction *eye = edit->addAction(icons::appIcon(AppIcon::VisibilityOff, iconColor), QLineEdit::TrailingPosition);
    eye->setObjectName(name + QStringLiteral("Eye"));
    eye->setToolTip(QStringLiteral("Show password"));
    // The state is read before it is flipped, so `hidden` means "was hidden until this click" and
    // picks the icon and tooltip for the new state. After the first click the echo mode is Normal,
    // the icon is the open eye and the tooltip offers to hide the text. The line edit is the
    // connection's context and also owns the action, so the captured pointers last as long as the
    // handler can run.
    QObject::connect(eye, &QAction::triggered, edit, [edit, eye, iconColor] {
        const bool hidden = edit->echoMode() == QLineEdit::Password;
        edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(icons::appIcon(hidden ? AppIcon::Visibility : AppIcon::VisibilityOff, iconColor));
        eye->setToolTip(hidden ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
    });
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 10px; padding: 4px 6px; }")
                            .arg(style::css(VormeldAdaptive(edit).borderNormal())));
    return edit;
}

} // namespace

// Decides which addresses _connectMeta may hand to the browser: https to any host, and plain http
// only when the host is this machine. Other schemes are refused, whatever the host.
bool isSecureSignInUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// ---------------------------------------------------------------- social accounts

SocialAccountsCard::SocialAccountsCard(ProviderContainer &container, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_refresh(new QToolButton),
      m_connect(new QPushButton),
      m_rows(new QVBoxLayout)
{
    setObjectName(QStringLiteral("socialAccountsCard"));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    auto *title = styledLabel(QStringLiteral("Connected Accounts"), TextStyle::LabelLarge);
    setTextColor(title, TextColor::Secondary);
    title->setFont(style::unitFont(13, QFont::Bold));
    header->addWidget(title, 1);
    m_refresh->setObjectName(QStringLiteral("socialAccountsRefresh"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(icons::appIcon(AppIcon::Refresh, VormeldAdaptive(this).textSecondary()));
    header->addWidget(m_refresh);
    m_connect->setObjectName(QStringLiteral("socialAccountsConnect"));
    m_connect->setIcon(icons::appIcon(AppIcon::Add, style::brandPrimary()));
    setButtonStyle(m_connect, ButtonStyle::Text);
    header->addWidget(m_connect);
    layout->addLayout(header);
    m_rows->setSpacing(8);
    layout->addLayout(m_rows);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Card(content));

    // The click leaves the rows alone; the new list reaches them through the watch set up below.
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_container.invalidate(socialAccountsProvider); });
    connect(m_connect, &QPushButton::clicked, this,
            [this] { fireAndForget(_connectMeta(), QStringLiteral("SocialAccountsCard._connectMeta")); });

    // One lambda serves both the value that watch() returns now and the later ones it is
    // registered for, so the first fill and each refresh follow the same path.
    const auto show = [this](const AsyncValue<QList<SocialAccount>> &value) {
        // Until the first list, and while the list fails, nothing is listed; a
        // refresh keeps the last list until the new one arrives.
        showAccounts(value.hasValue() && !value.hasError() ? value.value() : QList<SocialAccount>());
    };
    show(container.watch(socialAccountsProvider, this, show));

    // Back from the browser: the consent may have added pages meanwhile.
    m_wasActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // Only the change from not active to active fetches the list again. Going Active, Inactive,
    // Active gives one fetch, at the last step, while a move between two inactive states gives
    // none. The state at construction is recorded before connecting, so a card built in an active
    // application does not take its first signal for a return.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active && !m_wasActive)
            m_container.invalidate(socialAccountsProvider);
        m_wasActive = active;
    });
}

// Rebuilds the whole list from `accounts` and sets the connect button's text to match. It can be
// called again at any time, since it first clears both m_listed and the widgets of the previous
// call.
void SocialAccountsCard::showAccounts(const QList<SocialAccount> &accounts)
{
    m_listed.clear();
    for (const SocialAccount &account : accounts) {
        // Other platforms are dropped here, before the button text and the empty hint are chosen.
        // A user with only an Instagram account therefore sees "Connect" and the hint, not "Add
        // Account".
        if (account.platform == social::facebook)
            m_listed.append(account);
    }
    // takeAt() passes ownership of the layout item to the caller but leaves its widget alive as a
    // child of the card, so both are deleted. Without the widget's deletion, old rows would stay
    // on screen beneath the new ones.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_connect->setText(m_listed.isEmpty() ? QStringLiteral("Connect") : QStringLiteral("Add Account"));
    if (m_listed.isEmpty()) {
        auto *empty = styledLabel(QStringLiteral("No accounts connected yet. Tap \"Connect\" above to link your Facebook Page."),
                                TextStyle::BodySmall, QStringLiteral("socialAccountsEmpty"));
        setTextColor(empty, TextColor::Secondary);
        m_rows->addWidget(empty);
        // Leaves before the closing note, which speaks of adding further pages and would
        // contradict the empty hint.
        return;
    }
    for (const SocialAccount &account : std::as_const(m_listed)) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("connectedAccountRow"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        rowLayout->setSpacing(12);
        auto *badge = new PillLabel(style::withAlpha(kFacebookBlue, 0.10), 18);
        badge->setFixedSize(36, 36);
        badge->setAlignment(Qt::AlignCenter);
        icons::setLabelIcon(badge, AppIcon::Facebook, kFacebookBlue, 20);
        rowLayout->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = styledLabel(account.accountName, TextStyle::BodyMedium, QStringLiteral("connectedAccountName"));
        name->setFont(style::unitFont(14, QFont::DemiBold));
        texts->addWidget(name);
        auto *status = new QHBoxLayout;
        status->setSpacing(4);
        status->addWidget(iconLabel(AppIcon::Check, kDarkGreen, 14));
        auto *connected = colouredLabel(QStringLiteral("Connected"), TextStyle::BodySmall, kDarkGreen);
        status->addWidget(connected);
        status->addStretch(1);
        texts->addLayout(status);
        rowLayout->addLayout(texts, 1);
        auto *disconnect = new QPushButton(QStringLiteral("Disconnect"));
        disconnect->setObjectName(QStringLiteral("disconnectButton"));
        setButtonStyle(disconnect, ButtonStyle::Text);
        setControlLook(disconnect, ControlLook::DangerTextButton);
        // The account is captured by value: m_listed is cleared at the next refresh, and a
        // reference into it would dangle.
        connect(disconnect, &QPushButton::clicked, this, [this, account] {
            fireAndForget(_disconnectAccount(account), QStringLiteral("SocialAccountsCard._disconnectAccount"));
        });
        rowLayout->addWidget(disconnect);
        m_rows->addWidget(row);
    }
    auto *note = styledLabel(QStringLiteral("Tap \"Add Account\" to connect additional Facebook Pages."),
                           TextStyle::BodySmall, QStringLiteral("socialAccountsNote"));
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    setTextColor(note, TextColor::Secondary);
    m_rows->addWidget(note);
}

// Asks the repository for the sign-in address and opens it in the browser. Nothing is refetched
// here, because opening the browser does not yet mean that a page was linked; the list is fetched
// again when the application becomes active.
QCoro::Task<> SocialAccountsCard::_connectMeta()
{
    // The settings page can be closed while the address is being fetched. The pointer then turns
    // null, and each path after the wait tests it before using the card.
    QPointer self = this;
    ProviderContainer &container = m_container;
    const std::shared_ptr<SocialAccountsRepository> repository = container.read(socialAccountsRepoProvider);
    UrlLauncher *launcher = container.read(urlLauncherProvider);
    try {
        const QString address = co_await repository->getOAuthUrl();
        if (!self)
            co_return;
        // Strict parsing makes a malformed address invalid instead of repairing it, so the check
        // below refuses it and the browser is not opened.
        const QUrl url(address, QUrl::StrictMode);
        if (!isSecureSignInUrl(url))
            throw AppException(QStringLiteral("The sign-in address is not a secure web address."));
        if (!launcher->open(url))
            showBar(this, container, QStringLiteral("Could not open browser"), MessageKind::Info, std::chrono::seconds(4));
    } catch (const std::exception &error) {
        // The failure may also arrive after the card is gone, and the message bar needs the card
        // as its anchor.
        if (!self)
            co_return;
        showBar(this, container, QStringLiteral("Error: ") + vormeld::errorText(error), MessageKind::Error,
                std::chrono::seconds(4));
    }
}

// Asks for confirmation, deletes the account's row in the backend and then has the list fetched
// again. `account` is taken by value so that the copy lives in the coroutine's frame through the
// waits, even if the list is rebuilt meanwhile and the clicked row deleted.
QCoro::Task<> SocialAccountsCard::_disconnectAccount(SocialAccount account)
{
    QPointer self = this;
    ProviderContainer &container = m_container;
    const QString platform = account.platform == social::facebook ? QStringLiteral("Facebook") : QStringLiteral("Instagram");
    const QString title = QStringLiteral("Disconnect ") + platform + QStringLiteral("?");
    const QString text = QStringLiteral("This will remove \"") + account.accountName
                         + QStringLiteral("\". You can reconnect at any time.");
    const QString label = QStringLiteral("Disconnect");
    const bool yes = co_await confirm(this, title, text, label);
    // The card is tested first: if it went away while the question was open, the answer no longer
    // counts and nothing is deleted.
    if (!self || !yes)
        co_return;
    BackendClient *client = container.read(backendClientProvider);
    // Looked up only after the confirmation, since the session may have ended while the question
    // was open. Signed out, the method ends without a request or a message.
    const std::optional<QString> userId = signedInUserId(*client);
    if (!userId)
        co_return;
    // A failing delete is not caught: the row stays and the error is logged.
    const QueryBuilder query =
        client->from(QStringLiteral("social_accounts")).remove().eq(QStringLiteral("id"), account.id).eq(
            QStringLiteral("user_id"), *userId);
    co_await query.execute();
    if (!self)
        co_return;
    // Reached only when the delete went through. The row disappears when the new list arrives and
    // showAccounts runs again, not at this call.
    container.invalidate(socialAccountsProvider);
}

// ---------------------------------------------------------------- account actions

namespace {

// One row of the account card: an icon, the text, a chevron; the whole row is
// one click target (none for the first row).
QAbstractButton *accountRow(AppIcon icon, const QString &text, const QColor &color, const QColor &chevron,
                            const QString &name)
{
    auto *row = new LayoutButton;
    row->setObjectName(name);
    row->setCursor(Qt::PointingHandCursor);
    // The button itself has no text, as the words stand in a child label, so a screen reader needs
    // the name set here.
    row->setAccessibleName(text);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(14);
    layout->addWidget(iconLabel(icon, color, 20));
    auto *label = colouredLabel(text, TextStyle::BodyLarge, color);
    layout->addWidget(label, 1);
    layout->addWidget(iconLabel(AppIcon::ChevronRight, chevron, 18));
    return row;
}

} // namespace

AccountCard::AccountCard(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container), m_email(styledLabel({}, TextStyle::BodyLarge, QStringLiteral("accountEmail")))
{
    setObjectName(QStringLiteral("accountCard"));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);

    BackendClient *client = container.read(backendClientProvider);
    // Reads the session afresh on each call instead of keeping a copy, so it serves both the first
    // display and each authStateChanged. With no session, or one without an email, a dash is
    // shown.
    const auto showEmail = [this, client] {
        const auto &session = client->auth().currentSession();
        const QString email = session ? session->user.email : QString();
        m_email->setText(email.isEmpty() ? QStringLiteral("—") : email);
    };
    showEmail();
    connect(&client->auth(), &AuthClient::authStateChanged, this, showEmail);
    auto *emailRow = new QWidget;
    auto *emailLayout = new QHBoxLayout(emailRow);
    emailLayout->setContentsMargins(0, 12, 0, 12);
    emailLayout->setSpacing(14);
    emailLayout->addWidget(iconLabel(AppIcon::Envelope, QColor(0xFF9E9E9Eu), 20));
    emailLayout->addWidget(m_email, 1);
    layout->addWidget(emailRow);

    const QColor primary = style::brandPrimary();
    const QColor onSurface = VormeldAdaptive(this).textPrimary();
    const QColor dimmed = VormeldAdaptive(this).textHint();
    const std::shared_ptr<Router> router = container.read(routerProvider);
    struct Action
    {
        AppIcon icon;
        QString text;
        QColor color;
        QColor chevron;
        QString name;
        std::function<void()> run;
    };
    // The order of this table is the order of the rows on the card. The navigation entries capture
    // the router as a shared_ptr, so it stays alive as long as the connections that use it.
    const QList<Action> actions{
        {AppIcon::LockReset, QStringLiteral("Change Password"), onSurface, dimmed, QStringLiteral("changePasswordRow"),
         [this] {
             // open() returns at once and nobody waits for the dialog, so it deletes itself on
             // closing. Its parent matters beyond ownership: the dialog shows its success message
             // on that widget after it has closed.
             auto *dialog = new ChangePasswordDialog(m_container, this);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
         }},
        {AppIcon::Group, QStringLiteral("Team Members"), primary, dimmed, QStringLiteral("teamRow"),
         [router] { router->push(QStringLiteral("/team")); }},
        {AppIcon::Sparkles, QStringLiteral("What's New"), primary, dimmed, QStringLiteral("whatsNewRow"),
         [router] { router->push(QStringLiteral("/settings/whats-new")); }},
        {AppIcon::ContactCard, QStringLiteral("Contact Support"), primary, dimmed, QStringLiteral("supportRow"),
         [router] { router->push(QStringLiteral("/support")); }},
        {AppIcon::Compass, QStringLiteral("App Tutorial"), primary, dimmed, QStringLiteral("tutorialRow"),
         [this, router] {
             // The tour is shown even when the file refuses the change (the
             // store answers from memory); the user learns it was not kept.
             QString refused;
             // The reset comes before the navigation so that the onboarding page starts from the
             // cleared state. Only a refused write is caught; its text is kept until the new page
             // is up.
             try {
                 OnboardingScreen::reset(*m_container.read(preferenceStoreProvider));
             } catch (const PreferenceWriteError &error) {
                 refused = error.text();
             }
             // Taken before go(), because the navigation may destroy this card. After it only the
             // locals are used, and the window is tested before the message is shown on it.
             const QPointer<QWidget> top = window();
             router->go(QStringLiteral("/onboarding"));
             if (!refused.isEmpty() && top)
                 showSettingsNotSaved(top, refused);
         }},
        {AppIcon::Logout, QStringLiteral("Sign out"), material::red500, kRed200, QStringLiteral("signOutRow"),
         [this] { fireAndForget(signOut(), QStringLiteral("AccountCard.signOut")); }},
    };
    // A divider goes in front of each row, so the first one also parts the email from the actions.
    // connect() copies action.run, which is why the table may be a local that ends with the
    // constructor.
    for (const Action &action : actions) {
        layout->addWidget(thinDivider());
        QAbstractButton *row = accountRow(action.icon, action.text, action.color, action.chevron, action.name);
        connect(row, &QAbstractButton::clicked, this, action.run);
        layout->addWidget(row);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Card(content));
}

QString AccountCard::emailShown() const
{
    return m_email->text();
}

// Asks first, then ends the session and goes to the login page, whether or not the server could be
// told.
QCoro::Task<> AccountCard::signOut()
{
    QPointer self = this;
    const QString title = QStringLiteral("Sign out?");
    const QString text = QStringLiteral("You will be returned to the login screen.");
    const QString label = QStringLiteral("Sign out");
    const bool yes = co_await confirm(this, title, text, label);
    if (!self || !yes)
        co_return;
    // Router and client are fetched while the card is known to exist. Signing out may take the
    // card away, so nothing after that wait touches `this`, and `self` is not tested again: the
    // user must reach the login page even when the card is gone.
    const std::shared_ptr<Router> router = m_container.read(routerProvider);
    QPointer<BackendClient> client = m_container.read(backendClientProvider);
    try {
        // The local session is gone before the server is told; offline that
        // call fails, and the user still leaves.
        co_await client->auth().signOut();
    } catch (const std::exception &error) {
        qWarning().noquote() << "Sign-out: the server was not told:" << vormeld::errorText(error);
    }
    router->go(QStringLiteral("/login"));
}

// ---------------------------------------------------------------- password

ChangePasswordDialog::ChangePasswordDialog(ProviderContainer &container, QWidget *parent)
    : QDialog(parent),
      m_container(container),
      m_currentCtrl(passwordField(QStringLiteral("Current Password"), QStringLiteral("currentPasswordField"))),
      m_newPasswordCtrl(passwordField(QStringLiteral("New Password"), QStringLiteral("newPasswordField"))),
      m_confirmCtrl(passwordField(QStringLiteral("Confirm New Password"), QStringLiteral("confirmPasswordField"))),
      m_error(styledLabel({}, TextStyle::BodySmall, QStringLiteral("passwordError"))),
      m_cancel(new QPushButton(QStringLiteral("Cancel"))),
      m_update(new BusyButton(QStringLiteral("Update Password"))),
      m_guard(new DiscardGuard(this))
{
    setObjectName(QStringLiteral("changePasswordDialog"));
    setWindowTitle(QStringLiteral("Change Password"));
    setModal(true);
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto *title = styledLabel(QStringLiteral("Change Password"), TextStyle::TitleLarge);
    layout->addWidget(title);
    // A caption above each field, as the other forms have: the placeholder
    // goes as soon as one types, and the three fields look alike.
    for (QLineEdit *edit : {m_currentCtrl, m_newPasswordCtrl, m_confirmCtrl}) {
        auto *caption = styledLabel(edit->placeholderText(), TextStyle::LabelLarge,
                                    edit->objectName() + QStringLiteral("Caption"));
        caption->setBuddy(edit);
        layout->addWidget(caption);
        layout->addWidget(edit);
    }
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(material::red500)));
    // Starts hidden, and setError() shows it once there is a text.
    m_error->hide();
    layout->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("passwordCancel"));
    setButtonStyle(m_cancel, ButtonStyle::Text);
    buttons->addWidget(m_cancel);
    m_update->setObjectName(QStringLiteral("updatePasswordButton"));
    setButtonStyle(m_update, ButtonStyle::Filled);
    setConfirmingButton(m_update, m_cancel);
    buttons->addWidget(m_update);
    layout->addLayout(buttons);

    for (QLineEdit *edit : {m_currentCtrl, m_newPasswordCtrl, m_confirmCtrl})
        connect(edit, &QLineEdit::textEdited, this, [this] { setError({}); });
    // "Cancel" means to drop what was typed; only Escape and the close button ask.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // The qualified call goes past the override below, so the discard question is not asked.
        // While a save is running the click does nothing.
        if (!m_saving)
            QDialog::reject();
    });
    connect(m_update, &QPushButton::clicked, this, [this] {
        // Keeps a second click from sending a second request. _save() sets the flag before its
        // first wait, so no click can slip in between.
        if (!m_saving)
            fireAndForget(_save(), QStringLiteral("ChangePasswordDialog._save"));
    });
}

// Tests isHidden() rather than isVisible(), since a label in a dialog that is not on screen yet is
// not visible, although its error is set.
QString ChangePasswordDialog::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

// Escape and the window's close button end up here. Returning without the base call keeps the
// dialog open. m_saving is tested first, so no discard question appears while a save is running.
void ChangePasswordDialog::reject()
{
    if (!m_saving && m_guard->mayReject())
        QDialog::reject();
}

// An empty text hides the label, which also gives its space in the layout back.
void ChangePasswordDialog::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Checks the input, sends the change and closes the dialog on success. The checks return before
// m_saving is set, so after a refused input the dialog is still usable and has nothing to restore.
QCoro::Task<> ChangePasswordDialog::_save()
{
    QPointer self = this;
    // Taken as typed, as sign-up and sign-in take them: blanks are part of a password.
    const QString current = m_currentCtrl->text();
    const QString password = m_newPasswordCtrl->text();
    const QString confirmation = m_confirmCtrl->text();
    // size() counts UTF-16 units: "secret1" has 7 and is refused, "secret12" has 8 and passes, and
    // an emoji outside the basic plane counts as two. The checks run in a fixed order, so a new
    // password that is too short is reported before a mismatch or an empty current password.
    if (password.size() < 8) {
        setError(QStringLiteral("Password must be at least 8 characters"));
        co_return;
    }
    if (confirmation != password) {
        setError(QStringLiteral("Passwords do not match"));
        co_return;
    }
    if (current.isEmpty()) {
        setError(QStringLiteral("Enter your current password"));
        co_return;
    }
    // From here until the reply, Update, Cancel, Escape and the close button have no effect. Both
    // outcomes below must clear the flag again, or the dialog could not be dismissed after a
    // failure.
    m_saving = true;
    m_update->setBusy(true);
    m_cancel->setEnabled(false);
    setError({});
    ProviderContainer &container = m_container;
    // The success message goes on the parent, as this dialog is closing by then. The guard covers
    // a parent that was destroyed during the wait.
    QWidget *anchor = parentWidget();
    QPointer<QWidget> anchorGuard = anchor;
    BackendClient *client = container.read(backendClientProvider);
    UserAttributes attributes;
    attributes.password = password;
    attributes.currentPassword = current;
    try {
        QCoro::Task<User> update = client->auth().updateUser(attributes);
        co_await std::move(update);
        if (!self)
            co_return;
        m_saving = false;
        accept();
        if (anchorGuard)
            showBar(anchor, container, QStringLiteral("Password updated successfully"), MessageKind::Success,
                    std::chrono::seconds(4));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // Undoes the busy state but leaves the typed text alone, so the user can correct one field
        // and try again.
        m_saving = false;
        m_update->setBusy(false);
        m_cancel->setEnabled(true);
        setError(vormeld::errorText(error));
    }
}

// ---------------------------------------------------------------- deletion

DeleteAccountCard::DeleteAccountCard(ProviderContainer &container, QWidget *parent)
    : QFrame(parent), m_container(container), m_button(new QPushButton)
{
    setObjectName(QStringLiteral("deleteAccountCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(6);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(iconLabel(AppIcon::Warning, kRed400, 18));
    auto *danger = new QLabel(QStringLiteral("Danger Zone"));
    danger->setTextFormat(Qt::PlainText);
    danger->setWordWrap(true);
    QFont spaced = style::unitFont(13, QFont::DemiBold);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    danger->setFont(spaced);
    style::setTypeStyle(danger, TextStyle::LabelLarge, kRed400);
    heading->addWidget(danger, 1);
    layout->addLayout(heading);
    auto *title = colouredLabel(QStringLiteral("Delete Account"), TextStyle::TitleMedium, material::red500);
    layout->addWidget(title);
    auto *text = colouredLabel(QStringLiteral("Permanently removes your account and all data. This action cannot be undone."),
                               TextStyle::BodyMedium, kRed300);
    layout->addWidget(text);
    layout->addSpacing(8);
    m_button->setObjectName(QStringLiteral("deleteAccountButton"));
    setButtonMinimumHeight(m_button, 42);
    setControlLook(m_button, ControlLook::DangerOutlineButton);
    layout->addWidget(m_button);
    // Gives the button its first text and icon, which the constructor has not set so far.
    showDeleting();
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (!m_deleting)
            fireAndForget(_confirmAndDelete(), QStringLiteral("DeleteAccountCard._confirmAndDelete"));
    });
}

void DeleteAccountCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The one-pixel pen is centred on the path, so the path is moved in by half a pixel to keep
    // the stroke inside the widget. On a card 200 wide the edges lie at 0.5 and 199.5, and the
    // stroke covers 0 to 1 and 199 to 200.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(path, style::withAlpha(kRed50, 0.12));
    painter.setPen(QPen(style::withAlpha(kRed200, 0.40), 1));
    painter.drawPath(path);
}

// Brings the button in line with m_deleting; callers change the flag first and then call this.
void DeleteAccountCard::showDeleting()
{
    m_button->setEnabled(!m_deleting);
    m_button->setText(m_deleting ? QStringLiteral("Deleting…") : QStringLiteral("Delete My Account"));
    m_button->setIcon(icons::appIcon(m_deleting ? AppIcon::Timer : AppIcon::Delete, material::red500));
}

// Runs in a fixed order: two confirmations, the server's deletion, then the local settings, the
// notifications, the session and the login page. Until the server has confirmed, nothing local is
// removed, so a failed deletion leaves the user signed in with the settings intact.
QCoro::Task<> DeleteAccountCard::_confirmAndDelete()
{
    QPointer self = this;
    const QString title = QStringLiteral("Delete Account?");
    const QString text = QStringLiteral("This will permanently delete your account and ALL your data — customers, "
                                        "conversations, invoices, appointments, social posts, and connected accounts."
                                        "\n\nThis cannot be undone.");
    const QString label = QStringLiteral("Yes, delete my account");
    const bool first = co_await confirm(this, title, text, label);
    if (!self || !first)
        co_return;
    // open() does not block, so the coroutine waits for finished() instead. Any result but
    // Accepted ends the method before anything has been changed.
    auto *final = new FinalDeleteDialog(this);
    final->setAttribute(Qt::WA_DeleteOnClose);
    final->open();
    const int answer = co_await awaitResult(final, &QDialog::finished, QDialog::Rejected);
    if (!self || answer != QDialog::Accepted)
        co_return;

    ProviderContainer &container = m_container;
    // The application window outlives this card, which the sign-in page replaces.
    const QPointer<QWidget> window = this->window();
    // Set only after both confirmations, so a cancelled attempt has no state to undo.
    m_deleting = true;
    showDeleting();
    BackendClient *client = container.read(backendClientProvider);
    const FunctionsClient functions = client->functions();
    QPointer<BackendClient> clientGuard = client;
    // Read before the request, so that the settings can still be found whatever becomes of the
    // session meanwhile. Without a session it is empty, and the removal of the settings is skipped
    // below.
    const QString userId = signedInUserId(*client).value_or(QString());
    const std::shared_ptr<Router> router = container.read(routerProvider);
    PreferenceStore *preferences = container.read(preferenceStoreProvider);
    const std::shared_ptr<NotificationService> notifications = container.read(notificationServiceProvider);
    try {
        const QString name = QStringLiteral("delete_account");
        QCoro::Task<FunctionResponse> call = functions.invokeAfterRefresh(name);
        const FunctionResponse reply = co_await std::move(call);
        // A reply alone is not success: any status but 200 counts as a failure. The server's
        // "error" text is shown if there is one. A body that is not a map becomes an empty map,
        // its "error" is null, and the general sentence is used instead.
        if (reply.status != 200) {
            const QVariant error = reply.data.toMap().value(QStringLiteral("error"));
            throw AppException(error.isNull() ? QStringLiteral("Deletion failed. Please try again.") : error.toString());
        }
    } catch (const std::exception &error) {
        // Only the failure path needs the card, to reset the button and show the message. The
        // success path goes on without this test, so the clean-up also finishes when the card is
        // gone.
        if (!self)
            co_return;
        m_deleting = false;
        showDeleting();
        showBar(this, container, vormeld::errorText(error), MessageKind::Error, std::chrono::seconds(4), kRed700);
        co_return;
    }
    // The account is gone: nothing of it stays on this machine, whatever the
    // server says to the sign-out. A settings file that refuses the removal
    // stops none of it; the user is told once on the sign-in page.
    QString notCleared;
    if (!userId.isEmpty()) {
        // Only a refused write is held back here. Its text waits until the end because a message
        // shown now would come before the change to the login page.
        try {
            SettingsService::removeAll(*preferences, userId);
        } catch (const PreferenceWriteError &error) {
            notCleared = error.text();
        }
    }
    notifications->cancelAll();
    // The client may have been destroyed while the deletion ran; then there is no session to end,
    // and the method goes straight on to the login page.
    if (clientGuard) {
        try {
            co_await clientGuard->auth().signOut();
        } catch (const std::exception &error) {
            qWarning().noquote() << "Account deleted; the server's sign-out failed:" << vormeld::errorText(error);
        }
    }
    router->go(QStringLiteral("/login"));
    // Shown on the window rather than through showBar(this, ...), since the navigation may already
    // have destroyed the card.
    if (!notCleared.isEmpty() && window)
        MessageBar::show(window, QStringLiteral("Account deleted, but the local settings could not be cleared: ") +
                                     notCleared,
                         MessageBarOptions::errorUntilClosed());
}

// The second question before a deletion. It changes nothing itself: its result, Accepted or
// Rejected, is what _confirmAndDelete waits for.
FinalDeleteDialog::FinalDeleteDialog(QWidget *parent)
    : QDialog(parent), m_field(new QLineEdit), m_delete(new QPushButton(QStringLiteral("Delete Forever")))
{
    setObjectName(QStringLiteral("finalDeleteDialog"));
    setWindowTitle(QStringLiteral("Final Confirmation"));
    setModal(true);
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(styledLabel(QStringLiteral("Final Confirmation"), TextStyle::TitleLarge));
    layout->addWidget(styledLabel(QStringLiteral("Type DELETE below to confirm you want to permanently remove your account."),
                                TextStyle::BodyMedium));
    m_field->setObjectName(QStringLiteral("deleteConfirmField"));
    m_field->setPlaceholderText(QStringLiteral("DELETE"));
    m_field->setMinimumHeight(40);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 10px; padding: 4px 8px; }")
                               .arg(style::css(VormeldAdaptive(this).borderNormal())));
    layout->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("finalDeleteCancel"));
    setButtonStyle(cancel, ButtonStyle::Text);
    buttons->addWidget(cancel);
    m_delete->setObjectName(QStringLiteral("deleteForeverButton"));
    m_delete->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 18px; "
                                           "padding: 8px 18px; } QPushButton:disabled { background: %2; }")
                                .arg(style::css(kRed700), style::css(style::withAlpha(kRed700, 0.35))));
    // textChanged is not sent for the empty text the field starts with, so the button has to be
    // disabled by hand.
    m_delete->setEnabled(false);
    setConfirmingButton(m_delete, cancel);
    buttons->addWidget(m_delete);
    layout->addLayout(buttons);
    // The comparison is exact: "delete" and "DELETE " with a trailing blank leave the button
    // disabled, and changing the word after a match disables it again. textChanged also reports
    // text set by code, which textEdited would not.
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_delete->setEnabled(text == QLatin1String("DELETE")); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
    m_field->setFocus();
}

} // namespace vormeld::settings
