#pragma once

#include "data/repositories/invoice_repository.h"
#include "data/signed_in_user_provider.h"
#include "platform/state/providers.h"

#include <QList>
#include <QString>

namespace vormeld {

// How every screen reads invoices; the repository provider lives beside the
// repository (invoiceRepositoryProvider).

// The signed-in user's invoices, newest first, a new snapshot on every change of
// the table (the list page patches itself by its steps); nothing while signed out.
// Kept live after the page is left, as the analytics rows are: a later visit
// shows them at once, and leaving frees nothing; a new user reads anew.
inline const auto invoicesProvider = StreamProvider<RowList>([](Ref &ref) {
    ref.watch(mailUserIdProvider);
    return ref.watch(invoiceRepositoryProvider)->subscribeToInvoices();
});

// One invoice with its "items", fetched anew after it is invalidated (the form
// saves an edit, the status changes, the invoice is sent).
inline const auto invoiceDetailProvider = FutureProvider<Row>::family<QString>(
    [](Ref &ref, const QString &id) { return ref.read(invoiceRepositoryProvider)->fetchInvoice(id); },
    Lifetime::AutoDispose);

} // namespace vormeld
