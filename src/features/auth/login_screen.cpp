/*
 * Shows the sign-in form and runs two coroutines from it: the sign-in and the password reset. A
 * sign-in checks the fields, sets the loading state, holds the redirect, and then either shows the
 * failure on the page or leaves for the dashboard or the tour. Both coroutines check after their
 * await that the page still exists and has not been closed, before touching a widget. Closing the
 * page marks it closed and gives up the hold.
 */
#include "features/auth/login_screen.h"

#include "data/core_providers.h"
#include "features/auth/auth_controller.h"
#include "features/onboarding/onboarding_screen.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/error/error.h"
#include "router/router_provider.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/labeled_text_field.h"
#include "ui/widgets/message_bar.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vormeld {

namespace {

// The sign-in rule for an address: not blank and with an at sign.
bool usableEmail(const QString &trimmed) { return !trimmed.isEmpty() && trimmed.contains(QLatin1Char('@')); }

// Plain text format keeps markup in a title from being rendered.
QWidget *topBar(const QString &title, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("topBar"));
    setSurfaceRole(bar, SurfaceRole::TopBar);
    auto *label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("title"));
    label->setTextFormat(Qt::PlainText);
    setSurfaceRole(label, SurfaceRole::TopBarTitle);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(label);
    return bar;
}

} // namespace

// The fields and buttons start without a parent; the layouts below give them one, so the widget
// tree deletes them with the page.
LoginScreen::LoginScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(*container.read(clockProvider))
    , m_flow(container)
    , m_email(new LabeledTextField(QStringLiteral("Email")))
    , m_password(new LabeledTextField(QStringLiteral("Password")))
    , m_forgot(new QPushButton(QStringLiteral("Forgot password?")))
    , m_login(new BusyButton(QStringLiteral("Login")))
{
    setObjectName(QStringLiteral("LoginScreen"));

    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // Added with an empty icon, as the colour depends on the theme; the line edit owns the action.
    m_emailIcon = m_email->lineEdit()->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPasswordField(true);
    m_password->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
    m_password->lineEdit()->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;")); // "•"
    m_passwordIcon = m_password->lineEdit()->addAction(QIcon(), QLineEdit::LeadingPosition);
    // Has to follow both addAction() calls, since it uses both actions.
    updateIcons();

    m_forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
    setButtonStyle(m_forgot, ButtonStyle::Text);
    m_login->setObjectName(QStringLiteral("loginButton"));
    setFixedButtonHeight(m_login, 50);
    auto *signup = new QPushButton(QStringLiteral("Don't have an account? Sign up"));
    signup->setObjectName(QStringLiteral("signupLink"));
    setButtonStyle(signup, ButtonStyle::Text);

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("form"));
    form->setMaximumWidth(440);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(24, 24, 24, 24);
    formLayout->setSpacing(16);
    formLayout->addWidget(m_email);
    formLayout->addWidget(m_password);
    formLayout->addWidget(m_forgot, 0, Qt::AlignRight);
    formLayout->addWidget(m_login);
    formLayout->addWidget(signup, 0, Qt::AlignHCenter);

    // The form grows up to its maximum width; the sides take the rest.
    auto *row = new QHBoxLayout;
    // At a width of 1000 the form stops at 440 and each side gets 280.
    row->addStretch(1);
    row->addWidget(form, 100);
    row->addStretch(1);
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    // Spare height is split 1 to 2, so 300 spare pixels put 100 above the form and 200 below,
    // which sets it a little above the middle.
    contentLayout->addStretch(1);
    contentLayout->addLayout(row);
    contentLayout->addStretch(2);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topBar(QStringLiteral("Login"), this));
    layout->addWidget(scroll, 1);

    // textEdited comes from the user's typing and not from setText(), so the error goes away at
    // the first correction.
    connect(m_email->lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!m_email->error().isEmpty())
            m_email->setError({});
    });
    connect(m_email->lineEdit(), &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    // Shared by the button and the Return key. Return in the password field does not pass through
    // the button, so the running sign-in is checked here for both.
    const auto login = [this] {
        if (!m_loading)
            fireAndForget(_login(), QStringLiteral("LoginScreen._login"));
    };
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, login);
    connect(m_login, &QPushButton::clicked, this, login);
    connect(m_forgot, &QPushButton::clicked, this,
            [this] { fireAndForget(_forgotPassword(), QStringLiteral("LoginScreen._forgotPassword")); });
    connect(signup, &QPushButton::clicked, this, [this] { m_container.read(routerProvider)->push(QStringLiteral("/signup")); });
}

QCoro::Task<> LoginScreen::_login()
{
    const QString email = m_email->lineEdit()->text().trimmed();
    // Sent exactly as typed: the sign-up page keeps blanks round a password, so
    // trimming here would lock such an account out. Only the emptiness check
    // ignores them.
    const QString password = m_password->lineEdit()->text();
    // "bob" is stopped here, while "a@" passes and is left to the backend to judge.
    if (!usableEmail(email)) {
        m_email->setError(QStringLiteral("Enter a valid email"));
        co_return;
    }
    // Cleared before the password check, so a corrected address loses its error even when the
    // password is still empty.
    m_email->setError({});
    if (password.trimmed().isEmpty()) {
        showMessage(QStringLiteral("Password cannot be empty"));
        co_return;
    }

    setLoading(true);
    // The hold starts before the request, because the user is signed in while signIn() is still
    // copying the profile, and a redirect then would take the page away in the middle of the flow.
    m_flow.begin();
    QPointer self = this;
    ProviderContainer &container = m_container;
    // The exception is kept and handled after the await, so the check of the page comes first for
    // success and failure alike.
    std::exception_ptr failure;
    try {
        co_await container.notifier(authControllerProvider).signIn(email, password);
    } catch (...) {
        failure = std::current_exception();
    }
    // A null `self` means the page was destroyed; `m_closed` covers one that was closed but still
    // exists. In both cases the hold has already been given up by the flow's destructor or
    // closeEvent().
    if (!self || m_closed)
        co_return;
    if (failure) {
        // The page stays, so the hold is released and the form becomes usable again for another
        // try.
        m_flow.end();
        setLoading(false);
        showMessage(errorText(failure));
        co_return;
    }
    // The loading state stays: the page is left from here.
    const bool tourDone = OnboardingScreen::isComplete(*container.read(preferenceStoreProvider));
    // The tour's state is read beforehand and this call comes last, since the navigation may
    // destroy the page.
    m_flow.finish(tourDone ? QStringLiteral("/dashboard") : QStringLiteral("/onboarding"));
}

// Uses the address typed for the sign-in. Nothing navigates afterwards, so either outcome is
// reported as a message on this page.
QCoro::Task<> LoginScreen::_forgotPassword()
{
    const QString email = m_email->lineEdit()->text().trimmed();
    if (!usableEmail(email)) {
        showMessage(QStringLiteral("Enter your email address above first"));
        co_return;
    }
    QPointer self = this;
    BackendClient *client = m_container.read(backendClientProvider);
    std::exception_ptr failure;
    try {
        co_await client->auth().resetPasswordForEmail(email);
    } catch (...) {
        failure = std::current_exception();
    }
    // The same check as in _login(): the message needs a page that is still open.
    if (!self || m_closed)
        co_return;
    if (failure)
        showMessage(QStringLiteral("Error: ") + errorText(failure));
    else
        showMessage(QStringLiteral("Reset link sent to ") + email, true);
}

// Keeps the flag that the login handler tests in step with the two buttons, so change them
// together here.
void LoginScreen::setLoading(bool loading)
{
    m_loading = loading;
    m_login->setBusy(loading);
    m_forgot->setEnabled(!loading);
}

void LoginScreen::showMessage(const QString &text, bool success)
{
    MessageBarOptions options;
    if (success)
        options.kind = MessageKind::Success;
    MessageBar::show(this, text, options, m_clock);
}

// The icons are drawn in a fixed colour, so a theme change needs new ones; the constructor and
// changeEvent() both come through here.
void LoginScreen::updateIcons()
{
    const QColor color = VormeldAdaptive(this).textSecondary();
    m_emailIcon->setIcon(icons::appIcon(icons::AppIcon::Envelope, color));
    m_passwordIcon->setIcon(icons::appIcon(icons::AppIcon::Lock, color));
}

void LoginScreen::closeEvent(QCloseEvent *event)
{
    // Set before the hold is given up, so a coroutine that resumes from then on finds the page
    // closed.
    m_closed = true;
    m_flow.abandon();
    QWidget::closeEvent(event);
}

void LoginScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateIcons();
    QWidget::changeEvent(event);
}

} // namespace vormeld
