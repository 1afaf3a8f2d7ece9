#pragma once

#include "platform/backend/json.h"
#include "platform/format/money.h"

#include <QFrame>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QPushButton;

namespace vormeld {

// The error line of a field the form cannot save without.
inline const QString kRequired = QStringLiteral("Required");

class CustomerPicker;
class LabeledTextField;

// The invoice form's customer link, in one of three looks: "Linked: " and the
// name with a mark that unlinks; a "Link to existing customer" button; or, while
// searching, the customer picker whose matches are the customers whose name
// contains the typed text in any case (all for an empty text).
//
// Children by objectName: "linkedRow" (with "linkedText", "unlinkButton"),
// "linkCustomerButton", "customerPicker".
class CustomerLinkBar : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerLinkBar(QWidget *parent = nullptr);

    // The customers to search; the matches follow while searching.
    void setCustomers(const QList<Row> &customers);
    // The name shown while linked; nothing shows the link button or the picker.
    void setLinkedName(const std::optional<QString> &name);
    bool isSearching() const { return m_searching; }
    QList<Row> matches() const;
    CustomerPicker *picker() const { return m_picker; }

signals:
    void customerSelected(const Row &customer);
    void unlinkRequested();

private:
    void startSearching();
    void stopSearching();
    void filter(const QString &text);
    void updateLook();

    QList<Row> m_customers;
    std::optional<QString> m_linkedName;
    bool m_searching = false;
    QWidget *m_linkedRow;
    QLabel *m_linkedText;
    QToolButton *m_unlink;
    QPushButton *m_link;
    CustomerPicker *m_picker;
};

// One editable line of the invoice: "Item N" with a red remove mark, the
// description, then Qty, Unit Price and the line total ("$" and two decimals,
// an unreadable value counting 0).
//
// Children by objectName: "itemTitle", "removeItemButton", "description",
// "quantity", "unitPrice" (LabeledTextFields), "lineTotal".
class LineItemRow : public QFrame
{
    Q_OBJECT
public:
    LineItemRow(const QString &description, const QString &quantity, const QString &unitPrice,
                QWidget *parent = nullptr);

    void setPosition(int index);
    LabeledTextField *description() const { return m_description; }
    LabeledTextField *quantity() const { return m_quantity; }
    LabeledTextField *unitPrice() const { return m_unitPrice; }
    // quantity × unit price rounded to cents, unreadable values counting 0.
    Money amount() const;
    // Sets "Required" where the line cannot be saved as typed; true when it can.
    bool validate();

signals:
    void changed();
    void removeRequested(LineItemRow *row);

private:
    void updateTotal();

    QLabel *m_title;
    LabeledTextField *m_description;
    LabeledTextField *m_quantity;
    LabeledTextField *m_unitPrice;
    QLabel *m_total;
};

} // namespace vormeld
