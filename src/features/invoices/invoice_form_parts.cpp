/*
 * Builds two widgets of the invoice form: a bar that links the invoice to a customer and an
 * editable line item. The bar's look follows from two pieces of state, the linked name and whether
 * a search runs, and updateLook() must run after either changes. Picking or unlinking is only
 * reported by signal, so the owner answers with setLinkedName() to change what is linked. The line
 * item keeps its values as text in the fields and parses them anew for each amount, so there is no
 * stored number to keep in step.
 */
#include "features/invoices/invoice_form_parts.h"

#include "features/conversations/customer_picker.h"
#include "features/invoices/number_entry.h"
#include "platform/format/money_format.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/labeled_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace {

const QColor kLinkGreen(0x2E7D32);

} // namespace

// The label and the unlink mark take m_linkedRow as parent, so that member has to stay declared
// before them in the class.
CustomerLinkBar::CustomerLinkBar(QWidget *parent)
    : QWidget(parent),
      m_linkedRow(new QWidget(this)),
      m_linkedText(new QLabel(m_linkedRow)),
      m_unlink(new QToolButton(m_linkedRow)),
      m_link(new QPushButton(QStringLiteral("Link to existing customer"), this)),
      m_picker(new CustomerPicker(this, {.maxListHeight = 130, .avatarSide = 28, .showEmail = false}))
{
    m_linkedRow->setObjectName(QStringLiteral("linkedRow"));
    auto *linkIcon = new QLabel(m_linkedRow);
    icons::setLabelIcon(linkIcon, AppIcon::Link, kLinkGreen, 18);
    m_linkedText->setObjectName(QStringLiteral("linkedText"));
    // Customer names are free text; without the plain format QLabel could take a name containing
    // tags for rich text.
    m_linkedText->setTextFormat(Qt::PlainText);
    m_linkedText->setFont(style::unitFont(14, QFont::DemiBold));
    m_linkedText->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(kLinkGreen)));
    m_unlink->setObjectName(QStringLiteral("unlinkButton"));
    m_unlink->setToolTip(QStringLiteral("Unlink"));
    m_unlink->setAutoRaise(true);
    icons::setIconSize(m_unlink, QSize(16, 16));
    m_unlink->setIcon(icons::appIcon(AppIcon::Close, kLinkGreen));
    auto *linkedLayout = new QHBoxLayout(m_linkedRow);
    linkedLayout->setContentsMargins(4, 4, 4, 4);
    linkedLayout->setSpacing(8);
    linkedLayout->addWidget(linkIcon);
    linkedLayout->addWidget(m_linkedText, 1);
    linkedLayout->addWidget(m_unlink);

    m_link->setObjectName(QStringLiteral("linkCustomerButton"));
    m_link->setFlat(true);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setIcon(icons::appIcon(AppIcon::PersonSearch, style::brandPrimary()));
    m_link->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; text-align: left; padding: 6px 4px; }")
                              .arg(style::css(style::brandPrimary())));
    m_picker->setObjectName(QStringLiteral("customerPicker"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_linkedRow);
    layout->addWidget(m_link, 0, Qt::AlignLeft);
    layout->addWidget(m_picker);

    // The search state is reset before the signal, so an owner that clears the name in its slot
    // gets the link button back and not the picker. The bar keeps its linked name until then.
    connect(m_unlink, &QToolButton::clicked, this, [this] {
        stopSearching();
        emit unlinkRequested();
    });
    connect(m_link, &QPushButton::clicked, this, &CustomerLinkBar::startSearching);
    connect(m_picker, &CustomerPicker::searchEdited, this, &CustomerLinkBar::filter);
    connect(m_picker, &CustomerPicker::closeRequested, this, &CustomerLinkBar::stopSearching);
    // The choice is emitted while the search is still on. If the slot sets the linked name, the
    // linked row wins in updateLook() at once; if it does not, stopSearching() brings back the
    // link button.
    connect(m_picker, &CustomerPicker::customerPicked, this, [this](const Row &customer) {
        const Row chosen = customer; // the picker's rows change below
        emit customerSelected(chosen);
        stopSearching();
    });
    updateLook();
}

void CustomerLinkBar::setCustomers(const QList<Row> &customers)
{
    m_customers = customers;
    // A list that arrives in mid-search is filtered by the text already typed, so the matches
    // never come from the old customers.
    if (m_searching)
        filter(m_picker->searchField()->text());
}

void CustomerLinkBar::setLinkedName(const std::optional<QString> &name)
{
    m_linkedName = name;
    // With no name the old text stays in the label, which does not show because updateLook() hides
    // its row.
    if (name)
        m_linkedText->setText(QStringLiteral("Linked: ") + *name);
    updateLook();
}

// Reads back what filter() last gave the picker, so the bar holds no second list of matches.
QList<Row> CustomerLinkBar::matches() const
{
    return m_picker->customers();
}

// The list is filled with all customers before the picker appears, and focus is requested once it
// is visible.
void CustomerLinkBar::startSearching()
{
    m_searching = true;
    filter(QString());
    updateLook();
    m_picker->searchField()->setFocus();
}

void CustomerLinkBar::stopSearching()
{
    m_searching = false;
    // startSearching() lists everyone without touching the field, so text left here would disagree
    // with the next search's list.
    m_picker->searchField()->clear();
    updateLook();
}

// Both sides are lowercased and the order of m_customers is kept: "AN" finds "Anna" and "Joanne".
// Spaces are not trimmed, and an empty name matches only an empty text.
void CustomerLinkBar::filter(const QString &text)
{
    const QString needle = text.toLower();
    QList<Row> found;
    for (const Row &customer : m_customers)
        if (customer.value(QStringLiteral("name")).toString().toLower().contains(needle))
            found << customer;
    m_picker->setCustomers(found, false);
}

// Exactly one of the three conditions holds for any state, and a linked name takes precedence over
// a running search.
void CustomerLinkBar::updateLook()
{
    m_linkedRow->setVisible(m_linkedName.has_value());
    m_link->setVisible(!m_linkedName && !m_searching);
    m_picker->setVisible(!m_linkedName && m_searching);
}

// The fields are filled before their textChanged signals are connected, so construction emits no
// changed(); the closing updateTotal() shows the first total instead.
LineItemRow::LineItemRow(const QString &description, const QString &quantity, const QString &unitPrice,
                         QWidget *parent)
    : QFrame(parent),
      m_title(new QLabel(this)),
      m_description(new LabeledTextField(QString(), this)),
      m_quantity(new LabeledTextField(QStringLiteral("Qty"), this)),
      m_unitPrice(new LabeledTextField(QStringLiteral("Unit Price"), this)),
      m_total(new QLabel(this))
{
    setObjectName(QStringLiteral("lineItem"));
    const VormeldAdaptive adaptive(parent ? parent : this);
    // The selector names this frame because QLabel is a QFrame too, and a plain QFrame rule would
    // also style the labels inside.
    setStyleSheet(QStringLiteral("QFrame#lineItem { background: %1; border-radius: 12px; }")
                      .arg(style::css(adaptive.cardBgStrong())));

    m_title->setObjectName(QStringLiteral("itemTitle"));
    m_title->setFont(style::unitFont(12, QFont::DemiBold));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textHint())));
    auto *remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("removeItemButton"));
    remove->setToolTip(QStringLiteral("Remove item"));
    remove->setAutoRaise(true);
    icons::setIconSize(remove, QSize(18, 18));
    remove->setIcon(icons::appIcon(AppIcon::Close, QColor(0xE57373)));
    auto *head = new QHBoxLayout;
    head->addWidget(m_title, 1);
    head->addWidget(remove);

    m_description->setObjectName(QStringLiteral("description"));
    m_description->lineEdit()->setPlaceholderText(QStringLiteral("Description"));
    m_description->lineEdit()->setText(description);
    m_quantity->setObjectName(QStringLiteral("quantity"));
    m_unitPrice->setObjectName(QStringLiteral("unitPrice"));
    for (LabeledTextField *field : {m_quantity, m_unitPrice}) {
        field->lineEdit()->setValidator(new DecimalFilter(field));
        field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    m_quantity->lineEdit()->setText(quantity);
    m_unitPrice->lineEdit()->setText(unitPrice);
    // The "$" before the price, drawn as the field's leading mark.
    const QColor secondary = adaptive.textSecondary();
    // The colour is captured by value, so the drawing function does not depend on this
    // constructor's locals.
    m_unitPrice->lineEdit()->addAction(icons::drawn([secondary](QPainter &p) {
                                           p.setPen(secondary);
                                           QFont font = p.font();
                                           font.setPixelSize(16);
                                           p.setFont(font);
                                           p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("$"));
                                       }),
                                       QLineEdit::LeadingPosition);

    m_total->setObjectName(QStringLiteral("lineTotal"));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_total->setFont(style::unitFont(14, QFont::DemiBold));
    m_total->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textPrimary())));

    auto *numbers = new QHBoxLayout;
    numbers->setSpacing(10);
    numbers->addWidget(m_quantity, 2, Qt::AlignTop);
    numbers->addWidget(m_unitPrice, 3, Qt::AlignTop);
    numbers->addWidget(m_total, 3);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->setSpacing(6);
    layout->addLayout(head);
    layout->addWidget(m_description);
    layout->addLayout(numbers);

    // The row does not remove itself; it passes its pointer to the owner. The signal comes from
    // within a child button's click, so the owner should defer deletion with deleteLater().
    connect(remove, &QToolButton::clicked, this, [this] { emit removeRequested(this); });
    for (LabeledTextField *field : {m_description, m_quantity, m_unitPrice})
        connect(field->lineEdit(), &QLineEdit::textChanged, this, [this, field] {
            // Only the edited field loses its error; the others keep theirs until the next
            // validate(). The total is refreshed before changed() so that listeners see current
            // figures.
            field->setError(QString());
            updateTotal();
            emit changed();
        });
    updateTotal();
}

// The index counts from zero, so 0 reads "Item 1"; after a removal the owner has to renumber the
// rows that follow.
void LineItemRow::setPosition(int index)
{
    m_title->setText(QStringLiteral("Item ") + QString::number(index + 1));
}

// Quantity "2" at "10.50" gives 21.00, while an unreadable quantity makes the amount zero whatever
// the price.
Money LineItemRow::amount() const
{
    const InvoiceLine line{readDecimal(m_quantity->lineEdit()->text()).value_or(Decimal()),
                           readDecimal(m_unitPrice->lineEdit()->text()).value_or(Decimal())};
    return line.amount();
}

// "Design" without a quantity fails on the quantity; no description with 2 at 10 fails on the
// description. A blank row passes, and so does a described line without a price, which counts as
// 0. Both errors are rewritten on each call, so old ones disappear.
bool LineItemRow::validate()
{
    const bool described = !m_description->lineEdit()->text().trimmed().isEmpty();
    // A described line must say how many; an undescribed one with an amount
    // would be dropped silently, so it must be described or cleared.
    const bool quantityMissing = described && !readDecimal(m_quantity->lineEdit()->text());
    const bool descriptionMissing = !described && !amount().isZero();
    m_quantity->setError(quantityMissing ? kRequired : QString());
    m_description->setError(descriptionMissing ? kRequired : QString());
    return !quantityMissing && !descriptionMissing;
}

void LineItemRow::updateTotal()
{
    m_total->setText(QStringLiteral("$") + amount().toPlainText());
}

} // namespace vormeld
