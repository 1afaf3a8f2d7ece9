/*
 * Builds a scrolling sign-up form and runs the sign-up as a coroutine. The constructor lays out
 * the fields, the password checklist and the buttons and connects them; from then on a change of
 * the password text updates the checklist, and the button or the Return key starts `_submit`. That
 * checks the fields, copies their text, then awaits the account, the profile row and the settings
 * in turn. A close event sets m_closed, which is tested after the awaits before the page is
 * touched again, while m_loading keeps a second run from starting in the meantime.
 */
#include "features/auth/signup_screen.h"

#include "data/repositories/profile_repository.h"
#include "features/auth/auth_controller.h"
#include "features/auth/password_rules.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "router/router_provider.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/labeled_text_field.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vormeld {

namespace {

// The checklist's fixed colours: it is a light box on every preset.
constexpr QRgb kChecklistFill = 0xFFEEEEEE;   // grey 200
constexpr QRgb kChecklistBorder = 0xFFE0E0E0; // grey 300
constexpr QRgb kMetIcon = 0xFF43A047;   // green 600
constexpr QRgb kMetText = 0xFF1B5E20;   // green 900
constexpr QRgb kUnmetIcon = 0xFFBDBDBD; // grey 400
constexpr QRgb kUnmetText = 0xFF757575; // grey 600
constexpr int kRuleIconSize = 16;

// Shared by the checks and by the handler that clears an answered message: the handler recognises
// the message by comparing with this text, so both must use the same constant.
const QString requiredText = QStringLiteral("Required");

// Plain text format keeps Qt from reading markup into the value. Word wrap is on by default here;
// labels that must stay on one line switch it off afterwards.
QLabel *text(const QString &value, TextStyle style, QWidget *parent = nullptr)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextStyle(label, style);
    return label;
}

// Both checks of an address on this page: an at sign and a full stop anywhere.
bool looksLikeEmail(const QString &text)
{
    // Neither order nor position counts: "a.b@c" passes and so does "@.", while "a@b" fails for
    // want of a full stop.
    return text.contains(QLatin1Char('@')) && text.contains(QLatin1Char('.'));
}

// Gives the "#rrggbb" form that style sheets read and drops the alpha byte: 0xFFEEEEEE becomes
// "#eeeeee".
QString colour(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexRgb); }

} // namespace

// The fields start without a parent and get one when their layout is installed on a widget.
// hiddenField() already runs in the initialiser list, before m_error and m_create exist, so it
// must not use them.
SignupScreen::SignupScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_flow(container)
    , m_firstName(new LabeledTextField(QStringLiteral("First Name")))
    , m_lastName(new LabeledTextField(QStringLiteral("Last Name")))
    , m_email(new LabeledTextField(QStringLiteral("Email Address")))
    , m_password(hiddenField(QStringLiteral("Password"), QStringLiteral("passwordField")))
    , m_confirm(hiddenField(QStringLiteral("Confirm Password"), QStringLiteral("confirmPasswordField")))
    , m_businessName(new LabeledTextField(QStringLiteral("Business Name")))
    , m_domainEmail(new LabeledTextField(QStringLiteral("Business Domain Email (optional)")))
    , m_error(new ErrorBox)
    , m_create(new BusyButton(QStringLiteral("Create Account")))
{
    setObjectName(QStringLiteral("SignupScreen"));
    m_firstName->setObjectName(QStringLiteral("firstNameField"));
    m_lastName->setObjectName(QStringLiteral("lastNameField"));
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_businessName->setObjectName(QStringLiteral("businessNameField"));
    m_domainEmail->setObjectName(QStringLiteral("domainEmailField"));
    m_domainEmail->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_domainEmail->lineEdit()->setPlaceholderText(QStringLiteral("e.g. hello@yourbusiness.com"));
    m_error->setObjectName(QStringLiteral("errorBox"));
    m_create->setObjectName(QStringLiteral("createAccountButton"));
    setFixedButtonHeight(m_create, 50);

    auto *checklist = new QFrame;
    checklist->setObjectName(QStringLiteral("passwordChecklist"));
    // The object name in the selector matters: QLabel derives from QFrame, so a bare QFrame rule
    // would also draw the border around the labels inside the box.
    checklist->setStyleSheet(QStringLiteral("QFrame#passwordChecklist { background: %1; border: 1px solid %2; "
                                            "border-radius: 10px; } QLabel { background: transparent; }")
                                 .arg(colour(kChecklistFill), colour(kChecklistBorder)));
    auto *checklistLayout = new QVBoxLayout(checklist);
    checklistLayout->setContentsMargins(14, 12, 14, 12);
    checklistLayout->setSpacing(6);
    const QString ruleTexts[] = {QStringLiteral("At least 8 characters"), QStringLiteral("One uppercase letter"),
                                 QStringLiteral("One lowercase letter"), QStringLiteral("One number"),
                                 QStringLiteral("One special character (!@#$%^&*...)")};
    // Row i shows rule i of PasswordRules::list(), so ruleTexts must keep that order, from
    // minLength at 0 to special at 4. A new rule needs a text here and a larger m_rules as well.
    for (int i = 0; i < int(m_rules.size()); ++i) {
        auto *row = new QWidget(checklist);
        row->setObjectName(QStringLiteral("rule%1").arg(i));
        auto *icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setFixedSize(kRuleIconSize, kRuleIconSize);
        auto *label = text(ruleTexts[i], TextStyle::BodySmall, row);
        label->setObjectName(QStringLiteral("text"));
        label->setWordWrap(false);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(icon);
        rowLayout->addWidget(label, 1);
        checklistLayout->addWidget(row);
        m_rules[i] = {row, icon, label};
    }

    auto *heading = text(QStringLiteral("Create Account"), TextStyle::HeadlineMedium);
    heading->setObjectName(QStringLiteral("heading"));
    auto *subheading = text(QStringLiteral("Set up your Vormeld AI account"), TextStyle::BodyMedium);
    setTextColor(subheading, TextColor::Secondary);
    auto *names = new QHBoxLayout;
    names->setSpacing(12);
    names->addWidget(m_firstName, 1, Qt::AlignTop);
    names->addWidget(m_lastName, 1, Qt::AlignTop);
    auto *note = text(QStringLiteral("If provided, your emails to customers will show this address as the sender. "
                                     "The domain must be verified in Resend first."),
                      TextStyle::BodySmall);
    note->setObjectName(QStringLiteral("domainEmailNote"));
    setTextColor(note, TextColor::Secondary);
    auto *signIn = new QPushButton(QStringLiteral("Sign In"));
    signIn->setObjectName(QStringLiteral("signInLink"));
    setButtonStyle(signIn, ButtonStyle::Text);
    auto *signInRow = new QHBoxLayout;
    signInRow->setSpacing(0);
    signInRow->addStretch();
    auto *haveAccount = text(QStringLiteral("Already have an account?"), TextStyle::BodyMedium);
    haveAccount->setWordWrap(false);
    signInRow->addWidget(haveAccount);
    signInRow->addWidget(signIn);
    signInRow->addStretch();

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("form"));
    form->setMaximumWidth(520);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(24, 32, 24, 32);
    formLayout->setSpacing(14);
    formLayout->addWidget(heading);
    formLayout->addWidget(subheading);
    formLayout->addSpacing(10);
    formLayout->addWidget(text(QStringLiteral("Personal Info"), TextStyle::TitleMedium));
    formLayout->addLayout(names);
    formLayout->addWidget(m_email);
    formLayout->addWidget(m_password.field);
    formLayout->addWidget(checklist);
    formLayout->addWidget(m_confirm.field);
    formLayout->addSpacing(10);
    formLayout->addWidget(text(QStringLiteral("Business Info"), TextStyle::TitleMedium));
    formLayout->addWidget(m_businessName);
    formLayout->addWidget(m_domainEmail);
    formLayout->addWidget(note);
    formLayout->addWidget(m_error);
    formLayout->addWidget(m_create);
    formLayout->addLayout(signInRow);

    // The form grows up to its maximum width; the sides take the rest.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // A stretch of 100 against 1 on either side gives the form nearly the whole width until it
    // reaches 520; beyond that the two sides share the surplus equally and keep it centred.
    row->addWidget(form, 100);
    row->addStretch(1);
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addLayout(row);
    // Takes the spare height in a tall window, so the form stays at the top instead of being
    // spread out.
    contentLayout->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scroll"));
    // Lets the content follow the width of the viewport; without it the content would keep its own
    // size and the form could not shrink or grow with the window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Both calls give the page its first look: the toggles were made with an empty icon, and the
    // checklist rows have neither a pixmap nor a colour until they are first updated.
    updateIcons();
    updateChecklist();
    connect(m_password.field->lineEdit(), &QLineEdit::textChanged, this, &SignupScreen::updateChecklist);
    // The checks run on "Create Account", not while typing; but a "Required"
    // that the user has just answered by filling the field goes at once.
    for (LabeledTextField *field :
         {m_firstName, m_lastName, m_businessName, m_email, m_password.field, m_confirm.field}) {
        // textEdited reports edits by the user and not setText(). Other messages stay until the
        // next submit, and the optional domain address is left out of the list because it is never
        // marked as required.
        connect(field->lineEdit(), &QLineEdit::textEdited, field, [field](const QString &text) {
            if (field->error() == requiredText && !text.isEmpty())
                field->setError({});
        });
    }
    // The handler cannot await the coroutine, so it hands the task to fireAndForget together with
    // a name for it.
    connect(m_create, &QPushButton::clicked, this,
            [this] { fireAndForget(_submit(), QStringLiteral("SignupScreen._submit")); });
    // Return in any field submits the form, as "Create Account" does (which
    // does nothing while a sign-up runs).
    for (LabeledTextField *field : {m_firstName, m_lastName, m_email, m_password.field, m_confirm.field,
                                    m_businessName, m_domainEmail})
        connect(field->lineEdit(), &QLineEdit::returnPressed, m_create, &QPushButton::click);
    connect(signIn, &QPushButton::clicked, this, [this] { m_container.read(routerProvider)->go(QStringLiteral("/login")); });
}

// Makes a password field with an eye button at its end and returns both, since updateIcons() needs
// the button later. The action belongs to the line edit, so the two pointers stay valid as long as
// the field does.
SignupScreen::HiddenField SignupScreen::hiddenField(const QString &label, const QString &objectName)
{
    auto *field = new LabeledTextField(label);
    field->setObjectName(objectName);
    QLineEdit *edit = field->lineEdit();
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;")); // "•"
    QAction *toggle = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    toggle->setObjectName(QStringLiteral("togglePasswordVisibility"));
    toggle->setCheckable(true);
    toggle->setToolTip(tr("Show password"));
    // The checked state of the action is the only record of whether the text is visible; echo
    // mode, tooltip and icon follow from it. Each of the two password fields has its own state.
    connect(toggle, &QAction::toggled, this, [this, edit, toggle](bool shown) {
        edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        toggle->setToolTip(shown ? tr("Hide password") : tr("Show password"));
        updateIcons();
    });
    return {field, toggle};
}

// Checks every field even after one has failed, so the user sees all messages at once. Passing
// fields get an empty message, which clears what an earlier attempt left there.
bool SignupScreen::checkFields()
{
    bool ok = true;
    const auto mark = [&ok](LabeledTextField *field, const QString &message) {
        field->setError(message);
        // Once false, the result stays false; a later field that passes cannot reset it.
        ok = ok && message.isEmpty();
    };
    const auto required = [](LabeledTextField *field) {
        // Trimming makes a field of blanks count as empty, in line with _submit(), which sends
        // these texts trimmed.
        return field->lineEdit()->text().trimmed().isEmpty() ? requiredText : QString();
    };
    mark(m_firstName, required(m_firstName));
    mark(m_lastName, required(m_lastName));
    mark(m_businessName, required(m_businessName));

    const QString email = m_email->lineEdit()->text().trimmed();
    // Emptiness is tested first, so an untouched field says "Required" rather than complaining
    // about the format.
    mark(m_email, email.isEmpty()            ? requiredText
                  : !looksLikeEmail(email)   ? QStringLiteral("Enter a valid email")
                                             : QString());

    // The password fields are checked as typed: blanks are part of a password.
    const QString password = m_password.field->lineEdit()->text();
    mark(m_password.field, password.isEmpty()                    ? requiredText
                           : !PasswordRules::of(password).isStrong() ? QStringLiteral("Password does not meet requirements")
                                                                     : QString());
    const QString confirm = m_confirm.field->lineEdit()->text();
    // An exact comparison: "Abcdef1!" and "Abcdef1! " do not match. A password that is itself too
    // weak can still be confirmed without a message here.
    mark(m_confirm.field, confirm.isEmpty()      ? requiredText
                          : confirm != password ? QStringLiteral("Passwords do not match")
                                                : QString());

    const QString domainEmail = m_domainEmail->lineEdit()->text().trimmed();
    // An empty domain address passes; only one that was filled in has to look like an address.
    mark(m_domainEmail, !domainEmail.isEmpty() && !looksLikeEmail(domainEmail)
                            ? QStringLiteral("Enter a valid email address")
                            : QString());
    return ok;
}

// Runs one sign-up from the field checks to the move to the tour. Errors thrown by any of the
// awaited steps end up in the error box, with the typed text left in the fields for another
// attempt.
QCoro::Task<> SignupScreen::_submit()
{
    // m_loading is tested first, so a press during a running sign-up does not even alter the field
    // messages.
    if (m_loading || !checkFields())
        co_return;
    // A password that passed the field checks is strong, so the checks above
    // already stand for the requirement message of the checklist.

    setLoading(true);
    m_error->setText({});
    // On an open page this is followed by end() after a failure or finish() after a success; when
    // the page closes, closeEvent() calls abandon().
    m_flow.begin();

    // Everything the sign-up needs is copied before the first co_await, because the fields may be
    // gone afterwards. A domain address of blanks only becomes nullopt instead of an empty string.
    const QString domainEmail = m_domainEmail->lineEdit()->text().trimmed();
    const SignupProfile profile{m_firstName->lineEdit()->text().trimmed(), m_lastName->lineEdit()->text().trimmed(),
                                m_businessName->lineEdit()->text().trimmed(),
                                domainEmail.isEmpty() ? std::nullopt : std::optional<QString>(domainEmail)};
    const QString email = m_email->lineEdit()->text().trimmed();
    const QString password = m_password.field->lineEdit()->text();

    // `self` turns null once the page is deleted; m_closed covers the time between the close event
    // and the deletion.
    QPointer self = this;
    // The profile is written even when the page is closed meanwhile: the account
    // exists by then. Nothing below touches the page until `self` says it is there.
    // The container goes only when the application closes; then nothing is left to do.
    ProviderContainer &container = m_container;
    // Has to be tested after an await before `container` is used again, since a plain reference
    // cannot tell that its object is gone.
    const QPointer<const QObject> containerAlive = container.alive();
    std::exception_ptr failure;
    try {
        co_await container.notifier(authControllerProvider).signUp(email, password, profile);
        if (!containerAlive)
            co_return;
        const std::optional<User> user = container.read(authControllerProvider);
        if (user) {
            const auto profiles = container.read(profileRepositoryProvider);
            // The sync below starts only after this has finished without an exception, so a failed
            // profile write skips it and is reported like a failed sign-up.
            co_await profiles->createProfile(user->id, profile.firstName, profile.lastName, profile.businessName,
                                             profile.businessDomainEmail);
            if (!containerAlive)
                co_return;
            co_await container.notifier(authControllerProvider)._syncProfileToSettings();
        }
    } catch (...) {
        // Kept for later instead of being shown here, so that success and failure both pass the
        // check below before they touch the page.
        failure = std::current_exception();
    }
    // The order counts: m_closed is a member, so it may be read only after `self` has shown that
    // the page still exists.
    if (!self || m_closed)
        co_return;
    if (failure) {
        m_flow.end();
        setLoading(false);
        m_error->setText(errorText(failure));
        co_return;
    }
    // The loading state stays on after a success, so the form cannot be submitted a second time
    // before the page is left.
    m_flow.finish(QStringLiteral("/onboarding"));
}

// Keeps the flag that guards _submit() and the look of the button in step; change them only
// together.
void SignupScreen::setLoading(bool loading)
{
    m_loading = loading;
    m_create->setBusy(loading);
}

// Runs on each change of the password text but repaints only the rows whose result changed. Going
// from "a" to "ab", for example, leaves all five rows as they are.
void SignupScreen::updateChecklist()
{
    // The colours are fixed, so both icons are made once, on the first call, and shared by later
    // pages. That call comes from the constructor, when the application object needed for pixmaps
    // already exists.
    static const QIcon met = icons::appIcon(icons::AppIcon::CheckCircle, QColor::fromRgba(kMetIcon));
    static const QIcon unmet = icons::appIcon(icons::AppIcon::EmptyCircle, QColor::fromRgba(kUnmetIcon));
    const auto rules = PasswordRules::of(m_password.field->lineEdit()->text()).list();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const ChecklistRow &row = m_rules[i];
        // A fresh row has no "met" property yet. Testing isValid() tells this apart from false;
        // otherwise the unmet rows would never get their first icon and colour.
        if (row.row->property("met").isValid() && row.row->property("met").toBool() == rules[i])
            continue;
        row.row->setProperty("met", rules[i]);
        row.icon->setPixmap((rules[i] ? met : unmet).pixmap(kRuleIconSize, kRuleIconSize));
        row.text->setStyleSheet(QStringLiteral("color: %1;").arg(colour(rules[i] ? kMetText : kUnmetText)));
    }
}

void SignupScreen::updateIcons()
{
    // The eye shows what a press does: open while the text is hidden, struck
    // through while it is shown.
    const QColor color = VormeldAdaptive(this).textSecondary();
    for (const HiddenField &f : {m_password, m_confirm})
        f.toggle->setIcon(icons::visibility(!f.toggle->isChecked(), color));
}

void SignupScreen::closeEvent(QCloseEvent *event)
{
    // Set on the page itself, so a sign-up waiting in _submit() finds it when it resumes, even if
    // the page has not been deleted yet.
    m_closed = true;
    m_flow.abandon();
    QWidget::closeEvent(event);
}

void SignupScreen::changeEvent(QEvent *event)
{
    // Both events can come with a new theme, after which the eye icons would keep the old colour.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateIcons();
    QWidget::changeEvent(event);
}

} // namespace vormeld
