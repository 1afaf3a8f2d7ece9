#pragma once

#include "data/core_providers.h"
#include "platform/async/stream.h"
#include "platform/backend/json.h"
#include "platform/backend/row_list.h"
#include "platform/format/money.h"

#include <QCoroTask>
#include <QDate>

#include <memory>
#include <optional>

namespace vormeld {

class BackendClient;
class Clock;

// The values of an `invoices` row that the invoice form writes (the number and
// the items go separately).
struct InvoiceValues
{
    QString customerName;
    std::optional<QString> customerEmail;
    std::optional<QString> customerId;
    QString status;
    QDate issueDate;
    std::optional<QDate> dueDate;
    std::optional<QString> notes;
    Decimal taxRate;
    Money discount; // an amount, not a rate
};

// The `invoices` and `invoice_items` tables. Holds only the shared client and the
// clock, so any number may exist. Item maps carry `description`, `quantity` and
// `unit_price`, written as given; items come back in the order they were written.
class InvoiceRepository
{
public:
    InvoiceRepository(BackendClient &client, Clock &clock) : m_client(client), m_clock(clock) {}

    // "INV-" and one more than the trailing digits of the user's newest invoice
    // (by creation, not by size), at least three digits; "INV-001" when signed
    // out, without invoices, or when that number has no usable trailing digits.
    QCoro::Task<QString> nextInvoiceNumber() const;
    // The invoice row with one more key, "items": its item rows (a QVariantList)
    // in written order. Fails when no invoice has that id.
    QCoro::Task<Row> fetchInvoice(QString invoiceId) const;
    // Inserts the invoice for the signed-in user (fails signed out), then its
    // items in one request. When the items cannot be stored the new invoice is
    // removed again before the error reaches the caller, so a retry makes no
    // duplicate. Returns the stored invoice row, without items.
    QCoro::Task<Row> createInvoice(InvoiceValues values, QString invoiceNumber, QList<Row> items) const;
    // Writes the number and all the values as the form shows them: an absent
    // e-mail, customer id or notes clears the stored one. The due date, which the
    // form cannot remove, is written only when given.
    QCoro::Task<> updateInvoice(QString invoiceId, InvoiceValues values, QString invoiceNumber) const;
    // Makes `items` the invoice's items. The new ones are stored before the old
    // ones are removed (by their ids), so a failing step leaves the items that
    // were stored before.
    QCoro::Task<> replaceItems(QString invoiceId, QList<Row> items) const;
    QCoro::Task<> updateStatus(QString invoiceId, QString status) const;
    // The invoice row only; its items are the backend's to remove.
    QCoro::Task<> deleteInvoice(QString invoiceId) const;
    // The signed-in user's invoices, newest first, after every change; a stream
    // that delivers nothing when signed out.
    Stream<RowList> subscribeToInvoices() const;

private:
    BackendClient &m_client;
    Clock &m_clock;
};

inline const auto invoiceRepositoryProvider = Provider<std::shared_ptr<InvoiceRepository>>([](Ref &ref) {
    return std::make_shared<InvoiceRepository>(*ref.watch(backendClientProvider), *ref.watch(clockProvider));
});

} // namespace vormeld
