#pragma once

#include "platform/backend/json.h"
#include "platform/format/money.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vormeld {

class BusyButton;
class CustomerLinkBar;
class ErrorBox;
class LabeledTextField;
class LineItemRow;
class NotificationService;
class ProviderContainer;
class ScreenRegistry;

// The page that writes a new invoice ("/invoices/new", no id) or edits one
// ("/invoices/:id/edit"): the customer with its link to a stored customer, the
// number, status and dates, the line items, tax rate and discount with totals
// that follow every keystroke, and notes. "Create"/"Save" stores the invoice
// with its items and sets or cancels its due-date reminder, then leaves.
//
// Children by objectName: "backButton", "saveButton", "loader", "errorText"
// (a failed load), "form" (the scroll area), "errorBox", "customerLink",
// "customerName", "customerEmail", "invoiceNumber", "status", "issueDate",
// "dueDate", "addItemButton", LineItemRows, "taxRate", "discount",
// "subtotalValue", "taxLabel", "taxValue", "discountValue", "totalValue",
// "notes".
class InvoiceFormScreen : public QWidget
{
    Q_OBJECT
public:
    InvoiceFormScreen(ProviderContainer &container, std::optional<QString> invoiceId, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    QString status() const;
    QDate issueDate() const { return m_issueDate; }
    std::optional<QDate> dueDate() const { return m_dueDate; }
    std::optional<QString> linkedCustomerId() const { return m_customerId; }
    QList<LineItemRow *> lines() const { return m_lines; }

    // The form's totals: every line counts, unreadable values as 0.
    Money subtotal() const;
    Money taxAmount() const;
    Money discountAmount() const;
    Money total() const;
    // The items to store: trimmed descriptions, an unreadable quantity as 1 and
    // price as 0; lines without a description are left out.
    QList<Row> itemMaps() const;

private:
    QCoro::Task<> init();
    void fill(const Row &invoice);
    void showLoaded();
    void showLoadFailure(const QString &text);
    LineItemRow *addItem(const QString &description = {}, const QString &quantity = QStringLiteral("1"),
                         const QString &unitPrice = QStringLiteral("0"));
    void removeItem(LineItemRow *row);
    void renumber();
    void updateTotals();
    void showDates();
    void setStatus(const QString &status);
    QCoro::Task<> pickDate(bool due);
    QCoro::Task<> save();
    static void scheduleOrCancelDueReminder(NotificationService &notifications, const QString &invoiceId,
                                            const QString &status, const QString &customerName,
                                            const QString &invoiceNumber, std::optional<QDate> dueDate);
    void leave();
    QWidget *buildForm();

    ProviderContainer &m_container;
    std::optional<QString> m_id;
    bool m_loading = true;
    bool m_saving = false;
    QDate m_issueDate;
    std::optional<QDate> m_dueDate;
    std::optional<QString> m_customerId;
    QList<LineItemRow *> m_lines;

    QStackedWidget *m_body;
    QWidget *m_loader;
    QScrollArea *m_form = nullptr;
    BusyButton *m_save;
    ErrorBox *m_error = nullptr;
    CustomerLinkBar *m_link = nullptr;
    LabeledTextField *m_customerName = nullptr;
    LabeledTextField *m_customerEmail = nullptr;
    LabeledTextField *m_number = nullptr;
    QComboBox *m_status = nullptr;
    QPushButton *m_issueButton = nullptr;
    QPushButton *m_dueButton = nullptr;
    QVBoxLayout *m_linesLayout = nullptr;
    QLineEdit *m_taxRate = nullptr;
    QLineEdit *m_discount = nullptr;
    QLabel *m_subtotalValue = nullptr;
    QWidget *m_taxRow = nullptr;
    QLabel *m_taxLabel = nullptr;
    QLabel *m_taxValue = nullptr;
    QWidget *m_discountRow = nullptr;
    QLabel *m_discountValue = nullptr;
    QLabel *m_totalValue = nullptr;
    QPlainTextEdit *m_notes = nullptr;
};

// Registers InvoiceFormScreen for "/invoices/new" and "/invoices/:id/edit".
void registerInvoiceFormScreen(ScreenRegistry &registry);

} // namespace vormeld
