/*
 * Builds the invoice form and moves its data between widgets and the repository. The constructor
 * creates the widgets and then starts init(), which loads a stored invoice through fill() or asks
 * for the next number, and reveals the form through showLoaded(). After that the widgets hold most
 * of the state, while the dates, the customer link and the line rows live in members. Edits to a
 * row, the tax rate or the discount run updateTotals(), which recomputes the sums from the fields.
 * save() validates, copies the input into locals, writes it, and then leaves the page.
 */
#include "features/invoices/invoice_form_screen.h"

#include "data/core_providers.h"
#include "features/customers/customer_providers.h"
#include "features/customers/customer_widgets.h"
#include "features/invoices/invoice_form_parts.h"
#include "features/invoices/invoice_providers.h"
#include "features/invoices/invoice_status.h"
#include "features/invoices/number_entry.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_error.h"
#include "platform/error/error.h"
#include "platform/format/date_format.h"
#include "platform/format/money.h"
#include "platform/format/money_format.h"
#include "platform/format/string_utils.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "services/notification/notification_service.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/date_picker.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/labeled_text_field.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace {

// The raw values go into the combo box in this order. The first one, draft, is what a new invoice
// starts with, because a combo box selects the first item added to it.
const QStringList kStatuses = {QStringLiteral("draft"), QStringLiteral("sent"), QStringLiteral("paid"),
                               QStringLiteral("overdue"), QStringLiteral("cancelled")};
// The pickable dates; a date already set outside them widens the picker's range.
const QDate kFirstDate(2020, 1, 1);
const QDate kLastDate(2030, 1, 1);

// A stored number as its field shows it; `unreadable` when it is missing or
// does not read as a number, so that the form shows and saves what the invoice
// page counts (a quantity 1, any other value 0).
QString storedNumberText(const QVariant &value, const QString &unreadable = QStringLiteral("0"))
{
    const std::optional<Decimal> number = Decimal::fromStored(value);
    return number ? quantityText(*number) : unreadable;
}

// Keeps an empty optional field apart from a filled one: "  " gives no value, while " a@b " gives
// "a@b".
std::optional<QString> unlessBlank(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// A section caption: small, bold, letter-spaced capitals.
QLabel *sectionLabel(const QString &text, const VormeldAdaptive &adaptive)
{
    auto *label = new QLabel(text.toUpper());
    label->setTextFormat(Qt::PlainText);
    QFont font = style::unitFont(11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textSecondary())));
    return label;
}

// A section's rounded card; its rows are separated by thin dividers.
class Card : public QFrame
{
public:
    // The row divider is the primary text colour at 8 percent opacity, so it follows the theme
    // without a colour of its own.
    explicit Card(const VormeldAdaptive &adaptive) : m_layout(new QVBoxLayout(this)), m_divider(adaptive.textPrimary())
    {
        // The style sheet selects by this object name. A plain QFrame rule would also reach the
        // frames inside the card, labels included, since QLabel derives from QFrame.
        setObjectName(QStringLiteral("formCard"));
        setStyleSheet(QStringLiteral("QFrame#formCard { background: %1; border-radius: 14px; }")
                          .arg(style::css(adaptive.cardBg())));
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 24));
        setGraphicsEffect(shadow);
        m_layout->setContentsMargins(14, 8, 14, 8);
        m_layout->setSpacing(8);
        m_divider.setAlphaF(0.08);
    }

    void addRow(QWidget *row)
    {
        // A divider goes in front of a row, not after it, so the first row has none and the last
        // one leaves no line at the card's bottom edge. Three rows give five layout entries.
        if (m_layout->count() > 0) {
            auto *divider = new QFrame;
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(style::css(m_divider)));
            m_layout->addWidget(divider);
        }
        m_layout->addWidget(row);
    }
    void addRow(QLayout *row)
    {
        // A layout cannot be styled or counted as one widget row, so it gets a holder. Its own
        // margins are cleared because the card already supplies them.
        auto *holder = new QWidget;
        row->setContentsMargins(0, 0, 0, 0);
        holder->setLayout(row);
        addRow(holder);
    }

private:
    QVBoxLayout *m_layout;
    QColor m_divider;
};

// A percent sign in the icons' size, for the tax rate.
QPixmap percentMark(const QColor &color)
{
    // The sign is centred in a 24 by 24 square and then rendered at 20 by 20, the size
    // labelledRow() requests for the other icons.
    return icons::drawn([color](QPainter &p) {
               p.setPen(color);
               QFont font = p.font();
               font.setPixelSize(17);
               font.setBold(true);
               p.setFont(font);
               p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("%"));
           })
        .pixmap(20, 20);
}

// An icon and a label at the start of a row.
QHBoxLayout *labelledRow(const QPixmap &icon, const QString &text, const VormeldAdaptive &adaptive)
{
    // The row has no parent yet: the caller appends its control and hands the row to a card. The
    // text label takes the spare width, which pushes that control to the right edge.
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *mark = new QLabel;
    mark->setPixmap(icon);
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textPrimary())));
    row->addWidget(mark);
    row->addWidget(label, 1);
    return row;
}

QHBoxLayout *labelledRow(AppIcon icon, const QString &text, const VormeldAdaptive &adaptive)
{
    return labelledRow(icons::appIcon(icon, adaptive.textSecondary()).pixmap(20, 20), text, adaptive);
}

// The validator and the number hint only guide typing. The text can still be empty, so the readers
// of these fields fall back to zero when readDecimal() gives nothing.
QLineEdit *amountField(const char *name, const QString &text)
{
    auto *field = new QLineEdit(text);
    field->setObjectName(QLatin1String(name));
    field->setFixedWidth(80);
    field->setAlignment(Qt::AlignRight);
    field->setPlaceholderText(QStringLiteral("0"));
    field->setValidator(new DecimalFilter(field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

// A totals row: the label and the value at the end.
QWidget *totalRow(QLabel *label, QLabel *value, bool bold, const std::optional<QColor> &color,
                  const VormeldAdaptive &adaptive)
{
    // The given labels become children of the new row through its layout, so the caller may keep
    // pointers to them but must not delete them. An explicit colour wins over the default, which
    // is primary for a bold row and secondary otherwise.
    auto *row = new QWidget;
    const qreal units = bold ? 16 : 13;
    const int weight = bold ? QFont::Bold : QFont::Normal;
    const QColor shade = color.value_or(bold ? adaptive.textPrimary() : adaptive.textSecondary());
    for (QLabel *text : {label, value}) {
        text->setTextFormat(Qt::PlainText);
        text->setFont(style::unitFont(units, weight));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(shade)));
    }
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(label, 1);
    layout->addWidget(value);
    return row;
}

} // namespace

// The initialisers read m_id and not invoiceId, which has been moved from by then. This relies on
// m_id being declared before m_save in the class. The issue date starts as today in local time,
// and fill() replaces it when the stored one can be read.
InvoiceFormScreen::InvoiceFormScreen(ProviderContainer &container, std::optional<QString> invoiceId, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_id(std::move(invoiceId)),
      m_issueDate(container.read(clockProvider)->now().toLocalTime().date()),
      m_body(new QStackedWidget),
      m_loader(new CenteredLoader),
      m_save(new BusyButton(m_id ? QStringLiteral("Save") : QStringLiteral("Create")))
{
    setObjectName(QStringLiteral("InvoiceFormScreen"));

    auto *bar = new CustomerAppBar(m_id ? QStringLiteral("Edit Invoice") : QStringLiteral("New Invoice"));
    QToolButton *back = appBarButton(AppIcon::ArrowBack, QStringLiteral("Back"), "backButton");
    bar->setLeading(back);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->hide(); // until the form is filled
    bar->layout()->addWidget(m_save);

    m_loader->setObjectName(QStringLiteral("loader"));
    // The first page added to a stacked widget becomes the current one, so the loader shows until
    // showLoaded() or showLoadFailure() switches away from it.
    m_body->addWidget(m_loader);
    m_form = new QScrollArea;
    m_form->setObjectName(QStringLiteral("form"));
    m_form->setWidgetResizable(true);
    m_form->setFrameShape(QFrame::NoFrame);
    m_form->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This creates the field widgets, so it has to come before the customer watch and init(), both
    // of which use them. addItem() also needs the scroll area to have its content widget, as the
    // parent of new rows.
    m_form->setWidget(buildForm());
    m_body->addWidget(m_form);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_body, 1);

    connect(back, &QToolButton::clicked, this, &InvoiceFormScreen::leave);
    connect(m_save, &QPushButton::clicked, this,
            [this] { fireAndForget(save(), QStringLiteral("InvoiceFormScreen._save")); });

    // While the customers have no value, because they are loading or failed, the link bar gets an
    // empty list and the rest of the form stays usable.
    const auto showCustomers = [this](const AsyncValue<RowList> &customers) {
        m_link->setCustomers(customers.valueOr({}));
    };
    // The value watch() returns is shown at once, and the same function serves as the callback for
    // later ones.
    showCustomers(container.watch(customersProvider, this, showCustomers));

    // Comes last because a QCoro task starts running immediately, up to its first suspension, and
    // may touch the widgets made above.
    fireAndForget(init(), QStringLiteral("InvoiceFormScreen._init"));
}

QWidget *InvoiceFormScreen::buildForm()
{
    const VormeldAdaptive adaptive(this);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 40);
    layout->setSpacing(8);

    m_error = new ErrorBox;
    m_error->setObjectName(QStringLiteral("errorBox"));
    layout->addWidget(m_error);

    // Customer
    layout->addWidget(sectionLabel(QStringLiteral("Customer"), adaptive));
    auto *customerCard = new Card(adaptive);
    m_link = new CustomerLinkBar;
    m_link->setObjectName(QStringLiteral("customerLink"));
    customerCard->addRow(m_link);
    m_customerName = new LabeledTextField(QStringLiteral("Customer Name *"));
    m_customerName->setObjectName(QStringLiteral("customerName"));
    m_customerName->lineEdit()->addAction(icons::appIcon(AppIcon::Person, adaptive.textSecondary()),
                                          QLineEdit::LeadingPosition);
    customerCard->addRow(m_customerName);
    m_customerEmail = new LabeledTextField(QStringLiteral("Email (optional)"));
    m_customerEmail->setObjectName(QStringLiteral("customerEmail"));
    m_customerEmail->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    customerCard->addRow(m_customerEmail);
    layout->addWidget(customerCard);

    // Invoice details
    layout->addSpacing(8);
    layout->addWidget(sectionLabel(QStringLiteral("Invoice Details"), adaptive));
    auto *details = new Card(adaptive);
    m_number = new LabeledTextField(QStringLiteral("Invoice Number *"));
    m_number->setObjectName(QStringLiteral("invoiceNumber"));
    m_number->lineEdit()->addAction(icons::appIcon(AppIcon::Label, adaptive.textSecondary()),
                                    QLineEdit::LeadingPosition);
    details->addRow(m_number);
    m_status = new QComboBox;
    m_status->setObjectName(QStringLiteral("status"));
    // The visible text is capitalised while the item data keeps the raw status: "draft" is listed
    // as "Draft". status() and setStatus() work on the data, so the label can change without
    // affecting what is stored.
    for (const QString &status : kStatuses)
        m_status->addItem(StringUtils::capitalized(status), status);
    QHBoxLayout *statusRow = labelledRow(AppIcon::Info, QStringLiteral("Status"), adaptive);
    statusRow->addWidget(m_status);
    details->addRow(statusRow);
    // Text and colours are missing here on purpose of order: showDates() sets both, at the end of
    // this method and after each change of date.
    const auto dateButton = [](const char *name) {
        auto *button = new QPushButton;
        button->setObjectName(QLatin1String(name));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    m_issueButton = dateButton("issueDate");
    QHBoxLayout *issueRow = labelledRow(AppIcon::Calendar, QStringLiteral("Issue Date"), adaptive);
    issueRow->addWidget(m_issueButton);
    details->addRow(issueRow);
    m_dueButton = dateButton("dueDate");
    QHBoxLayout *dueRow = labelledRow(AppIcon::CalendarEvent, QStringLiteral("Due Date"), adaptive);
    dueRow->addWidget(m_dueButton);
    details->addRow(dueRow);
    layout->addWidget(details);

    // Line items
    layout->addSpacing(8);
    auto *itemsHead = new QHBoxLayout;
    itemsHead->addWidget(sectionLabel(QStringLiteral("Line Items"), adaptive), 1);
    auto *add = new QPushButton(QStringLiteral("Add item"));
    add->setObjectName(QStringLiteral("addItemButton"));
    add->setFlat(true);
    add->setCursor(Qt::PointingHandCursor);
    add->setIcon(icons::appIcon(AppIcon::Add, style::brandPrimary()));
    add->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 4px 6px; }")
                           .arg(style::css(style::brandPrimary())));
    itemsHead->addWidget(add);
    layout->addLayout(itemsHead);
    // The rows get a layout of their own, so that addItem() can append to it and new rows still
    // land above the totals. It stays empty until init() adds rows.
    m_linesLayout = new QVBoxLayout;
    m_linesLayout->setSpacing(8);
    layout->addLayout(m_linesLayout);

    // Totals
    layout->addSpacing(8);
    layout->addWidget(sectionLabel(QStringLiteral("Totals"), adaptive));
    auto *totals = new Card(adaptive);
    m_taxRate = amountField("taxRate", QStringLiteral("0"));
    QHBoxLayout *taxRow = labelledRow(percentMark(adaptive.textSecondary()), QStringLiteral("Tax rate (%)"), adaptive);
    taxRow->addWidget(m_taxRate);
    totals->addRow(taxRow);
    m_discount = amountField("discount", QStringLiteral("0"));
    QHBoxLayout *discountRow = labelledRow(AppIcon::Label, QStringLiteral("Discount ($)"), adaptive);
    discountRow->addWidget(m_discount);
    totals->addRow(discountRow);
    auto *sums = new QWidget;
    auto *sumsLayout = new QVBoxLayout(sums);
    sumsLayout->setContentsMargins(0, 4, 0, 4);
    sumsLayout->setSpacing(4);
    m_subtotalValue = new QLabel;
    m_subtotalValue->setObjectName(QStringLiteral("subtotalValue"));
    sumsLayout->addWidget(totalRow(new QLabel(QStringLiteral("Subtotal")), m_subtotalValue, false, {}, adaptive));
    m_taxLabel = new QLabel;
    m_taxLabel->setObjectName(QStringLiteral("taxLabel"));
    m_taxValue = new QLabel;
    m_taxValue->setObjectName(QStringLiteral("taxValue"));
    // The whole row is kept, not just its labels, so that updateTotals() can hide it when there is
    // no tax. The discount row below works the same way.
    m_taxRow = totalRow(m_taxLabel, m_taxValue, false, {}, adaptive);
    sumsLayout->addWidget(m_taxRow);
    m_discountValue = new QLabel;
    m_discountValue->setObjectName(QStringLiteral("discountValue"));
    m_discountRow = totalRow(new QLabel(QStringLiteral("Discount")), m_discountValue, false, QColor(0x4CAF50), adaptive);
    sumsLayout->addWidget(m_discountRow);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(
        QStringLiteral("background: %1;").arg(style::css(style::withAlpha(adaptive.textPrimary(), 0.12))));
    sumsLayout->addWidget(divider);
    m_totalValue = new QLabel;
    m_totalValue->setObjectName(QStringLiteral("totalValue"));
    sumsLayout->addWidget(totalRow(new QLabel(QStringLiteral("Total")), m_totalValue, true, {}, adaptive));
    totals->addRow(sums);
    layout->addWidget(totals);

    // Notes
    layout->addSpacing(8);
    layout->addWidget(sectionLabel(QStringLiteral("Notes"), adaptive));
    auto *notesCard = new Card(adaptive);
    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notes->setPlaceholderText(QStringLiteral("Payment terms, thank-you note, etc."));
    // The height limits follow the font: room for two to five lines plus 16 pixels. With a line
    // spacing of 15 that is 46 to 91 pixels; longer notes scroll inside the field.
    const int line = m_notes->fontMetrics().lineSpacing();
    m_notes->setMinimumHeight(2 * line + 16);
    m_notes->setMaximumHeight(5 * line + 16);
    notesCard->addRow(m_notes);
    layout->addWidget(notesCard);
    layout->addStretch(1);

    // The id is set before the name, so the name's textChanged handler already sees a link and
    // updates the bar. The explicit call at the end covers a customer whose name was in the field
    // already, as setText() then emits no change. The email is replaced too, even by an empty one.
    connect(m_link, &CustomerLinkBar::customerSelected, this, [this](const Row &customer) {
        m_customerId = customer.value(QStringLiteral("id")).toString();
        m_customerName->lineEdit()->setText(customer.value(QStringLiteral("name")).toString());
        m_customerEmail->lineEdit()->setText(customer.value(QStringLiteral("email")).toString());
        m_link->setLinkedName(m_customerName->lineEdit()->text());
    });
    // Drops the link alone; the name and email stay in their fields and are saved as typed text.
    connect(m_link, &CustomerLinkBar::unlinkRequested, this, [this] {
        m_customerId.reset();
        m_link->setLinkedName(std::nullopt);
    });
    // Editing the name keeps the link: m_customerId is unchanged and the bar just shows the new
    // text. Without a link the bar is left alone.
    connect(m_customerName->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_customerName->setError(QString());
        if (m_customerId)
            m_link->setLinkedName(text);
    });
    connect(m_number->lineEdit(), &QLineEdit::textChanged, this, [this] { m_number->setError(QString()); });
    connect(m_issueButton, &QPushButton::clicked, this,
            [this] { fireAndForget(pickDate(false), QStringLiteral("InvoiceFormScreen._pickDate")); });
    connect(m_dueButton, &QPushButton::clicked, this,
            [this] { fireAndForget(pickDate(true), QStringLiteral("InvoiceFormScreen._pickDate")); });
    // The lambda discards the signal's checked flag, so addItem() runs with its defaults: no
    // description, quantity 1 and price 0.
    connect(add, &QPushButton::clicked, this, [this] { addItem(); });
    connect(m_taxRate, &QLineEdit::textChanged, this, &InvoiceFormScreen::updateTotals);
    connect(m_discount, &QLineEdit::textChanged, this, &InvoiceFormScreen::updateTotals);

    // Gives the date buttons their first text and the totals their first values. With no rows yet
    // the tax is zero, so the tax row starts hidden.
    showDates();
    updateTotals();
    return content;
}

QCoro::Task<> InvoiceFormScreen::init()
{
    // The page can be destroyed while a request is pending. The guard is tested after each
    // co_await before a member is touched, and the repository and id are held in locals so that
    // the request does not depend on the page.
    QPointer self = this;
    const std::shared_ptr<InvoiceRepository> repository = m_container.read(invoiceRepositoryProvider);
    const std::optional<QString> id = m_id;
    try {
        if (!id) {
            const QString number = co_await repository->nextInvoiceNumber();
            if (!self)
                co_return;
            // The number is a suggestion the user may overwrite, and save() reads it back from the
            // field. One blank row is added so that a new invoice has somewhere to start.
            m_number->lineEdit()->setText(number);
            addItem();
        } else {
            const Row invoice = co_await repository->fetchInvoice(*id);
            if (!self)
                co_return;
            fill(invoice);
        }
    } catch (...) {
        // A failure can also arrive after the page has gone, in which case there is nowhere to
        // show it.
        if (self)
            showLoadFailure(errorText(std::current_exception()));
        // Returning here skips showLoaded(), so m_loading stays true and the save button hidden.
        // An invoice that could not be read therefore cannot be overwritten with blank fields.
        co_return;
    }
    showLoaded();
}

// Expects a fresh form: stored items are appended to m_lines without clearing it. An invoice
// without items leaves the list empty, and save() then asks for a line.
void InvoiceFormScreen::fill(const Row &invoice)
{
    // A column that is absent from the row reads as an empty string, since a default QVariant
    // converts to one.
    const auto text = [&invoice](const char *column) { return invoice.value(QLatin1String(column)).toString(); };
    m_customerName->lineEdit()->setText(text("customer_name"));
    m_customerEmail->lineEdit()->setText(text("customer_email"));
    m_number->lineEdit()->setText(text("invoice_number"));
    m_notes->setPlainText(text("notes"));
    m_taxRate->setText(storedNumberText(invoice.value(QStringLiteral("tax_rate"))));
    m_discount->setText(storedNumberText(invoice.value(QStringLiteral("discount"))));
    setStatus(invoiceStatus(invoice));
    const QVariant customerId = invoice.value(QStringLiteral("customer_id"));
    // A null id leaves the form unlinked. The linked name is read from the field, which works
    // because the name was filled in above; at that time no id was set, so the textChanged handler
    // had not told the bar.
    if (!customerId.isNull()) {
        m_customerId = customerId.toString();
        m_link->setLinkedName(m_customerName->lineEdit()->text());
    }
    // An unreadable issue date keeps today's date from the constructor, whereas an unreadable due
    // date below means none is set.
    if (const auto issued = parseIsoDate(text("issue_date")))
        m_issueDate = *issued;
    m_dueDate = parseIsoDate(text("due_date"));
    for (const QVariant &entry : invoice.value(QStringLiteral("items")).toList()) {
        const Row item = entry.toMap();
        // An item with neither quantity nor price becomes a row with 1 and 0, the same fallbacks
        // itemMaps() uses when saving.
        addItem(item.value(QStringLiteral("description")).toString(),
                storedNumberText(item.value(QStringLiteral("quantity")), QStringLiteral("1")),
                storedNumberText(item.value(QStringLiteral("unit_price"))));
    }
    // The dates were assigned straight to the members, which does not refresh the buttons.
    showDates();
    updateTotals();
}

void InvoiceFormScreen::showLoaded()
{
    // save() returns at once while this flag is true, so clearing it is what enables saving,
    // together with showing the button.
    m_loading = false;
    m_save->show();
    m_body->setCurrentWidget(m_form);
}

void InvoiceFormScreen::showLoadFailure(const QString &text)
{
    // The message becomes a further page of the stack, and the form stays built but out of sight.
    auto *error = new ErrorText(text);
    error->setObjectName(QStringLiteral("errorText"));
    m_body->addWidget(error);
    m_body->setCurrentWidget(error);
}

QString InvoiceFormScreen::status() const
{
    return m_status->currentData().toString();
}

void InvoiceFormScreen::setStatus(const QString &status)
{
    // The lookup compares the raw status in the item data. For an unknown one the result is -1 and
    // an item is appended: after the five built-in entries it gets index 5.
    int index = m_status->findData(status);
    if (index < 0) {
        // A status another program wrote stays selectable, and is kept unless changed.
        m_status->addItem(StringUtils::capitalized(status), status);
        index = m_status->count() - 1;
    }
    m_status->setCurrentIndex(index);
}

// Used for loaded, initial and user-added rows alike. The row must be in m_lines before renumber()
// and updateTotals() run, because both walk that list.
LineItemRow *InvoiceFormScreen::addItem(const QString &description, const QString &quantity, const QString &unitPrice)
{
    auto *row = new LineItemRow(description, quantity, unitPrice, m_form->widget());
    m_linesLayout->addWidget(row);
    m_lines << row;
    connect(row, &LineItemRow::changed, this, &InvoiceFormScreen::updateTotals);
    connect(row, &LineItemRow::removeRequested, this, &InvoiceFormScreen::removeItem);
    renumber();
    updateTotals();
    return row;
}

void InvoiceFormScreen::removeItem(LineItemRow *row)
{
    // The row leaves the list first, so that the renumbering and the totals below no longer count
    // it.
    m_lines.removeOne(row);
    row->hide();
    // The request comes from a signal of this very row, so deleting it directly would destroy the
    // sender during its own emission. Hiding it closes the gap in the layout right away.
    row->deleteLater();
    renumber();
    updateTotals();
}

void InvoiceFormScreen::renumber()
{
    // Positions start at 0 and stay gapless: when the middle one of three rows is removed, the row
    // at 2 moves to 1.
    for (int i = 0; i < m_lines.size(); ++i)
        m_lines.at(i)->setPosition(i);
}

Money InvoiceFormScreen::subtotal() const
{
    Money sum;
    for (const LineItemRow *row : m_lines)
        sum += row->amount();
    return sum;
}

Money InvoiceFormScreen::taxAmount() const
{
    // The tax is taken on the full subtotal, before the discount. With a subtotal of 200.00, a
    // rate of 10 and a discount of 50, the tax is 20.00 and total() gives 170.00.
    return subtotal().percent(readDecimal(m_taxRate->text()).value_or(Decimal()));
}

Money InvoiceFormScreen::discountAmount() const
{
    // The discount is an amount of money, not a percentage, and is held as a positive value that
    // total() subtracts.
    return Money::fromDecimal(readDecimal(m_discount->text()).value_or(Decimal()));
}

Money InvoiceFormScreen::total() const
{
    return subtotal() + taxAmount() - discountAmount();
}

QList<Row> InvoiceFormScreen::itemMaps() const
{
    // Works from the field texts, in the order of the rows. A row with description " Paint ", an
    // unreadable quantity and price 12.5 becomes "Paint", 1 and 12.5, the numbers being converted
    // to double for storage.
    QList<Row> items;
    for (const LineItemRow *row : m_lines) {
        const QString description = row->description()->lineEdit()->text().trimmed();
        if (description.isEmpty())
            continue;
        items << Row{{QStringLiteral("description"), description},
                     {QStringLiteral("quantity"),
                      readDecimal(row->quantity()->lineEdit()->text()).value_or(Decimal::whole(1)).toDouble()},
                     {QStringLiteral("unit_price"),
                      readDecimal(row->unitPrice()->lineEdit()->text()).value_or(Decimal()).toDouble()}};
    }
    return items;
}

void InvoiceFormScreen::updateTotals()
{
    // Nothing is cached: the sums are derived from the fields on each call, so the order in which
    // fields change does not matter.
    const Money tax = taxAmount();
    const Money discount = discountAmount();
    m_subtotalValue->setText(formatMoney(subtotal()));
    // The amount decides, not the rate: a rate of 10 on a subtotal of zero still hides the row.
    m_taxRow->setVisible(tax.sign() > 0);
    // The label repeats the rate as typed, so 8.5 reads "Tax (8.5%)".
    m_taxLabel->setText(QStringLiteral("Tax (") + m_taxRate->text() + QStringLiteral("%)"));
    m_taxValue->setText(formatMoney(tax));
    m_discountRow->setVisible(discount.sign() > 0);
    m_discountValue->setText(QStringLiteral("- ") + formatMoney(discount));
    m_totalValue->setText(formatMoney(total()));
}

void InvoiceFormScreen::showDates()
{
    const VormeldAdaptive adaptive(this);
    m_issueButton->setText(formatDate(m_issueDate, u"MMM d, yyyy"));
    m_issueButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 4px; }")
                                     .arg(style::css(adaptive.textPrimary())));
    // An unset due date shows a prompt in the hint colour. This is why the style is set again on
    // each call and not once in buildForm().
    m_dueButton->setText(m_dueDate ? formatDate(*m_dueDate, u"MMM d, yyyy") : QStringLiteral("Tap to set"));
    m_dueButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 4px; }")
                                   .arg(style::css(m_dueDate ? adaptive.textPrimary() : adaptive.textHint())));
}

QCoro::Task<> InvoiceFormScreen::pickDate(bool due)
{
    QPointer self = this;
    const QDate today = m_container.read(clockProvider)->now().toLocalTime().date();
    // The picker opens at the date already set; a due date that is not set yet starts from today.
    const QDate initial = due ? m_dueDate.value_or(today) : m_issueDate;
    const std::optional<QDate> chosen = co_await DatePicker::pick(this, initial, kFirstDate, kLastDate);
    // No chosen date means the picker was dismissed, and the current date stays. The page is
    // checked first, as it may have gone while the picker was open.
    if (!self || !chosen)
        co_return;
    if (due)
        m_dueDate = *chosen;
    else
        m_issueDate = *chosen;
    showDates();
}

QCoro::Task<> InvoiceFormScreen::save()
{
    // Ignores a second click while a save is running, and a call before loading has finished.
    if (m_saving || m_loading)
        co_return;
    // The checks collect their result instead of returning at the first failure, so that all
    // faulty fields are marked in one go.
    bool valid = true;
    if (m_customerName->lineEdit()->text().trimmed().isEmpty()) {
        m_customerName->setError(kRequired);
        valid = false;
    }
    if (m_number->lineEdit()->text().trimmed().isEmpty()) {
        m_number->setError(kRequired);
        valid = false;
    }
    // validate() stands on the left of the && so that it runs for each row, even after an earlier
    // check has failed. The other way round, later rows would not show their errors.
    for (LineItemRow *row : m_lines)
        valid = row->validate() && valid;
    if (!valid)
        co_return;
    // Needs its own check, since the loop above leaves valid true when there are no rows.
    if (m_lines.isEmpty()) {
        m_error->setText(QStringLiteral("Add at least one line item."));
        co_return;
    }

    // Set before the first co_await, so a click that arrives during the request meets the guard at
    // the top.
    m_saving = true;
    m_save->setBusy(true);
    m_error->setText(QString());

    // The input is copied before the first suspension. What is sent is therefore the form as it
    // was at the click, and it remains available if the page is destroyed meanwhile.
    InvoiceValues values;
    values.customerName = m_customerName->lineEdit()->text().trimmed();
    values.customerEmail = unlessBlank(m_customerEmail->lineEdit()->text());
    values.customerId = m_customerId;
    values.status = status();
    values.issueDate = m_issueDate;
    values.dueDate = m_dueDate;
    values.notes = unlessBlank(m_notes->toPlainText());
    values.taxRate = readDecimal(m_taxRate->text()).value_or(Decimal());
    values.discount = discountAmount();
    const QString number = m_number->lineEdit()->text().trimmed();
    const QList<Row> items = itemMaps();

    // From the first co_await on, members may be gone. The code up to the check of self uses
    // locals and a static method, so the write and the reminder complete without the page.
    QPointer self = this;
    ProviderContainer &container = m_container;
    const std::shared_ptr<InvoiceRepository> repository = container.read(invoiceRepositoryProvider);
    const std::shared_ptr<NotificationService> notifications = container.read(notificationServiceProvider);
    const std::optional<QString> editedId = m_id;
    QString failure;
    try {
        QString invoiceId;
        // A new invoice gets its id from the row that createInvoice() returns; an edited one
        // already has it. If a call throws, the reminder step below is skipped.
        if (!editedId) {
            const Row created = co_await repository->createInvoice(values, number, items);
            invoiceId = created.value(QStringLiteral("id")).toString();
        } else {
            invoiceId = *editedId;
            co_await repository->updateInvoice(invoiceId, values, number);
            co_await repository->replaceItems(invoiceId, items);
            // The container is the application's root and outlives every page.
            container.invalidate(invoiceDetailProvider(invoiceId));
        }
        // Also when the page has gone meanwhile: the invoice is stored, so is its reminder.
        scheduleOrCancelDueReminder(*notifications, invoiceId, values.status, values.customerName, number,
                                    values.dueDate);
    } catch (...) {
        // The general message is set first. The exception is then rethrown inside a nested try
        // just to test its type, and the inner catch-all keeps the general message for other
        // errors.
        const std::exception_ptr error = std::current_exception();
        failure = errorText(error);
        try {
            std::rethrow_exception(error);
        } catch (const BackendError &backendError) {
            // The number is unique per user: say so rather than quote the database.
            if (backendError.code() == QLatin1String("23505"))
                failure = QStringLiteral("Invoice number ") + number + QStringLiteral(" is already used.");
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    // An empty text stands for success here, so a failure must carry a message to be noticed.
    // Clearing m_saving lets the user correct the input and try again.
    if (!failure.isEmpty()) {
        m_saving = false;
        m_save->setBusy(false);
        m_error->setText(failure);
        co_return;
    }
    // m_saving stays true on this path, so no second save can start while the page is closing.
    leave();
}

// Static so that save() can call it after the page has gone. An invoice with a due date and status
// sent gets a reminder, and so does a draft; one that is paid, cancelled or without a due date has
// its reminder cancelled, which covers edits that remove the need for it.
void InvoiceFormScreen::scheduleOrCancelDueReminder(NotificationService &notifications, const QString &invoiceId,
                                                    const QString &status, const QString &customerName,
                                                    const QString &invoiceNumber, std::optional<QDate> dueDate)
{
    // Not awaited: a reminder that cannot be set must not keep the invoice from being saved.
    if (dueDate && status != QLatin1String("paid") && status != QLatin1String("cancelled"))
        fireAndForget(notifications.scheduleInvoiceDueReminder(invoiceId, invoiceNumber, customerName, *dueDate),
                      QStringLiteral("InvoiceFormScreen._scheduleOrCancelDueReminder"));
    else
        fireAndForget(notifications.cancelInvoiceReminder(invoiceId),
                      QStringLiteral("InvoiceFormScreen._scheduleOrCancelDueReminder"));
}

void InvoiceFormScreen::leave()
{
    // Goes back to the previous page when there is one. If the form was opened directly, nothing
    // can be popped and the invoice list is shown instead.
    const std::shared_ptr<Router> router = m_container.read(routerProvider);
    if (router->canPop())
        router->pop();
    else
        router->go(QStringLiteral("/invoices"));
}

void registerInvoiceFormScreen(ScreenRegistry &registry)
{
    // The route's id argument selects the mode: without one the screen creates an invoice, with
    // one it edits that invoice.
    registry.registerScreen(QStringLiteral("InvoiceFormScreen"), [](const RouteMatch &match, ProviderContainer &c) {
        return new InvoiceFormScreen(c, screenArguments(match).id);
    });
}

} // namespace vormeld
