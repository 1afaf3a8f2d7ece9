/*
 * Lets the user link an own-domain mailbox through a form of account and IMAP/SMTP server fields.
 * Picking a provider copies its preset hosts and ports into the form, where they stay editable.
 * The connect button or Return checks the required fields, packs the form into a request and
 * awaits the notifier of the connection provider. Progress and errors don't come back from that
 * call: they arrive as provider states, which the form watches and draws. The sheet closes itself
 * only when the state read after the call says it is connected.
 */
#include "features/mail/domain_mail_connect_sheet.h"

#include "features/mail/mail_widgets.h"
#include "platform/async/fire_and_forget.h"
#include "platform/state/providers.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/labeled_text_field.h"
#include "ui/widgets/vormeld_loader.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;
using namespace mailstyle;

// The order of the rows is a contract: the dropdown is filled in this order, and a chosen row's
// index is used to look the preset up again. The list is built on the first call and lives until
// the program ends, so references into it stay valid. Each row holds label, IMAP host and port,
// SMTP host and port, and a note, where an empty note hides the note row.
const QList<MailProviderPreset> &mailProviderPresets()
{
    // Built before the list because that row uses it for both its IMAP and its SMTP host.
    static const QString bluehostHost = QStringLiteral("mail.") + QLatin1String(kPlaceholderMailDomain);
    static const QList<MailProviderPreset> presets{
        {"Hostinger", "imap.hostinger.com", 993, "smtp.hostinger.com", 465, ""},
        {"GoDaddy (Workspace)", "imap.secureserver.net", 993, "smtpout.secureserver.net", 465,
         "Use your GoDaddy Workspace email password"},
        {"Namecheap Private Email", "mail.privateemail.com", 993, "mail.privateemail.com", 465, ""},
        {"SiteGround", "imap.siteground.com", 993, "smtp.siteground.com", 465, ""},
        {"Bluehost / HostGator", bluehostHost, 993, bluehostHost, 465,
         QStringLiteral("Replace \"") + QLatin1String(kPlaceholderMailDomain)
             + QStringLiteral("\" with your actual domain in the fields below")},
        {"DreamHost", "imap.dreamhost.com", 993, "smtp.dreamhost.com", 465, ""},
        {"InMotion Hosting", "mail.inmotionhosting.com", 993, "mail.inmotionhosting.com", 465, ""},
        {"Ionos (1&1)", "imap.ionos.com", 993, "smtp.ionos.com", 587, ""},
        {"Zoho Mail", "imap.zoho.com", 993, "smtp.zoho.com", 465, "Enable IMAP in Zoho Mail settings first"},
        {"Google Workspace", "imap.gmail.com", 993, "smtp.gmail.com", 465,
         "Use a Gmail App Password (not your Google account password)"},
        {"Microsoft 365 / Outlook", "outlook.office365.com", 993, "smtp.office365.com", 587, ""},
        {"Yahoo Mail", "imap.mail.yahoo.com", 993, "smtp.mail.yahoo.com", 465, "Use a Yahoo App Password"},
        {"iCloud Mail", "imap.mail.me.com", 993, "smtp.mail.me.com", 587, "Use an iCloud App-Specific Password"},
        {"Rackspace", "secure.emailsrvr.com", 993, "secure.emailsrvr.com", 465, ""},
        {"FastMail", "imap.fastmail.com", 993, "smtp.fastmail.com", 465, ""},
        {"ProtonMail (Bridge)", "127.0.0.1", 1143, "127.0.0.1", 1025,
         "Requires Proton Mail Bridge running on your computer"},
        {"Custom / Other", "", 993, "", 465, "Enter your host's IMAP and SMTP server addresses manually"},
    };
    return presets;
}

namespace {

// Falls back only when the text does not parse as an int, which covers an empty field as well as
// overflow. With a fallback of 993, " 587 " gives 587, while "" and "99x" give 993.
int portOr(const QString &text, int fallback)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok ? port : fallback;
}

// Turns a blank field into "no value" instead of an empty host name. A field of spaces passes the
// form's "Required" check, which looks at the raw text, and becomes absent here.
std::optional<QString> hostOrAbsent(const QString &text)
{
    const QString host = text.trimmed();
    return host.isEmpty() ? std::nullopt : std::optional<QString>(host);
}

QLabel *sectionHeader()
{
    auto *label = plainLabel(QStringLiteral("Server settings"), 12, QFont::Medium);
    // A copy of the label's font is changed and set back, which keeps the size and weight given
    // above and adds only the spacing.
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    setTextColor(label, TextColor::Hint);
    return label;
}

// Wide enough for the widest port, "65535", in the field's font inside its
// padding and border, so that no digit of a five-digit port is scrolled out of
// sight. Asked of the style, which knows the style sheet's box.
int portFieldWidth(QLineEdit *edit)
{
    // The style sheet's font and padding take effect when the widget is polished. Measured
    // earlier, the field could still report the font it had before.
    edit->ensurePolished();
    QStyleOptionFrame option;
    option.initFrom(edit);
    // initFrom fills in only what widgets have in common, such as state, rectangle and font
    // metrics. The frame width belongs to the frame option and has to be asked for separately.
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QFontMetrics metrics = edit->fontMetrics();
    const QMargins margins = edit->textMargins();
    // QLineEdit keeps 2 px beside its text on each side and a pixel for the cursor.
    const int text = metrics.horizontalAdvance(QStringLiteral("65535")) + 2 * 2 + 1 + margins.left() + margins.right();
    // The style adds padding and border around the text size. If the digits measure 40 px and
    // there are no text margins, text is 45; the sheet's 12 px padding and 1 px border on each
    // side then make 71. A focused field has 11 px and 2 px, the same sum, so the width suits both
    // states.
    return edit->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, metrics.height()), edit)
        .width();
}

// Created without a parent; the layout it is added to hands it to the widget that layout belongs
// to.
QFrame *rule()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(css(VormeldAdaptive::forBrightness(currentScheme().dark).borderNormal())));
    return line;
}

} // namespace

// Takes the raw field texts and does all the trimming and defaulting in one place, without
// touching a widget. It does not reject anything, so the form has to be validated first.
DomainMailConnectRequest connectRequestFromFields(const QString &email, const QString &password,
                                                  const QString &displayName, const QString &imapHost,
                                                  const QString &imapPort, const QString &smtpHost,
                                                  const QString &smtpPort)
{
    DomainMailConnectRequest request;
    request.email = email.trimmed();
    // Passed on exactly as typed, since leading or trailing blanks can be part of a password.
    request.password = password;
    request.displayName = displayName.trimmed();
    // An empty or blank name becomes the part of the trimmed address before the first "@", so an
    // address starting "info@" gives "info".
    if (request.displayName.isEmpty())
        request.displayName = request.email.section(u'@', 0, 0);
    request.imapHost = hostOrAbsent(imapHost);
    request.imapPort = portOr(imapPort, 993);
    request.smtpHost = hostOrAbsent(smtpHost);
    request.smtpPort = portOr(smtpPort, 465);
    return request;
}

// The widgets in the initializer list have no parent yet and get one when their layouts are
// installed. The body builds the header and the form first, and only then applies the theme and
// the connection state, because both write to these widgets.
DomainMailConnectScreen::DomainMailConnectScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_dropdown(new QComboBox)
    , m_noteIcon(new QLabel)
    , m_note(new QLabel)
    , m_noteRow(new QWidget)
    , m_error(new QLabel)
    , m_email(new LabeledTextField(QStringLiteral("Email address")))
    , m_password(new LabeledTextField(QStringLiteral("Password / App password")))
    , m_displayName(new LabeledTextField(QStringLiteral("Display name (optional)")))
    , m_imapHost(new LabeledTextField(QStringLiteral("IMAP server")))
    , m_imapPort(new LabeledTextField(QStringLiteral("Port")))
    , m_smtpHost(new LabeledTextField(QStringLiteral("SMTP server")))
    , m_smtpPort(new LabeledTextField(QStringLiteral("Port")))
    , m_connect(new LoadingButton(QStringLiteral("Connect"), icons::appIcon(AppIcon::LinkTilted, Qt::white), 18))
    , m_close(new QToolButton)
    , m_globe(new QLabel)
{
    setObjectName(QStringLiteral("DomainMailConnectScreen"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    const QString domain = QLatin1String(kPlaceholderMailDomain);

    // Header.
    icons::setLabelIcon(m_globe, AppIcon::Globe, kTeal, 24);
    auto *title = plainLabel(QStringLiteral("Connect Domain Email"), 17, QFont::DemiBold);
    setTextColor(title, TextColor::Primary);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setToolTip(QStringLiteral("Close"));
    icons::setIconSize(m_close, QSize(22, 22));
    connect(m_close, &QToolButton::clicked, this, &DomainMailConnectScreen::closeRequested);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 8);
    header->setSpacing(10);
    header->addWidget(m_globe);
    header->addWidget(title, 1);
    header->addWidget(m_close);

    // The form.
    m_error->setObjectName(QStringLiteral("connectError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(unitFont(13));
    m_error->hide();

    auto *providerLabel = new QLabel(QStringLiteral("Email provider / host"));
    providerLabel->setObjectName(QStringLiteral("vormeldFieldLabel"));
    m_dropdown->setObjectName(QStringLiteral("providerDropdown"));
    m_dropdown->setPlaceholderText(QStringLiteral("Select your email host…"));
    for (const MailProviderPreset &preset : mailProviderPresets())
        m_dropdown->addItem(preset.label);
    // No provider is preselected, so the placeholder text shows and the server fields keep the
    // values set further down.
    m_dropdown->setCurrentIndex(-1);
    m_dropdown->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // activated reports choices made by the user, not index changes made in code. It also fires
    // when the current row is chosen again, which puts that preset's values back over any edits.
    connect(m_dropdown, &QComboBox::activated, this, &DomainMailConnectScreen::_applyProvider);
    // The field's own arrow gives way to the rounded fill; a drawn one stands in its place.
    m_arrow = new QLabel(m_dropdown);
    // Clicks on the arrow go through to the combo box beneath and open its list.
    m_arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Installed after m_arrow exists, because the filter moves the arrow on each resize of the
    // dropdown.
    m_dropdown->installEventFilter(this);

    icons::setLabelIcon(m_noteIcon, AppIcon::Info, amberText(currentScheme().dark), 16);
    m_note->setObjectName(QStringLiteral("providerNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setFont(unitFont(12));
    m_note->setStyleSheet(QStringLiteral("color: %1;").arg(css(amberText(currentScheme().dark))));
    auto *noteLayout = new QHBoxLayout(m_noteRow);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->setSpacing(6);
    noteLayout->addWidget(m_noteIcon, 0, Qt::AlignTop);
    noteLayout->addWidget(m_note, 1);
    // Stays hidden until a preset with a note is chosen, so it takes up no space in the form.
    m_noteRow->hide();

    const auto setUp = [](LabeledTextField *field, const char *name, const QString &hint) {
        field->setObjectName(QString::fromLatin1(name));
        field->lineEdit()->setPlaceholderText(hint);
    };
    setUp(m_email, "emailField", QStringLiteral("you@") + domain);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    setUp(m_password, "passwordField", QStringLiteral("••••••••"));
    m_password->setPasswordField(true);
    setUp(m_displayName, "displayNameField", QStringLiteral("Your Business"));
    setUp(m_imapHost, "imapHostField", QStringLiteral("imap.") + domain);
    setUp(m_imapPort, "imapPortField", QStringLiteral("993"));
    setUp(m_smtpHost, "smtpHostField", QStringLiteral("smtp.") + domain);
    setUp(m_smtpPort, "smtpPortField", QStringLiteral("465"));
    for (LabeledTextField *port : {m_imapPort, m_smtpPort}) {
        // Its width follows the font (applyTheme); the host field takes the rest.
        port->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // This is a hint for on-screen keyboards and does not stop other characters from being
        // typed or pasted. Such text is dealt with when the request is built.
        port->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    // Real text, unlike the placeholders, so the standard ports are sent even if no provider is
    // chosen. They match the fallbacks in connectRequestFromFields; change the two together.
    m_imapPort->lineEdit()->setText(QStringLiteral("993"));
    m_smtpPort->lineEdit()->setText(QStringLiteral("465"));

    const auto serverRow = [](LabeledTextField *host, LabeledTextField *port) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        // Top alignment keeps the two fields level with each other when one of them grows taller
        // than its neighbour.
        row->addWidget(host, 3, Qt::AlignTop);
        row->addWidget(port, 0, Qt::AlignTop);
        return row;
    };
    auto *section = new QHBoxLayout;
    section->setSpacing(10);
    // Equal stretch on both lines keeps the heading in the middle.
    section->addWidget(rule(), 1, Qt::AlignVCenter);
    section->addWidget(sectionHeader());
    section->addWidget(rule(), 1, Qt::AlignVCenter);

    m_connect->setObjectName(QStringLiteral("connectButton"));
    m_connect->setCursor(Qt::PointingHandCursor);
    setButtonMinimumHeight(m_connect, 46);
    paintButton(m_connect, kTeal);
    // A signal handler cannot await the coroutine, so it is started and left to run; the string
    // names the task.
    connect(m_connect, &QPushButton::clicked, this,
            [this] { fireAndForget(_connect(), QStringLiteral("DomainMailConnectScreen._connect")); });
    // Return in any field connects, as the button does.
    for (LabeledTextField *field : {m_email, m_password, m_displayName, m_imapHost, m_imapPort, m_smtpHost, m_smtpPort})
        connect(field->lineEdit(), &QLineEdit::returnPressed, m_connect, &QPushButton::click);

    auto *footnote = plainLabel(QStringLiteral("We test your credentials before saving. Select your provider above to "
                                               "auto-fill the server settings."),
                                11);
    footnote->setAlignment(Qt::AlignCenter);
    footnote->setWordWrap(true);
    setTextColor(footnote, TextColor::Hint);

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("connectForm"));
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(20, 16, 20, 24);
    formLayout->setSpacing(14);
    formLayout->addWidget(m_error);
    auto *provider = new QVBoxLayout;
    provider->setSpacing(6);
    provider->addWidget(providerLabel);
    provider->addWidget(m_dropdown);
    provider->addWidget(m_noteRow);
    formLayout->addLayout(provider);
    formLayout->addWidget(m_email);
    formLayout->addWidget(m_password);
    formLayout->addWidget(m_displayName);
    formLayout->addLayout(section);
    formLayout->addLayout(serverRow(m_imapHost, m_imapPort));
    formLayout->addLayout(serverRow(m_smtpHost, m_smtpPort));
    formLayout->addSpacing(4);
    formLayout->addWidget(m_connect);
    formLayout->addWidget(footnote);
    // Takes up spare height in a tall sheet, so the fields stay together at the top.
    formLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("connectScroll"));
    scroll->setWidget(form);
    // The form follows the width of the viewport, which is what lets the horizontal scroll bar be
    // switched off and the wrapped labels break at the right place.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(rule());
    layout->addWidget(scroll, 1);

    // Needs the finished widget tree, since it measures the port fields and sets the icon of
    // m_arrow, which is created in this body and not in the initializer list.
    applyTheme();
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, &DomainMailConnectScreen::applyTheme);
    // The state returned by watch is drawn at once and later ones come through the callback. A
    // sheet opened while a connection attempt is running therefore starts out showing it.
    showConnection(container.watch(domainMailConnectionProvider, this,
                                   [this](const DomainMailConnectionState &state) { showConnection(state); }));
}

// Searches the whole widget tree below the screen, not just direct children. The result is null if
// no LabeledTextField has that name, even if another kind of widget does.
LabeledTextField *DomainMailConnectScreen::field(const char *objectName) const
{
    return findChild<LabeledTextField *>(QString::fromLatin1(objectName));
}

// Runs once from the constructor and again on each theme change, so it must stay repeatable. The
// style sheet has to be set before the port fields are measured, because it decides their font and
// padding.
void DomainMailConnectScreen::applyTheme()
{
    const MaterialScheme colors = currentScheme();
    const VormeldAdaptive adaptive(this);
    // In the style sheet below, a thicker border is paid for with less padding: 1 + 9 and 2 + 8 px
    // are both 10, so text does not jump on focus. The error rule follows the focus rule with
    // equal weight and wins, so a focused field with an error keeps the error colour. The font
    // size is rounded to whole pixels: a text scale of 1.25 gives 17.5, hence 18.
    const QColor fill = adaptive.isDark() ? withAlpha(Qt::white, 0.07) : withAlpha(Qt::black, 0.04);
    // Filled fields with rounder corners than the application's, the outline in
    // the primary colour while focused and the error colour with a message.
    setStyleSheet(QStringLiteral("QLineEdit, QComboBox { background: %1; border: 1px solid %2; border-radius: 10px; "
                                 "padding: 9px 12px; font-size: %5px; }"
                                 "QLineEdit:focus, QComboBox:focus { border: 2px solid %3; padding: 8px 11px; }"
                                 "QLineEdit[hasError=\"true\"] { border: 2px solid %4; padding: 8px 11px; }"
                                 "QComboBox::drop-down { border: none; background: transparent; width: 30px; }")
                      .arg(css(fill), css(withAlpha(adaptive.borderNormal(), 0.6)), css(colors.primary),
                           css(colors.error))
                      .arg(int(std::lround(14 * ThemeController::instance()->textScale()))));
    m_error->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 10px 12px;")
                               .arg(css(colors.errorContainer), css(colors.onErrorContainer)));
    // The style sheet sets the fields' font, which the text scale sizes.
    for (LabeledTextField *port : {m_imapPort, m_smtpPort})
        port->lineEdit()->setFixedWidth(portFieldWidth(port->lineEdit()));
    // The colour is part of the icon itself, so both icons are made anew for the current theme.
    m_close->setIcon(icons::appIcon(AppIcon::Close, adaptive.textSecondary()));
    icons::setLabelIcon(m_arrow, AppIcon::ChevronDown, adaptive.textSecondary(), 20);
}

// The arrow is in no layout and is placed by hand whenever the dropdown changes size. In a
// dropdown of 300 by 44 it lands at x 268, y 12, centred in height and 12 px from the right edge.
// The event is passed on, so the combo box still handles its own resize.
bool DomainMailConnectScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dropdown && event->type() == QEvent::Resize)
        m_arrow->setGeometry(m_dropdown->width() - 32, (m_dropdown->height() - 20) / 2, 20, 20);
    return QWidget::eventFilter(watched, event);
}

// Overwrites hosts and ports, including anything typed by hand, but leaves the address, password
// and display name alone. The index is both the dropdown row and the position in the preset list;
// -1 for "no row" is ignored. The last row has empty hosts, so choosing it clears both host fields
// and leaves ports 993 and 465.
void DomainMailConnectScreen::_applyProvider(int index)
{
    if (index < 0 || index >= mailProviderPresets().size())
        return;
    const MailProviderPreset &preset = mailProviderPresets().at(index);
    m_selected = index;
    m_note->setText(preset.note);
    m_noteRow->setVisible(!preset.note.isEmpty());
    m_imapHost->lineEdit()->setText(preset.imapHost);
    m_smtpHost->lineEdit()->setText(preset.smtpHost);
    m_imapPort->lineEdit()->setText(QString::number(preset.imapPort));
    m_smtpPort->lineEdit()->setText(QString::number(preset.smtpPort));
}

// Sets or clears the messages of all four required fields before deciding, so the user sees all
// the gaps in one go. Ports and display name are not checked because the request has defaults for
// them.
bool DomainMailConnectScreen::validate()
{
    // The raw text counts: blanks pass "Required", and an address needs only an "@".
    const QString email = m_email->lineEdit()->text();
    m_email->setError(email.isEmpty() || !email.contains(u'@') ? QStringLiteral("Enter a valid email") : QString());
    for (LabeledTextField *required : {m_password, m_imapHost, m_smtpHost})
        required->setError(required->lineEdit()->text().isEmpty() ? QStringLiteral("Required") : QString());
    // Reads the result back from the fields' own messages, so what is shown and what blocks the
    // connection cannot differ.
    for (LabeledTextField *checked : {m_email, m_password, m_imapHost, m_smtpHost})
        if (!checked->error().isEmpty())
            return false;
    return true;
}

// Validates, sends and closes on success. Failure needs no handling here: the sheet stays open,
// and the watched state brings the message to showConnection.
QCoro::Task<> DomainMailConnectScreen::_connect()
{
    // The sheet can be closed and destroyed while the call is pending. The pointer then turns
    // null, which is how the code after the wait finds out.
    QPointer self = this;
    if (!validate())
        co_return;
    // The fields are read before the wait, so edits made while connecting do not change this
    // attempt. As a local of the coroutine, the request also stays alive until the call has
    // finished.
    const DomainMailConnectRequest request = connectRequestFromFields(
        m_email->lineEdit()->text(), m_password->lineEdit()->text(), m_displayName->lineEdit()->text(),
        m_imapHost->lineEdit()->text(), m_imapPort->lineEdit()->text(), m_smtpHost->lineEdit()->text(),
        m_smtpPort->lineEdit()->text());
    ProviderContainer &container = m_container;
    co_await container.notifier(domainMailConnectionProvider).connect(request);
    // Without this check the signal below could be emitted on a destroyed widget.
    if (!self)
        co_return;
    // The awaited call hands back no result here, so success is read from the provider's state.
    if (container.read(domainMailConnectionProvider).isConnected)
        emit closeRequested();
}

// Draws one connection state completely, error and progress alike, so a new state without an error
// also removes the old message.
void DomainMailConnectScreen::showConnection(const DomainMailConnectionState &state)
{
    QString error = state.error.value_or(QString());
    // Drops the technical prefix, so "Exception: Login failed" reads "Login failed". It is removed
    // wherever it occurs in the text, not just at the start.
    error.remove(QStringLiteral("Exception: "));
    m_error->setText(error);
    m_error->setVisible(state.error.has_value());
    // The error box is at the top of the form and the button near the bottom, so on a short sheet
    // the message could otherwise appear out of view.
    if (state.error)
        scrollIntoView(m_error);
    // "&&" shows one ampersand; a single one would mark a keyboard shortcut.
    m_connect->setLoading(state.isLoading, QStringLiteral("Connecting && verifying…"));
}

// The close button and a successful connection both end in closeRequested, and so both finish the
// sheet with kDismissed. A caller that needs to know which it was has to look at the connection
// provider's state, not at the sheet's result.
BottomSheet *showDomainMailConnect(QWidget *anchor, ProviderContainer &container)
{
    auto *sheet = new BottomSheet(anchor);
    sheet->setObjectName(QStringLiteral("domainMailConnectSheet"));
    auto *screen = new DomainMailConnectScreen(container);
    QObject::connect(screen, &DomainMailConnectScreen::closeRequested, sheet,
                     [sheet] { sheet->done(BottomSheet::kDismissed); });
    sheet->setContent(screen);
    sheet->open();
    return sheet;
}

} // namespace vormeld
