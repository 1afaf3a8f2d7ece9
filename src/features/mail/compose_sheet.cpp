/*
 * Builds the form for writing a mail and sends it through the backend, for either a Gmail or a
 * domain account. One flag, set at construction, decides which connection's address is shown,
 * which account sends and how an empty subject is passed on. The fields are the shared state: the
 * AI coroutine fills subject and message, and the send coroutine reads them. Both report failures
 * in one error label and check after waiting that the form still exists. The form never closes
 * itself but emits signals, which the function at the end turns into closing the sheet and showing
 * a message.
 */
#include "features/mail/compose_sheet.h"

#include "data/core_providers.h"
#include "features/mail/domain_mail_connection.h"
#include "features/mail/gmail_connection.h"
#include "features/mail/mail_widgets.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "services/settings/settings_providers.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/vormeld_loader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;
using namespace mailstyle;

namespace {

constexpr int kMaxCardWidth = 680;

// Turns an empty string into an absent value, so the receiver can tell "not given" from text. It
// does not trim: a string of blanks counts as text.
std::optional<QString> unlessEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The colour set on the label itself wins over the card's white QLabel rule, because in Qt a
// widget's own style sheet goes before those of its ancestors.
QLabel *fieldLabel(const QString &text)
{
    auto *label = plainLabel(text, 11, QFont::DemiBold);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.6);"));
    return label;
}

// The height of `lines` lines of the field's text, with its padding.
int linesHigh(const QPlainTextEdit *field, int lines)
{
    // With a line spacing of 18, six lines give 18 * 6 + 22 = 130.
    return field->fontMetrics().lineSpacing() * lines + 22;
}

} // namespace

// The member widgets are created without a parent and get one when the layouts below take them in.
// A new member must be put into a layout too, or nothing owns it. The connections are watched at
// the end, when the badge they update is complete.
GmailComposeScreen::GmailComposeScreen(bool domain, ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_domain(domain)
    , m_container(container)
    , m_to(new QLineEdit)
    , m_subject(new QLineEdit)
    , m_message(new QPlainTextEdit)
    , m_prompt(new QPlainTextEdit)
    , m_aiPanel(new QWidget)
    , m_aiArrow(new QLabel)
    , m_generate(new LoadingButton(QStringLiteral("Generate Email"), icons::appIcon(AppIcon::SparklePair, Qt::black)))
    , m_error(new QLabel)
    , m_badge(new QWidget)
    , m_badgeText(new ElidedLabel)
    , m_discard(new QPushButton(QStringLiteral("Discard")))
    , m_send(new LoadingButton(QStringLiteral("Send Email"), icons::appIcon(AppIcon::SendFilled, Qt::white)))
{
    setObjectName(QStringLiteral("GmailComposeScreen"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("composeCard"));
    card->setMaximumWidth(kMaxCardWidth);
    // Dark in every theme, so its texts and fields are white; opaque, so the
    // page under it never shows through its fields.
    card->setStyleSheet(
        QStringLiteral("QFrame#composeCard { background: rgb(18, 18, 20); border: 1px solid rgba(255, 255, 255, 0.12); "
                       "border-radius: 16px; }"
                       "QFrame#composeCard QLabel { color: white; background: transparent; }"
                       "QFrame#composeCard QLineEdit, QFrame#composeCard QPlainTextEdit { background: rgba(255, 255, 255, 0.07); "
                       "color: white; border: 1px solid rgba(255, 255, 255, 0.14); border-radius: 10px; padding: 9px 12px; "
                       "selection-background-color: rgba(255, 255, 255, 0.3); }"
                       "QFrame#composeCard QLineEdit:focus, QFrame#composeCard QPlainTextEdit:focus { border: 1px solid "
                       "rgba(255, 255, 255, 0.45); }"
                       "QFrame#composeCard QToolButton { background: transparent; border: none; border-radius: 16px; }"
                       "QFrame#composeCard QToolButton:hover { background: rgba(255, 255, 255, 0.1); }"
                       "QFrame#composeCard QScrollArea, QFrame#composeCard QScrollArea > QWidget > QWidget "
                       "{ background: transparent; }"));

    // Title bar.
    auto *pencil = new QLabel;
    icons::setLabelIcon(pencil, AppIcon::Edit, Qt::white, 20);
    auto *title = plainLabel(QStringLiteral("New Email"), 17, QFont::DemiBold);
    m_badge->setObjectName(QStringLiteral("accountBadge"));
    // Makes Qt draw the style sheet's background and border on this plain QWidget.
    m_badge->setAttribute(Qt::WA_StyledBackground);
    m_badge->setStyleSheet(QStringLiteral("QWidget#accountBadge { background: rgba(56, 142, 60, 0.28); "
                                          "border: 1px solid rgba(102, 187, 106, 0.6); border-radius: 10px; }"));
    auto *check = new QLabel;
    icons::setLabelIcon(check, AppIcon::Check, QColor(0xA5, 0xD6, 0xA7), 14);
    m_badgeText->setObjectName(QStringLiteral("accountBadgeText"));
    m_badgeText->setFont(unitFont(11, QFont::Medium));
    m_badgeText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred); // as wide as the address allows
    auto *badgeLayout = new QHBoxLayout(m_badge);
    badgeLayout->setContentsMargins(8, 2, 10, 2);
    badgeLayout->setSpacing(4);
    badgeLayout->addWidget(check);
    badgeLayout->addWidget(m_badgeText, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(QStringLiteral("Discard"));
    close->setIcon(icons::appIcon(AppIcon::Close, Qt::white));
    icons::setIconSize(close, QSize(20, 20));
    close->setCursor(Qt::PointingHandCursor);
    // Stays usable while a mail is being sent, unlike the Discard button, so a send can finish
    // after the sheet was closed; the handler of `sent` below checks for that.
    connect(close, &QToolButton::clicked, this, &GmailComposeScreen::closeRequested);
    auto *titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(18, 14, 12, 10);
    titleBar->setSpacing(10);
    titleBar->addWidget(pencil);
    titleBar->addWidget(title);
    // The stretch gives this cell the spare width, which pushes the close button to the right end,
    // while the left alignment keeps the badge beside the title instead of spreading it out.
    titleBar->addWidget(m_badge, 1, Qt::AlignLeft | Qt::AlignVCenter);
    titleBar->addWidget(close);

    // Fields.
    m_to->setObjectName(QStringLiteral("toField"));
    m_to->setPlaceholderText(QStringLiteral("customer@example.com"));
    m_to->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_subject->setObjectName(QStringLiteral("subjectField"));
    m_subject->setPlaceholderText(QStringLiteral("Email subject"));
    m_message->setObjectName(QStringLiteral("messageField"));
    m_message->setPlaceholderText(QStringLiteral("Type your message here…"));
    // The field grows with the window between 6 and 10 lines; longer text scrolls inside it.
    m_message->setMinimumHeight(linesHigh(m_message, 6));
    m_message->setMaximumHeight(linesHigh(m_message, 10));
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Tab moves on to the next widget instead of typing a tab character, so the form can be walked
    // through by keyboard.
    m_message->setTabChangesFocus(true);
    // Any edit takes away a shown error. textChanged also fires when code sets the text, so
    // filling in a generated mail clears the label as well.
    for (QLineEdit *line : {m_to, m_subject})
        connect(line, &QLineEdit::textChanged, this, [this] { setError(QString()); });
    for (QPlainTextEdit *text : {m_message, m_prompt})
        connect(text, &QPlainTextEdit::textChanged, this, [this] { setError(QString()); });

    // The AI bar and panel.
    auto *aiBar = new QPushButton;
    aiBar->setObjectName(QStringLiteral("aiBar"));
    aiBar->setCursor(Qt::PointingHandCursor);
    aiBar->setStyleSheet(QStringLiteral("QPushButton#aiBar { background: rgba(255, 193, 7, 0.10); border: 1px solid "
                                        "rgba(255, 193, 7, 0.35); border-radius: 10px; min-height: 22px; padding: 8px 12px; }"
                                        "QPushButton#aiBar:hover { background: rgba(255, 193, 7, 0.18); }"));
    auto *sparkle = new QLabel;
    icons::setLabelIcon(sparkle, AppIcon::SparklePair, kAmber, 18);
    auto *aiText = plainLabel(QStringLiteral("Generate with AI"), 14, QFont::DemiBold);
    auto *aiBarLayout = new QHBoxLayout(aiBar);
    aiBarLayout->setContentsMargins(12, 6, 12, 6);
    aiBarLayout->setSpacing(8);
    aiBarLayout->addWidget(sparkle);
    aiBarLayout->addWidget(aiText, 1);
    aiBarLayout->addWidget(m_aiArrow);
    // The labels lie on top of the button; without this they could take the mouse events meant for
    // it.
    for (QLabel *label : {sparkle, aiText, m_aiArrow})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Opens or closes the panel. The toggle comes first, because the arrow and the scrolling below
    // depend on the new state.
    connect(aiBar, &QPushButton::clicked, this, [this] {
        m_aiPanel->setVisible(m_aiPanel->isHidden());
        icons::setLabelIcon(m_aiArrow, isAiPanelOpen() ? AppIcon::ChevronUp : AppIcon::ChevronDown, Qt::white, 20);
        if (isAiPanelOpen()) {
            // Bring the opened panel into view once the body has been laid out anew.
            QTimer::singleShot(0, this, [this] {
                // Looked up by name because the scroll area is created further down. The Generate
                // button is the lowest widget of the panel, so making it visible, with 12 pixels
                // to spare, brings up the panel's lower end.
                if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("composeBody")))
                    scroll->ensureWidgetVisible(m_generate, 0, 12);
            });
        }
    });
    // Must match the panel's starting state, which is hidden.
    icons::setLabelIcon(m_aiArrow, AppIcon::ChevronDown, Qt::white, 20);

    m_aiPanel->setObjectName(QStringLiteral("aiPanel"));
    m_aiPanel->setAttribute(Qt::WA_StyledBackground);
    m_aiPanel->setStyleSheet(QStringLiteral("QWidget#aiPanel { background: rgba(255, 255, 255, 0.05); border-radius: 10px; }"));
    m_prompt->setObjectName(QStringLiteral("promptField"));
    m_prompt->setPlaceholderText(
        QStringLiteral("e.g. \"Follow up on our meeting last Tuesday about the project proposal\""));
    m_prompt->setMinimumHeight(linesHigh(m_prompt, 2));
    m_prompt->setMaximumHeight(linesHigh(m_prompt, 3));
    m_prompt->setTabChangesFocus(true);
    m_generate->setObjectName(QStringLiteral("generateButton"));
    m_generate->setStyleSheet(QStringLiteral("QPushButton { background: #FFC107; color: black; border: none; border-radius: 10px; "
                                             "padding: 10px 16px; font-weight: 600; }"
                                             "QPushButton:hover { background: #FFCA28; }"
                                             "QPushButton:disabled { background: rgba(255, 193, 7, 0.55); color: "
                                             "rgba(0, 0, 0, 0.6); }"));
    connect(m_generate, &QPushButton::clicked, this,
            [this] { fireAndForget(_generateEmail(), QStringLiteral("GmailComposeScreen._generateEmail")); });
    auto *panelLayout = new QVBoxLayout(m_aiPanel);
    panelLayout->setContentsMargins(12, 12, 12, 12);
    panelLayout->setSpacing(10);
    panelLayout->addWidget(plainLabel(QStringLiteral("Describe what you want the email to say"), 13));
    panelLayout->addWidget(m_prompt);
    panelLayout->addWidget(m_generate);
    // An explicit hide, so that isHidden() answers true from the start and the first click on the
    // bar opens the panel.
    m_aiPanel->hide();

    m_error->setObjectName(QStringLiteral("composeError"));
    // Error texts may come from outside the form, so they are shown literally and not read as rich
    // text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(unitFont(13));
    m_error->setStyleSheet(QStringLiteral("QLabel#composeError { background: rgba(229, 57, 53, 0.18); color: #FFCDD2; "
                                          "border: 1px solid rgba(229, 57, 53, 0.5); border-radius: 10px; padding: 10px 12px; }"));
    m_error->hide();

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(18, 4, 18, 8);
    bodyLayout->setSpacing(6);
    bodyLayout->addWidget(fieldLabel(QStringLiteral("TO")));
    bodyLayout->addWidget(m_to);
    bodyLayout->addSpacing(6);
    bodyLayout->addWidget(fieldLabel(QStringLiteral("SUBJECT")));
    bodyLayout->addWidget(m_subject);
    bodyLayout->addSpacing(6);
    bodyLayout->addWidget(fieldLabel(QStringLiteral("MESSAGE")));
    bodyLayout->addWidget(m_message);
    bodyLayout->addSpacing(8);
    bodyLayout->addWidget(aiBar);
    bodyLayout->addWidget(m_aiPanel);
    bodyLayout->addWidget(m_error);
    // Takes up height the fields do not use, so they stay together at the top.
    bodyLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("composeBody"));
    scroll->setWidget(body);
    // The body follows the width of the view, so the fields shrink with the window; there is no
    // sideways scroll bar to reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Bottom bar.
    m_discard->setObjectName(QStringLiteral("discardButton"));
    m_discard->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: rgba(255, 255, 255, 0.8); border: none; "
                                            "padding: 9px 14px; font-weight: 500; border-radius: 10px; }"
                                            "QPushButton:hover { background: rgba(255, 255, 255, 0.08); }"
                                            "QPushButton:disabled { color: rgba(255, 255, 255, 0.35); }"));
    connect(m_discard, &QPushButton::clicked, this, &GmailComposeScreen::closeRequested);
    m_send->setObjectName(QStringLiteral("sendButton"));
    paintButton(m_send, brandPrimary(), 10);
    connect(m_send, &QPushButton::clicked, this,
            [this] { fireAndForget(_send(), QStringLiteral("GmailComposeScreen._send")); });
    auto *bottomBar = new QHBoxLayout;
    bottomBar->setContentsMargins(14, 10, 14, 14);
    bottomBar->addWidget(m_discard);
    bottomBar->addStretch(1);
    bottomBar->addWidget(m_send);

    auto *separator = new QFrame;
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 0.1); border: none;"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    cardLayout->addLayout(titleBar);
    cardLayout->addWidget(scroll, 1);
    cardLayout->addWidget(separator);
    cardLayout->addLayout(bottomBar);

    // In the middle of the window, at most kMaxCardWidth wide and as tall as
    // its content asks (the body scrolls when the window is smaller).
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The card gets nearly the whole row until it reaches its maximum width, and the two side
    // stretches share what is left. In a window 1000 wide, 976 remain inside the margins; the card
    // stops at 680 and about 148 stay free on either side.
    row->addWidget(card, 100);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 16, 12, 16);
    layout->addStretch(1);
    layout->addLayout(row, 100);
    layout->addStretch(1);

    // The state passed in is ignored: showAddress reads the connection that belongs to this form,
    // so one handler serves both watches.
    const auto follow = [this](const MailConnectionState &) { showAddress(); };
    container.watch(gmailConnectionProvider, this, follow);
    container.watch(domainMailConnectionProvider, this, follow);
    // Fills the badge for the present state, without waiting for a first change.
    showAddress();
}

// Asks for isHidden and not isVisible, because the latter is also false while the form around the
// panel is not on screen.
bool GmailComposeScreen::isAiPanelOpen() const
{
    return !m_aiPanel->isHidden();
}

// Empty while no error is shown. Inside this class the name hides the free function
// vormeld::errorText, which is why the coroutines below call that one with its namespace.
QString GmailComposeScreen::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

// Without a connected address the text is emptied and the whole badge hidden, so an address from
// an earlier connection does not linger.
void GmailComposeScreen::showAddress()
{
    const MailConnectionState connection = m_domain ? m_container.read(domainMailConnectionProvider)
                                                    : m_container.read(gmailConnectionProvider);
    m_badgeText->setText(connection.connectedEmail.value_or(QString()));
    m_badge->setVisible(connection.connectedEmail.has_value());
}

// The one place that changes the error label: an empty text hides it, any other shows it.
void GmailComposeScreen::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void GmailComposeScreen::setGenerating(bool generating)
{
    m_generating = generating;
    m_generate->setLoading(generating, QStringLiteral("Generating…"));
}

// Discard is locked for the time of the send, so a call with true needs a later call with false to
// release it.
void GmailComposeScreen::setSending(bool sending)
{
    m_sending = sending;
    m_send->setLoading(sending, QStringLiteral("Sending…"));
    m_discard->setEnabled(!sending);
}

// Asks the backend for a mail that fits the prompt and puts it into the fields. An empty prompt
// ends before the loading state is set, so that path has nothing to undo.
QCoro::Task<> GmailComposeScreen::_generateEmail()
{
    // Taken before the first wait. The form can be destroyed while the coroutine is suspended, and
    // this pointer then turns null.
    QPointer self = this;
    const QString prompt = m_prompt->toPlainText().trimmed();
    if (prompt.isEmpty()) {
        setError(QStringLiteral("Enter a prompt first."));
        co_return;
    }
    setGenerating(true);
    setError(QString());
    BackendClient &client = *m_container.read(backendClientProvider);
    try {
        const ComposedEmail email = co_await composeEmailWithAi(client, prompt, m_to->text().trimmed());
        // Members may not be touched once the form is gone, so this check stands before the first
        // use after the wait.
        if (!self)
            co_return;
        // Replaces whatever was typed in subject and message; the recipient, which was passed
        // along with the request, stays as it is.
        m_subject->setText(email.subject);
        m_message->setPlainText(email.body);
        // Closed on success alone. After an error the panel stays open with its prompt, ready for
        // another try.
        m_aiPanel->hide();
        icons::setLabelIcon(m_aiArrow, AppIcon::ChevronDown, Qt::white, 20);
    } catch (const std::exception &error) {
        if (self)
            setError(vormeld::errorText(error));
    }
    // Reached after success and after a caught error alike, so the button does not stay in its
    // loading state.
    if (self)
        setGenerating(false);
}

// Checks the fields, sends the mail and announces the result. The texts are read before the wait,
// so edits made during the send do not change what goes out. A missing subject does not stop the
// send, but a missing recipient or message does; blanks count as missing because the texts are
// trimmed first.
QCoro::Task<> GmailComposeScreen::_send()
{
    QPointer self = this;
    const QString to = m_to->text().trimmed();
    const QString subject = m_subject->text().trimmed();
    const QString message = m_message->toPlainText().trimmed();
    if (to.isEmpty()) {
        setError(QStringLiteral("Please enter a recipient email address."));
        co_return;
    }
    if (message.isEmpty()) {
        setError(QStringLiteral("Email body cannot be empty."));
        co_return;
    }
    setSending(true);
    setError(QString());
    BackendClient &client = *m_container.read(backendClientProvider);
    const AppSettings settings = m_container.read(settingsProvider);
    // A domain mail carries its subject even when it is empty, whereas a Gmail one leaves it out.
    // The signature comes from the business settings, and parts not filled in there are left out
    // too.
    OutgoingEmail email{.toEmail = to,
                        .toName = std::nullopt,
                        .subject = m_domain ? std::optional<QString>(subject) : unlessEmpty(subject),
                        .text = message,
                        .sigName = unlessEmpty(settings.businessName),
                        .sigPhone = unlessEmpty(settings.phoneNumber),
                        .sigEmail = unlessEmpty(settings.businessEmail)};
    const MailAccountKind via = m_domain ? MailAccountKind::Domain : MailAccountKind::Gmail;
    try {
        co_await sendEmail(client, via, std::move(email), QStringLiteral("Send failed"));
        // After a wait the form may be gone; then `sent` is not emitted and no member is touched.
        if (!self)
            co_return;
        // The listener may close the sheet that holds this form, which is why `self` is tested
        // once more below.
        emit sent(to);
    } catch (const std::exception &error) {
        if (self)
            setError(QStringLiteral("Failed to send: ") + vormeld::errorText(error));
    }
    if (self)
        setSending(false);
}

// Opens the form in a sheet and returns that sheet. A finished send ends it with result 1, the
// form's own close buttons with kDismissed, so the caller can tell the two apart.
BottomSheet *showGmailCompose(QWidget *anchor, ProviderContainer &container, bool domain)
{
    auto *sheet = new BottomSheet(anchor);
    sheet->setObjectName(QStringLiteral("composeSheet"));
    // Only its own buttons close it; the card stands in the middle of the
    // dimmed window, so the sheet's own panel and handle stay out of sight.
    sheet->setDismissible(false);
    sheet->setTopGap(0);
    sheet->panel()->setStyleSheet(QStringLiteral("QFrame#vormeldSheetPanel { background: transparent; border: none; }"));
    // The handle is found by its name and may be absent, hence the test.
    if (auto *handle = sheet->panel()->findChild<QWidget *>(QStringLiteral("vormeldSheetHandle")))
        handle->hide();
    auto *screen = new GmailComposeScreen(domain, container);
    // The window may be closed while a mail is still on its way, so it is held weakly and tested
    // before the message is shown.
    QPointer<QWidget> window = anchor->window();
    // Kept as a plain pointer in the handler below, so the clock has to outlive the sheet.
    Clock *clock = container.read(clockProvider);
    // The sheet is the context of both connections, so Qt drops them when it is destroyed and the
    // handlers do not run with a dangling sheet.
    QObject::connect(screen, &GmailComposeScreen::closeRequested, sheet, [sheet] { sheet->done(BottomSheet::kDismissed); });
    QObject::connect(screen, &GmailComposeScreen::sent, sheet, [sheet, window, clock](const QString &recipient) {
        // A send that completes after the sheet was closed shows nothing.
        if (!sheet->isOpen())
            return;
        sheet->done(1);
        if (window)
            MessageBar::show(window, QStringLiteral("Email sent to ") + recipient,
                             {MessageKind::Success, kGreen, std::chrono::seconds(4)}, *clock);
    });
    // The content is set before opening, so the sheet comes up with the form already in it.
    sheet->setContent(screen);
    sheet->open();
    return sheet;
}

} // namespace vormeld
