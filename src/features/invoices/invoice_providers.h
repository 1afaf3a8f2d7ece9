#pragma once

#include "data/repositories/invoice_repository.h"
#include "platform/state/providers.h"

#include <QList>
#include <QString>

namespace vormeld {

// How every screen reads invoices; the repository provider lives beside the
// repository (invoiceRepositoryProvider).

// The signed-in user's invoices, newest first, a new snapshot on every change of
// the table (the list page patches itself by its steps); nothing while signed out.
inline const auto invoicesProvider = StreamProvider<RowList>(
    [](Ref &ref) { return ref.watch(invoiceRepositoryProvider)->subscribeToInvoices(); }, Lifetime::AutoDispose);

// One invoice with its "items", fetched anew after it is invalidated (the form
// saves an edit, the status changes, the invoice is sent).
inline const auto invoiceDetailProvider = FutureProvider<Row>::family<QString>(
    [](Ref &ref, const QString &id) { return ref.read(invoiceRepositoryProvider)->fetchInvoice(id); },
    Lifetime::AutoDispose);

} // namespace vormeld
