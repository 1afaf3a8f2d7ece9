/*
 * Builds the form for mailing one message text and runs the customer lookup and the send as
 * coroutines started from click handlers. User clicks write a few state members (the recipient
 * mode, the chosen account, the picked customer), and showConnections and showCustomers derive the
 * visible widgets from them. Account state is not copied into the dialog: it is read from the two
 * connection providers whenever it is needed, and a watch on both triggers a redraw. A send reads
 * the same state back through effectiveMethod, _resolvedEmail and _resolvedName, then hands the
 * write to the base class's save(). The dialog can be gone when a coroutine resumes, so code after
 * a wait either checks a QPointer or uses locals taken beforehand.
 */
#include "features/mail/send_message_email_dialog.h"

#include "data/core_providers.h"
#include "features/mail/domain_mail_connection.h"
#include "features/mail/gmail_connection.h"
#include "features/mail/mail_widgets.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "router/router_provider.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/vormeld_loader.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;
using namespace mailstyle;

namespace {

// The signed-in user's customers by name; "Exception: Not logged in" without a session.
QCoro::Task<QList<Row>> fetchCustomersByName(BackendClient &client)
{
    const auto &session = client.auth().currentSession();
    // A throw in a coroutine body does not reach the caller at the call itself: it is stored in
    // the task and rendered again at the co_await, so _loadCustomers catches it there together
    // with failures of the query.
    if (!session || session->user.id.isEmpty())
        throw AppException(QStringLiteral("Not logged in"));
    // The eq filter limits the rows to the session's user. The order matters to the dialog as
    // well, because dropdown entries and m_customers are later matched by position.
    const QueryBuilder query = client.from(QStringLiteral("customers"))
                                   .select()
                                   .eq(QStringLiteral("user_id"), session->user.id)
                                   .order(QStringLiteral("name"));
    co_return co_await query.executeAll();
}

// Gives the dropdown text, for example name "Anna" with email "x@y" becomes "Anna <x@y>". A
// customer without an email is still listed, by name alone; picking one makes _send stop with the
// recipient error.
QString customerEntry(const Row &customer)
{
    const QString name = customer.value(QStringLiteral("name")).toString();
    const QString email = customer.value(QStringLiteral("email")).toString();
    return email.isEmpty() ? name : name + QStringLiteral(" <") + email + QLatin1Char('>');
}

// Keeps "no value" apart from "empty text": a null value gives nullopt, while a stored empty
// string comes back as an empty string. Callers that need real text must therefore test for both,
// as _send does.
std::optional<QString> textOrNone(const Row &row, const QString &key)
{
    const QVariant value = row.value(key);
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toString();
}

// A radio choice with a second line under it.
QWidget *optionWithLine(QRadioButton *option, QLabel *line)
{
    // Created without a parent; the layout the caller adds it to takes it over. The layout inside
    // likewise takes over the option and the line, so the radio buttons of two such boxes are not
    // siblings.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(option);
    line->setTextFormat(Qt::PlainText);
    line->setFont(unitFont(12));
    // The indent sets the line under the option's text instead of under its round indicator. The
    // customer dropdown and the address field use the same 26 pixels.
    line->setContentsMargins(26, 0, 0, 0);
    setTextColor(line, TextColor::Secondary);
    layout->addWidget(line);
    return box;
}

} // namespace

// The initial mode follows from the email alone: a non-empty customer email starts in Linked, a
// missing or empty one in Custom. This relies on m_customerEmail being declared before m_mode,
// since members are initialised in declaration order. The widgets made in the initialiser list
// have no parent yet and get one when the body puts them into layouts or pages. The container is
// held by reference and must outlive the dialog.
SendMessageEmailDialog::SendMessageEmailDialog(QString messageText, std::optional<QString> customerName,
                                               std::optional<QString> customerEmail, ProviderContainer &container,
                                               QWidget *parent)
    : SavingDialog(QStringLiteral("Send Email"), parent)
    , m_text(std::move(messageText))
    , m_customerName(std::move(customerName))
    , m_customerEmail(std::move(customerEmail))
    , m_container(container)
    , m_mode(m_customerEmail && !m_customerEmail->isEmpty() ? EmailMode::Linked : EmailMode::Custom)
    , m_methods(new QStackedWidget)
    , m_noAccount(new QWidget)
    , m_choice(new QWidget)
    , m_gmailMethod(new QRadioButton(QStringLiteral("Gmail")))
    , m_domainMethod(new QRadioButton(QStringLiteral("Domain Mail")))
    , m_gmailAddress(new QLabel)
    , m_domainAddress(new QLabel)
    , m_notice(new QWidget)
    , m_noticeTitle(new QLabel)
    , m_noticeSubtitle(new QLabel)
    , m_pick(new QRadioButton(QStringLiteral("Select a customer")))
    , m_custom(new QRadioButton(QStringLiteral("Custom email address")))
    , m_pickArea(new QWidget)
    , m_customerLoader(new VormeldLoader(80))
    , m_customerDropdown(new QComboBox)
    , m_noCustomers(new QLabel(QStringLiteral("No customers found.")))
    , m_address(new QLineEdit)
    , m_error(new QLabel)
{
    setObjectName(QStringLiteral("SendMessageEmailDialog"));
    setWindowTitle(QStringLiteral("Send as Email"));
    setModal(true);
    setMinimumWidth(460);
    const MaterialScheme colors = currentScheme();
    const VormeldAdaptive adaptive(this);

    auto *titleIcon = new QLabel;
    icons::setLabelIcon(titleIcon, AppIcon::EnvelopeBold, colors.primary, 22);
    auto *title = plainLabel(QStringLiteral("Send as Email"), 20, QFont::DemiBold);
    setTextColor(title, TextColor::Primary);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(titleIcon);
    titleRow->addWidget(title, 1);

    // The message, at most four lines.
    auto *preview = new ClampedLabel(m_text, 4);
    preview->setObjectName(QStringLiteral("messagePreview"));
    preview->setFont(unitFont(13));
    QPalette previewColors = preview->palette();
    previewColors.setColor(QPalette::WindowText, adaptive.textSecondary());
    preview->setPalette(previewColors);
    auto *previewBox = new QFrame;
    previewBox->setObjectName(QStringLiteral("previewBox"));
    // The selector names the object, so the border and background stay on the box and are not
    // inherited by the label inside it.
    previewBox->setStyleSheet(QStringLiteral("QFrame#previewBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                  .arg(css(adaptive.inputFill()), css(adaptive.borderNormal())));
    auto *previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(12, 10, 12, 10);
    previewLayout->addWidget(preview);

    // The method area: a notice without accounts, a choice with both, else the one in use.
    m_methods->setObjectName(QStringLiteral("methodArea"));
    m_noAccount->setObjectName(QStringLiteral("noAccountNotice"));
    auto *warnTitle = plainLabel(QStringLiteral("No email account connected"), 14, QFont::DemiBold);
    warnTitle->setStyleSheet(QStringLiteral("color: %1;").arg(css(kOrange)));
    auto *warnText = plainLabel(QStringLiteral("Connect Gmail or a domain email to send."), 12);
    setTextColor(warnText, TextColor::Secondary);
    auto *connectLink = new QPushButton(QStringLiteral("Connect →"));
    connectLink->setObjectName(QStringLiteral("connectLink"));
    setButtonStyle(connectLink, ButtonStyle::Text);
    connect(connectLink, &QPushButton::clicked, this, [this] {
        // The router is fetched into a local first, so after done() has closed the dialog the
        // navigation no longer depends on any member.
        const std::shared_ptr<Router> router = m_container.read(routerProvider);
        done(QDialog::Rejected); // leaving on purpose: nothing to ask
        router->go(QStringLiteral("/gmail"));
    });
    auto *warnTexts = new QVBoxLayout;
    warnTexts->setSpacing(2);
    warnTexts->addWidget(warnTitle);
    warnTexts->addWidget(warnText);
    auto *warnLayout = new QHBoxLayout(m_noAccount);
    warnLayout->setContentsMargins(12, 10, 8, 10);
    warnLayout->addLayout(warnTexts, 1);
    warnLayout->addWidget(connectLink);
    // A plain QWidget does not paint a style sheet background without this attribute; the same
    // holds for m_notice below.
    m_noAccount->setAttribute(Qt::WA_StyledBackground);
    m_noAccount->setStyleSheet(QStringLiteral("QWidget#noAccountNotice { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                   .arg(css(withAlpha(kOrange, 0.1)), css(withAlpha(kOrange, 0.5))));

    m_choice->setObjectName(QStringLiteral("methodChoice"));
    m_gmailMethod->setObjectName(QStringLiteral("gmailMethod"));
    m_domainMethod->setObjectName(QStringLiteral("domainMethod"));
    // The explicit group is what makes the two options exclude each other. Qt's automatic
    // exclusivity works among radio buttons with the same parent, and optionWithLine gives each of
    // these its own box.
    auto *methodGroup = new QButtonGroup(this);
    methodGroup->addButton(m_gmailMethod);
    methodGroup->addButton(m_domainMethod);
    // Connected to clicked, not toggled: showConnections checks a button from code, which emits
    // toggled but not clicked. That way m_chosen records a user's decision and never the default.
    connect(m_gmailMethod, &QRadioButton::clicked, this, [this] {
        m_chosen = MailAccountKind::Gmail;
        showConnections();
    });
    connect(m_domainMethod, &QRadioButton::clicked, this, [this] {
        m_chosen = MailAccountKind::Domain;
        showConnections();
    });
    auto *choiceLayout = new QVBoxLayout(m_choice);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    choiceLayout->setSpacing(4);
    auto *via = plainLabel(QStringLiteral("Send via:"), 13, QFont::DemiBold);
    setTextColor(via, TextColor::Primary);
    choiceLayout->addWidget(via);
    auto *choices = new QHBoxLayout;
    choices->addWidget(optionWithLine(m_gmailMethod, m_gmailAddress), 1);
    choices->addWidget(optionWithLine(m_domainMethod, m_domainAddress), 1);
    choiceLayout->addLayout(choices);

    m_notice->setObjectName(QStringLiteral("methodNotice"));
    m_notice->setAttribute(Qt::WA_StyledBackground);
    m_noticeTitle->setObjectName(QStringLiteral("methodNoticeTitle"));
    m_noticeTitle->setFont(unitFont(14, QFont::DemiBold));
    m_noticeSubtitle->setObjectName(QStringLiteral("methodNoticeSubtitle"));
    m_noticeSubtitle->setTextFormat(Qt::PlainText);
    m_noticeSubtitle->setFont(unitFont(12));
    setTextColor(m_noticeSubtitle, TextColor::Secondary);
    auto *noticeLayout = new QVBoxLayout(m_notice);
    noticeLayout->setContentsMargins(12, 10, 12, 10);
    noticeLayout->setSpacing(2);
    noticeLayout->addWidget(m_noticeTitle);
    noticeLayout->addWidget(m_noticeSubtitle);

    // The order of the pages carries no meaning, since showConnections selects them by widget and
    // not by index.
    m_methods->addWidget(m_noAccount);
    m_methods->addWidget(m_choice);
    m_methods->addWidget(m_notice);

    // The recipient.
    auto *sendTo = plainLabel(QStringLiteral("Send to:"), 13, QFont::DemiBold);
    setTextColor(sendTo, TextColor::Primary);
    // A second group, separate from the account choice, so that picking a recipient leaves the
    // account selection alone. It also joins the linked option, which sits in its own box, with
    // the other two.
    auto *modes = new QButtonGroup(this);
    auto *recipient = new QVBoxLayout;
    recipient->setSpacing(6);
    recipient->addWidget(sendTo);
    // The same condition that selects Linked as the initial mode. The two must stay in step:
    // m_linked remains null when it fails, and the initial check below dereferences m_linked in
    // Linked mode.
    if (m_customerEmail && !m_customerEmail->isEmpty()) {
        QString label = QStringLiteral("Linked customer");
        if (m_customerName) // an "&" in the name is shown, not taken for a shortcut
            label += QStringLiteral(" – ") + QString(*m_customerName).replace(u'&', QStringLiteral("&&"));
        m_linked = new QRadioButton(label);
        m_linked->setObjectName(QStringLiteral("linkedOption"));
        modes->addButton(m_linked);
        connect(m_linked, &QRadioButton::clicked, this, [this] { _onModeChanged(EmailMode::Linked); });
        recipient->addWidget(optionWithLine(m_linked, new QLabel(*m_customerEmail)));
    }
    m_pick->setObjectName(QStringLiteral("pickOption"));
    m_custom->setObjectName(QStringLiteral("customOption"));
    modes->addButton(m_pick);
    modes->addButton(m_custom);
    connect(m_pick, &QRadioButton::clicked, this, [this] { _onModeChanged(EmailMode::Pick); });
    connect(m_custom, &QRadioButton::clicked, this, [this] { _onModeChanged(EmailMode::Custom); });

    m_customerLoader->setObjectName(QStringLiteral("customerLoader"));
    m_customerDropdown->setObjectName(QStringLiteral("customerDropdown"));
    m_customerDropdown->setPlaceholderText(QStringLiteral("Choose customer…"));
    // activated fires for a user's selection but not for changes made from code, so refilling the
    // list in _loadCustomers cannot pick a customer by accident.
    connect(m_customerDropdown, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_customers.size())
            return;
        // The row is copied, so the pick does not refer into m_customers, which a later load
        // replaces.
        m_picked = m_customers.at(index);
        setError(QString());
    });
    m_noCustomers->setObjectName(QStringLiteral("noCustomersText"));
    setTextColor(m_noCustomers, TextColor::Secondary);
    auto *pickLayout = new QVBoxLayout(m_pickArea);
    pickLayout->setContentsMargins(26, 0, 0, 0);
    pickLayout->addWidget(m_customerLoader, 0, Qt::AlignHCenter);
    pickLayout->addWidget(m_customerDropdown);
    pickLayout->addWidget(m_noCustomers);
    m_address->setObjectName(QStringLiteral("customAddressField"));
    m_address->setPlaceholderText(QStringLiteral("name@example.com"));
    m_address->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // An error about the recipient goes away as soon as the user starts correcting the address;
    // picking a customer or changing the mode does the same.
    connect(m_address, &QLineEdit::textChanged, this, [this] { setError(QString()); });
    recipient->addWidget(m_pick);
    recipient->addWidget(m_pickArea);
    recipient->addWidget(m_custom);
    auto *addressRow = new QHBoxLayout;
    addressRow->setContentsMargins(26, 0, 0, 0);
    addressRow->addWidget(m_address);
    recipient->addLayout(addressRow);

    m_error->setObjectName(QStringLiteral("dialogError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors.error)));
    m_error->hide();

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 4, 0);
    contentLayout->setSpacing(14);
    contentLayout->addWidget(previewBox);
    contentLayout->addWidget(m_methods);
    contentLayout->addLayout(recipient);
    contentLayout->addWidget(m_error);
    contentLayout->addStretch(1);
    // Only the content between title and buttons scrolls, so the send and cancel buttons stay
    // reachable when the dialog is small.
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    BusyButton *sendButton = saveButton();
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendButton->setIcon(icons::appIcon(AppIcon::SendFilled, colors.onPrimary));
    // _send is a coroutine and the click handler cannot wait for it, so it is started detached,
    // with a label naming the task.
    connect(sendButton, &QPushButton::clicked, this,
            [this] { fireAndForget(_send(), QStringLiteral("SendMessageEmailDialog._send")); });
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(cancelButton());
    actions->addWidget(sendButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    layout->addLayout(titleRow);
    layout->addWidget(scroll, 1);
    layout->addLayout(actions);

    (m_mode == EmailMode::Linked ? m_linked : m_custom)->setChecked(true);
    // The state passed in is ignored: what to show depends on both accounts together, so
    // showConnections reads the two providers itself.
    const auto follow = [this](const MailConnectionState &) { showConnections(); };
    container.watch(gmailConnectionProvider, this, follow);
    container.watch(domainMailConnectionProvider, this, follow);
    // Both refreshes run once by hand to bring the widgets in line with the initial state. They
    // come before the resize because hidden widgets do not count towards the size hint.
    showConnections();
    showCustomers();
    // The 40 extra pixels give some room, capped at 640: a hint of 500 opens at 540, a hint of 620
    // at 640 with the content scrolling if it needs to.
    resize(520, std::min(640, sizeHint().height() + 40));
}

// Works out the account from the current connections and the user's choice, without storing the
// result. With both connected and nothing chosen it gives Gmail. If Domain was chosen and that
// mailbox is then disconnected, Gmail is used while it is connected; m_chosen is left as it is, so
// the choice counts again once the mailbox is back.
std::optional<MailAccountKind> SendMessageEmailDialog::effectiveMethod() const
{
    const bool gmail = m_container.read(gmailConnectionProvider).isConnected;
    const bool domain = m_container.read(domainMailConnectionProvider).isConnected;
    if (!gmail && !domain)
        return std::nullopt;
    if (m_chosen && (*m_chosen == MailAccountKind::Gmail ? gmail : domain))
        return m_chosen;
    return gmail ? MailAccountKind::Gmail : MailAccountKind::Domain;
}

QString SendMessageEmailDialog::errorText() const
{
    // isHidden reports the label's own hide flag. isVisible would also be false while the dialog
    // itself is not shown, and an existing error would then read as empty.
    return m_error->isHidden() ? QString() : m_error->text();
}

// Picks the page of the method area and the state of the send button from the current connections.
// It can be called at any time, also while a send runs, and repeating it without a change gives
// the same result.
void SendMessageEmailDialog::showConnections()
{
    const GmailConnectionState gmail = m_container.read(gmailConnectionProvider);
    const DomainMailConnectionState domain = m_container.read(domainMailConnectionProvider);
    const std::optional<MailAccountKind> method = effectiveMethod();
    if (gmail.isConnected && domain.isConnected) {
        // Both labels are set again on each refresh, since an account can be reconnected under
        // another address. A connected account without a known address shows an empty line.
        m_gmailAddress->setText(gmail.connectedEmail.value_or(QString()));
        m_domainAddress->setText(domain.connectedEmail.value_or(QString()));
        (method == MailAccountKind::Domain ? m_domainMethod : m_gmailMethod)->setChecked(true);
        m_methods->setCurrentWidget(m_choice);
    } else if (method) {
        const bool viaGmail = method == MailAccountKind::Gmail;
        const QColor color = viaGmail ? kGreen : kBlue;
        m_noticeTitle->setText(viaGmail ? QStringLiteral("Sending via Gmail") : QStringLiteral("Sending via Domain Mail"));
        m_noticeTitle->setStyleSheet(QStringLiteral("color: %1;").arg(css(color)));
        const QString address = (viaGmail ? gmail.connectedEmail : domain.connectedEmail).value_or(QString());
        m_noticeSubtitle->setText(address);
        // Hidden when empty, so the size hint used for the area's height below leaves no room for
        // a blank line.
        m_noticeSubtitle->setVisible(!address.isEmpty());
        m_notice->setStyleSheet(QStringLiteral("QWidget#methodNotice { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                    .arg(css(withAlpha(color, 0.1)), css(withAlpha(color, 0.5))));
        m_methods->setCurrentWidget(m_notice);
    } else {
        m_methods->setCurrentWidget(m_noAccount);
    }
    // A stacked widget asks for the size of its largest page. Fixing the height to the current
    // page avoids a gap under the smaller ones, and it has to be repeated whenever the page or its
    // text changes.
    m_methods->setFixedHeight(m_methods->currentWidget()->sizeHint().height());
    // The isSaving test keeps a connection change during a running send from enabling the button
    // and allowing a second send.
    saveButton()->setEnabled(!isSaving() && method.has_value());
}

// Derives the recipient widgets from m_mode, m_loadingCustomers and m_customers. Within the pick
// area exactly one of loader, dropdown and empty text is switched on; callers change the state
// first and then call this.
void SendMessageEmailDialog::showCustomers()
{
    const bool picking = m_mode == EmailMode::Pick;
    m_pickArea->setVisible(picking);
    m_customerLoader->setVisible(m_loadingCustomers);
    m_customerDropdown->setVisible(!m_loadingCustomers && !m_customers.isEmpty());
    m_noCustomers->setVisible(!m_loadingCustomers && m_customers.isEmpty());
    m_address->setVisible(m_mode == EmailMode::Custom);
}

void SendMessageEmailDialog::_onModeChanged(EmailMode mode)
{
    m_mode = mode;
    setError(QString());
    showCustomers();
    // A list once loaded is reused when the user switches modes back and forth. While it is empty,
    // after a failed load for instance, another click on the option asks again, as clicked also
    // fires for a button that is already checked.
    if (mode == EmailMode::Pick && m_customers.isEmpty())
        fireAndForget(_loadCustomers(), QStringLiteral("SendMessageEmailDialog._loadCustomers"));
}

QCoro::Task<> SendMessageEmailDialog::_loadCustomers()
{
    // Guards the members after the wait: closing the dialog can delete it while the query is still
    // running.
    QPointer self = this;
    m_loadingCustomers = true;
    setError(QString());
    showCustomers();
    BackendClient &client = *m_container.read(backendClientProvider);
    try {
        // The result goes into a local first, because m_customers must not be touched until the
        // check below has shown that the dialog still exists.
        const QList<Row> customers = co_await fetchCustomersByName(client);
        if (!self)
            co_return;
        // m_customers and the dropdown are replaced together and in the same order; the activated
        // handler uses the dropdown index directly as the index into m_customers.
        m_customers = customers;
        m_customerDropdown->clear();
        for (const Row &customer : customers)
            m_customerDropdown->addItem(customerEntry(customer));
        // Adding the first item to an empty combo box selects it. Without this reset the dropdown
        // would show the first customer as chosen while m_picked is empty; with -1 it shows the
        // placeholder.
        m_customerDropdown->setCurrentIndex(-1);
        m_picked.reset();
    } catch (const std::exception &error) {
        // The namespace is spelled out because the class has its own errorText() without
        // parameters, which would otherwise hide the free function.
        if (self)
            setError(QStringLiteral("Could not load customers: ") + vormeld::errorText(error));
    }
    // Success and failure both arrive here, and the failure path has not returned for a deleted
    // dialog, so the check is needed a second time before members are written.
    if (!self)
        co_return;
    m_loadingCustomers = false;
    showCustomers();
}

// Gives the recipient for the current mode alone: an address typed earlier has no effect while a
// customer is to be picked, and the other way round. Nullopt means nothing was chosen or entered,
// but a picked customer's address can also be an empty string.
std::optional<QString> SendMessageEmailDialog::_resolvedEmail() const
{
    switch (m_mode) {
    case EmailMode::Linked:
        return m_customerEmail;
    case EmailMode::Pick:
        return m_picked ? textOrNone(*m_picked, QStringLiteral("email")) : std::nullopt;
    case EmailMode::Custom: {
        // Surrounding blanks from typing or pasting are dropped, and a field holding just blanks
        // counts as empty.
        const QString address = m_address->text().trimmed();
        return address.isEmpty() ? std::nullopt : std::optional<QString>(address);
    }
    }
    return std::nullopt;
}

// Follows the same mode as _resolvedEmail, so name and address belong to the same person. A typed
// address has no name to go with it.
std::optional<QString> SendMessageEmailDialog::_resolvedName() const
{
    switch (m_mode) {
    case EmailMode::Linked:
        return m_customerName;
    case EmailMode::Pick:
        return m_picked ? textOrNone(*m_picked, QStringLiteral("name")) : std::nullopt;
    case EmailMode::Custom:
        return std::nullopt;
    }
    return std::nullopt;
}

void SendMessageEmailDialog::setError(const QString &text)
{
    // The label is hidden for an empty text, so it takes no space in the layout, and errorText()
    // relies on that flag.
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Shows a failed send in the dialog's error line, for example "Failed to send: Server error"; an
// empty text clears the line without the prefix.
void SendMessageEmailDialog::showSaveError(const QString &text)
{
    setError(text.isEmpty() ? QString() : QStringLiteral("Failed to send: ") + text);
    // The button follows the accounts as they are now, not as they were when the send began: if
    // both were disconnected meanwhile, it stays disabled.
    if (!isSaving())
        saveButton()->setEnabled(effectiveMethod().has_value());
}

// Checks the input, copies what the mail and the closing note need, then lets save() run the
// write. The two checks come before save(), so a missing recipient or account is reported without
// entering the saving state.
QCoro::Task<> SendMessageEmailDialog::_send()
{
    const std::optional<QString> address = _resolvedEmail();
    if (!address || address->isEmpty()) {
        setError(QStringLiteral("Please provide a recipient email address."));
        co_return;
    }
    // Asked again at this moment instead of trusting the enabled button, and kept in a local so
    // that the mail and the note name the same account even if a connection changes during the
    // send.
    const std::optional<MailAccountKind> method = effectiveMethod();
    if (!method) {
        setError(QStringLiteral("Connect Gmail or a domain email account to send emails."));
        co_return;
    }
    const GmailConnectionState gmail = m_container.read(gmailConnectionProvider);
    const DomainMailConnectionState domain = m_container.read(domainMailConnectionProvider);
    OutgoingEmail email{.toEmail = *address, .toName = _resolvedName(), .subject = std::nullopt, .text = m_text};
    QString done;
    if (*method == MailAccountKind::Gmail) {
        done = QStringLiteral("Email sent to ") + *address + QStringLiteral(" via Gmail (")
            + gmail.connectedEmail.value_or(QString()) + QLatin1Char(')');
    } else {
        // The domain route gets a subject built from the sender's address, with a fixed name in
        // its place when the address is unknown. For Gmail the subject stays nullopt.
        email.subject = QStringLiteral("Message from ") + domain.connectedEmail.value_or(QStringLiteral("Vormeld AI"));
        done = QStringLiteral("Email sent to ") + *address + QStringLiteral(" via ")
            + domain.connectedEmail.value_or(QString());
    }
    // Client, clock and window are fetched before the wait because a successful send closes the
    // dialog, which may then be deleted along with its members.
    BackendClient &client = *m_container.read(backendClientProvider);
    Clock &clock = *m_container.read(clockProvider);
    // Without a parent this is null and no note is shown. The QPointer also becomes null if the
    // window is destroyed while the mail is under way.
    const QPointer<QWidget> window = parentWidget() ? parentWidget()->window() : nullptr;
    // Set after sendEmail returns, so an exception leaves it false and no success note appears.
    // The lambda refers to it by reference, which holds because this coroutine's frame stays alive
    // while it awaits save().
    bool sent = false;
    std::function<QCoro::Task<>()> write = [&client, kind = *method, email = std::move(email), &sent]() -> QCoro::Task<> {
        QString fallback = QStringLiteral("Server error");
        co_await sendEmail(client, kind, email, std::move(fallback));
        sent = true;
    };
    QCoro::Task<> sending = save(std::move(write));
    co_await std::move(sending);
    // The dialog has closed when the mail went; the note goes to the window.
    if (sent && window)
        MessageBar::show(window, done, {MessageKind::Success, kGreen, std::chrono::seconds(4)}, clock);
}

SendMessageEmailDialog *showSendMessageEmailDialog(QWidget *parent, ProviderContainer &container, QString messageText,
                                                   std::optional<QString> customerName,
                                                   std::optional<QString> customerEmail)
{
    auto *dialog = new SendMessageEmailDialog(std::move(messageText), std::move(customerName),
                                              std::move(customerEmail), container, parent);
    // Set here and not in the constructor, so a dialog constructed directly keeps its ordinary
    // ownership. The returned pointer dangles after closing; a caller that keeps it should hold it
    // in a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace vormeld
