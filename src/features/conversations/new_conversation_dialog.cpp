/*
 * Builds a modal form for a new conversation and, on Create, inserts the conversation, links it to
 * a customer if one was picked and opens its page. m_linkedId and m_pickerOpen decide which of the
 * banner, the link button and the picker is visible, and the handlers that change them end in
 * updateLinkArea. The watched customer list goes into m_customers, is narrowed into m_filtered and
 * is handed to the picker from there. _submit is a coroutine that may outlive the dialog, so it
 * works on local copies and tests a QPointer before it touches the members again after a wait.
 */
#include "features/conversations/new_conversation_dialog.h"

#include "data/core_providers.h"
#include "data/repositories/customer_repository.h"
#include "data/repositories/signed_in_user.h"
#include "features/conversations/conversation_providers.h"
#include "features/conversations/customer_picker.h"
#include "features/customers/customer_providers.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/error/error.h"
#include "router/router_provider.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/labeled_text_field.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/saving_dialog.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace {

// The same colour as the banner's stylesheet, which spells it 67, 160, 71 in decimal; change both
// together.
const QColor kLinkGreen(0x43A047);

// The trimmed text, or none when nothing is left.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// The customers to offer: none while the list loads for the first time or
// after it failed (even when an earlier list is still at hand).
QList<Row> usableCustomers(const AsyncValue<RowList> &customers)
{
    return customers.hasError() ? QList<Row>() : customers.valueOr({}).toList();
}

// Returns the text untrimmed, so callers decide: validate() needs the e-mail address as typed,
// while _submit() trims what it sends.
QString text(const LabeledTextField *field) { return field->lineEdit()->text(); }

// The object name goes on the labelled wrapper, not on the line edit inside it, so a lookup by
// name finds the LabeledTextField.
LabeledTextField *field(const QString &label, const char *name, const QString &hint, QWidget *parent)
{
    auto *f = new LabeledTextField(label, parent);
    f->setObjectName(QLatin1String(name));
    f->lineEdit()->setPlaceholderText(hint);
    return f;
}

} // namespace

// Members are initialised in the order the class declares them, so m_linkedBanner must stay
// declared before the label, icon and button that take it as their parent.
NewConversationDialog::NewConversationDialog(ProviderContainer &container, QWidget *parent)
    : QDialog(parent)
    , m_container(container)
    , m_router(container.read(routerProvider))
    , m_guard(new DiscardGuard(this))
    , m_name(field(QStringLiteral("Customer Name *"), "customerNameField", QStringLiteral("e.g. Jane Smith"), this))
    , m_subject(field(QStringLiteral("Subject *"), "subjectField", QStringLiteral("e.g. Network upgrade at office"), this))
    , m_email(field(QStringLiteral("Email (optional)"), "emailField", QStringLiteral("e.g. jane@example.com"), this))
    , m_phone(field(QStringLiteral("Phone (optional)"), "phoneField", QStringLiteral("+1 555 000 0000"), this))
    , m_linkButton(new QPushButton(QStringLiteral("Link to existing customer"), this))
    , m_picker(new CustomerPicker(this))
    , m_linkedBanner(new QFrame(this))
    , m_linkedText(new QLabel(m_linkedBanner))
    , m_linkedIcon(new QLabel(m_linkedBanner))
    , m_clearLink(new QToolButton(m_linkedBanner))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_create(new BusyButton(QStringLiteral("Create"), this))
{
    setObjectName(QStringLiteral("NewConversationDialog"));
    setWindowTitle(QStringLiteral("New Conversation"));
    setModal(true);
    resize(480, 600);

    auto *title = new QLabel(QStringLiteral("New Conversation"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    setTextStyle(title, TextStyle::HeadlineSmall);

    // Input hints steer on-screen keyboards and do not check the text: whatever is typed or pasted
    // still reaches validate(), which looks at the e-mail address but not at the phone number.
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // The actions start with empty icons and are kept with their icon names, so that updateIcons()
    // can draw them now and again after a theme change.
    m_fieldIcons = {{m_name->lineEdit()->addAction(QIcon(), QLineEdit::LeadingPosition), AppIcon::Person},
                    {m_subject->lineEdit()->addAction(QIcon(), QLineEdit::LeadingPosition), AppIcon::Subject},
                    {m_email->lineEdit()->addAction(QIcon(), QLineEdit::LeadingPosition), AppIcon::Envelope},
                    {m_phone->lineEdit()->addAction(QIcon(), QLineEdit::LeadingPosition), AppIcon::Smartphone}};

    m_linkButton->setObjectName(QStringLiteral("linkCustomerButton"));
    setButtonStyle(m_linkButton, ButtonStyle::Text);
    m_picker->setObjectName(QStringLiteral("customerPicker"));

    m_linkedBanner->setObjectName(QStringLiteral("linkedBanner"));
    // The selector names the banner because QLabel is itself a QFrame: a plain QFrame rule would
    // put the border and background around the text and icon labels too.
    m_linkedBanner->setStyleSheet(QStringLiteral("QFrame#linkedBanner { background: rgba(67, 160, 71, 0.14); "
                                                 "border: 1px solid rgba(67, 160, 71, 0.6); border-radius: 12px; }"));
    m_linkedText->setObjectName(QStringLiteral("linkedText"));
    // Customer names are data, so a name holding something like "<b>" is shown literally instead
    // of being read as rich text.
    m_linkedText->setTextFormat(Qt::PlainText);
    m_linkedText->setWordWrap(true);
    setTextStyle(m_linkedText, TextStyle::BodyMedium);
    // Drawn once in a fixed green that does not depend on the palette, which is why updateIcons()
    // leaves this icon out.
    m_linkedIcon->setPixmap(icons::appIcon(AppIcon::Link, kLinkGreen).pixmap(QSize(20, 20), devicePixelRatioF()));
    m_clearLink->setObjectName(QStringLiteral("clearLinkButton"));
    m_clearLink->setToolTip(QStringLiteral("Remove link"));
    icons::setIconSize(m_clearLink, QSize(18, 18));
    auto *bannerLayout = new QHBoxLayout(m_linkedBanner);
    bannerLayout->setContentsMargins(12, 6, 4, 6);
    bannerLayout->setSpacing(8);
    bannerLayout->addWidget(m_linkedIcon);
    bannerLayout->addWidget(m_linkedText, 1);
    bannerLayout->addWidget(m_clearLink);

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("form"));
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(24, 4, 24, 8);
    formLayout->setSpacing(14);
    formLayout->addWidget(m_linkedBanner);
    formLayout->addWidget(m_linkButton, 0, Qt::AlignLeft);
    formLayout->addWidget(m_picker);
    for (LabeledTextField *f : {m_name, m_subject, m_email, m_phone})
        formLayout->addWidget(f);
    // Takes up the spare height, so the fields stay at the top when the banner or the picker is
    // hidden.
    formLayout->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form);

    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    setButtonStyle(m_cancel, ButtonStyle::Text);
    m_create->setObjectName(QStringLiteral("createButton"));
    // Keeps its width while the loader stands in for the label.
    m_create->setMinimumWidth(104);
    // Push buttons in a QDialog are auto-default, so without this Enter in a text field could open
    // the picker.
    m_linkButton->setAutoDefault(false);
    setConfirmingButton(m_create, m_cancel);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 8, 24, 20);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 24, 0, 0);
    layout->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(24, 0, 24, 0);
    titleRow->addWidget(title);
    layout->addLayout(titleRow);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);

    updateIcons();
    connect(m_linkButton, &QPushButton::clicked, this, &NewConversationDialog::openPicker);
    connect(m_picker, &CustomerPicker::closeRequested, this, &NewConversationDialog::closePicker);
    // m_customers is read when the search text changes, not when the connection is made, so the
    // filter runs on the latest list.
    connect(m_picker, &CustomerPicker::searchEdited, this,
            [this](const QString &search) { _filterCustomers(search, m_customers); });
    connect(m_picker, &CustomerPicker::customerPicked, this, &NewConversationDialog::_selectCustomer);
    connect(m_clearLink, &QToolButton::clicked, this, &NewConversationDialog::_clearCustomerLink);
    // Names the base class on purpose: a plain reject() would go through the override below and
    // its discard question. A running creation still blocks it.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            QDialog::reject();
    });
    connect(m_create, &QPushButton::clicked, this,
            [this] { fireAndForget(_submit(), QStringLiteral("NewConversationDialog._submit")); });

    // Watched after the widgets exist, because the callback reads the search field and refreshes
    // the picker. The returned value fills the list now and the callback replaces it later. While
    // the picker is closed a new list is just stored, and openPicker() takes it from there.
    m_customers = usableCustomers(m_container.watch(customersProvider, this,
                                                    [this](const AsyncValue<RowList> &value) {
                                                        m_customers = usableCustomers(value);
                                                        // An open picker follows the list as it is searched.
                                                        if (m_pickerOpen)
                                                            _filterCustomers(m_picker->searchField()->text(), m_customers);
                                                    }));
    // Sets the starting state: nothing is linked and the picker is closed, so the link button
    // shows and the other two are hidden.
    updateLinkArea();
}

// QDialog routes both Escape and the window's close button here. The busy test comes first, so no
// discard question appears while a creation is running.
void NewConversationDialog::reject()
{
    if (!m_busy && m_guard->mayReject())
        QDialog::reject();
}

// Runs all checks without stopping at the first failure, so every wrong field gets its message in
// one go and a corrected field loses its old one.
bool NewConversationDialog::validate()
{
    bool valid = true;
    // An empty error text clears the field's message. `valid` can go from true to false but never
    // back, so a later check that passes cannot hide an earlier failure.
    const auto check = [&valid](LabeledTextField *f, bool passes, const QString &message) {
        f->setError(passes ? QString() : message);
        valid = valid && passes;
    };
    check(m_name, !text(m_name).trimmed().isEmpty(), QStringLiteral("Customer name is required"));
    check(m_subject, !text(m_subject).trimmed().isEmpty(), QStringLiteral("Subject is required"));
    // Checked as typed: an address of blanks only is refused.
    const QString email = text(m_email);
    // The address is optional and the test is loose: "" and "a@" pass, "jane" and "   " do not.
    // Surrounding blanks are accepted here and trimmed off in _submit().
    check(m_email, email.isEmpty() || email.contains(QLatin1Char('@')), QStringLiteral("Enter a valid email address"));
    return valid;
}

// Inserts the conversation, then writes the link, then closes and navigates. A failed insert
// leaves the dialog open with its entries; a failed link changes nothing for the user.
QCoro::Task<> NewConversationDialog::_submit()
{
    // The busy test keeps a second click from inserting the conversation twice, and nothing is
    // marked busy until the form has passed validation.
    if (m_busy || !validate())
        co_return;
    setBusy(true);
    // Everything needed after the first wait is copied out of the dialog here, since `this` may be
    // gone by then. `container` refers to the container itself, not to the member, so it stays
    // usable without the dialog.
    QPointer self = this;
    ProviderContainer &container = m_container;
    const std::shared_ptr<Router> router = m_router;
    const std::optional<QString> linkedId = m_linkedId;
    ConversationRequest request;
    request.customerName = text(m_name).trimmed();
    request.subject = text(m_subject).trimmed();
    request.customerEmail = trimmedOrNone(text(m_email));
    request.customerPhone = trimmedOrNone(text(m_phone));

    std::exception_ptr failure;
    Row conversation;
    try {
        // A missing sign-in is thrown inside the try so that it takes the same way out as a failed
        // insert: Create is released and the message bar shows the reason.
        const std::optional<QString> userId = signedInUserId(*container.read(backendClientProvider));
        if (!userId)
            throw AppException(QStringLiteral("Not logged in"));
        request.userId = *userId;
        conversation = co_await createConversationProvider(container, request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // With the dialog gone there is neither a button to release nor a place for the message.
        if (!self)
            co_return;
        setBusy(false);
        MessageBar::show(this, QStringLiteral("Failed to create conversation: ") + errorText(failure), {},
                         *container.read(clockProvider));
        co_return;
    }

    const QString id = conversation.value(QStringLiteral("id")).toString();
    // Runs before `self` is tested, so a conversation whose dialog was destroyed during the insert
    // is still linked to its customer.
    if (linkedId) {
        // The conversation stands without its customer when the link fails.
        try {
            const std::shared_ptr<CustomerRepository> customers = container.read(customerRepositoryProvider);
            co_await customers->linkConversation(id, *linkedId);
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    // The busy state stays: the dialog is closing.
    accept();
    // Uses the local router, because accept() closes the dialog and its members should not be
    // relied on afterwards. If the dialog vanished earlier, the new page is not opened.
    router->push(QStringLiteral("/conversation/") + id);
}

// Stores the link and copies the customer's details into the form. A missing e-mail address or
// phone number converts to an empty string and so clears what was typed in that field.
void NewConversationDialog::_selectCustomer(const Row &customer)
{
    // A second pick signal, such as from a double click, arrives after the first has closed the
    // picker and is dropped here.
    if (!m_pickerOpen)
        return;
    const QString name = customer.value(QStringLiteral("name")).toString();
    m_linkedId = customer.value(QStringLiteral("id")).toString();
    m_linkedName = name;
    // The fields stay editable: the conversation takes what they hold at creation.
    m_name->lineEdit()->setText(name);
    m_email->lineEdit()->setText(customer.value(QStringLiteral("email")).toString());
    m_phone->lineEdit()->setText(customer.value(QStringLiteral("phone")).toString());
    // Comes last: closing the picker refreshes its state, and `customer` is a reference that must
    // stay readable until all its values are taken.
    closePicker();
}

// Fills m_filtered from the given list, ignoring case, and refreshes the picker. A search of
// blanks counts as no search and offers everyone.
void NewConversationDialog::_filterCustomers(const QString &search, const QList<Row> &customers)
{
    if (search.trimmed().isEmpty()) {
        m_filtered = customers;
    } else {
        // Matched as typed: a trailing blank must be in the name too.
        const QString needle = search.toLower();
        // For example "jane " finds "Jane Smith" but not a customer called just "Jane". The given
        // order is kept, and only the name is searched, not the e-mail address.
        m_filtered.clear();
        for (const Row &customer : customers) {
            if (customer.value(QStringLiteral("name")).toString().toLower().contains(needle))
                m_filtered.append(customer);
        }
    }
    updateLinkArea();
}

// Drops the link but leaves the name, e-mail and phone fields as they are. The picker was closed
// when the customer was picked, so the link button comes back.
void NewConversationDialog::_clearCustomerLink()
{
    m_linkedId.reset();
    m_linkedName.reset();
    updateLinkArea();
}

void NewConversationDialog::openPicker()
{
    m_pickerOpen = true;
    // closePicker() emptied the search field, so the whole list is what matches it on reopening.
    m_filtered = m_customers;
    updateLinkArea();
    // Focused after updateLinkArea() has made the picker visible, so the user can type at once.
    m_picker->searchField()->setFocus();
}

void NewConversationDialog::closePicker()
{
    // The flag is dropped before the field is cleared and m_filtered is emptied after it. If
    // clearing the field reports a search edit, the filter refills m_filtered with all customers,
    // but the closed picker is not updated and the refill is thrown away.
    m_pickerOpen = false;
    m_picker->searchField()->clear();
    m_filtered.clear();
    updateLinkArea();
}

// The input fields stay enabled while busy; edits made then do not reach the running request,
// which holds its own copies.
void NewConversationDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    m_create->setBusy(busy);
}

// A link outranks an open picker, so exactly one of the three shows: the banner when linked,
// otherwise the picker when open, otherwise the button.
void NewConversationDialog::updateLinkArea()
{
    m_linkedBanner->setVisible(m_linkedId.has_value());
    m_linkButton->setVisible(!m_linkedId && !m_pickerOpen);
    m_picker->setVisible(!m_linkedId && m_pickerOpen);
    m_linkedText->setText(QStringLiteral("Linked to: ") + m_linkedName.value_or(QString()));
    // The note for "no customers at all" needs both lists to be empty. With 5 customers and a
    // search that matches none, the picker gets an empty list and no note.
    if (m_pickerOpen)
        m_picker->setCustomers(m_filtered, m_filtered.isEmpty() && m_customers.isEmpty());
}

// Icons are drawn in a concrete colour, so they do not follow the palette by themselves and have
// to be made anew from the current one.
void NewConversationDialog::updateIcons()
{
    const QColor color = VormeldAdaptive(this).textSecondary();
    for (const auto &[action, icon] : m_fieldIcons)
        action->setIcon(icons::appIcon(icon, color));
    m_linkButton->setIcon(icons::appIcon(AppIcon::PersonSearch, palette().color(QPalette::Highlight)));
    m_clearLink->setIcon(icons::appIcon(AppIcon::Close, color));
}

void NewConversationDialog::changeEvent(QEvent *event)
{
    // The base class handles the event first, then the icons are redrawn.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateIcons();
}

// The returned pointer is valid until the dialog closes and deletes itself, so a caller that keeps
// it should hold a QPointer.
NewConversationDialog *showNewConversationDialog(QWidget *opener, ProviderContainer &container)
{
    auto *dialog = new NewConversationDialog(container, opener);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace vormeld
