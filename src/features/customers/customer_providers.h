#pragma once

#include "data/repositories/customer_repository.h"
#include "platform/state/providers.h"

#include <QList>
#include <QString>

namespace vormeld {

// How every screen reads customers. The repository provider itself lives beside
// the repository (customerRepositoryProvider).

// The signed-in user's customers by name, a new snapshot on every change of the
// table (the list page patches itself by its steps). Pickers elsewhere (new
// conversation, invoice, schedule entry) use valueOr({}) so that a list still
// loading, or failed, counts as empty.
inline const auto customersProvider = StreamProvider<RowList>(
    [](Ref &ref) { return ref.watch(customerRepositoryProvider)->subscribeToCustomers(); }, Lifetime::AutoDispose);

// The customer list's search text, exactly as typed; empty again once the list
// page is gone.
inline const auto customerSearchProvider =
    StateProvider<QString>([](Ref &) { return QString(); }, Lifetime::AutoDispose);

// One-shot lookups of the customer page, each fetched anew when a page watches it again.
inline const auto customerDetailProvider = FutureProvider<Row>::family<QString>(
    [](Ref &ref, const QString &id) { return ref.read(customerRepositoryProvider)->fetchCustomer(id); },
    Lifetime::AutoDispose);
inline const auto companyMembersProvider = FutureProvider<QList<Row>>::family<QString>(
    [](Ref &ref, const QString &companyId) { return ref.read(customerRepositoryProvider)->fetchCompanyMembers(companyId); },
    Lifetime::AutoDispose);
// Keyed by the customer's address, the empty text when it has none.
inline const auto customerEmailsProvider = FutureProvider<QList<Row>>::family<QString>(
    [](Ref &ref, const QString &email) { return ref.read(customerRepositoryProvider)->fetchEmailsForCustomer(email); },
    Lifetime::AutoDispose);
// Keyed by the customer's name, the empty text when it has none.
inline const auto customerSocialPostsProvider = FutureProvider<QList<Row>>::family<QString>(
    [](Ref &ref, const QString &name) { return ref.read(customerRepositoryProvider)->fetchSocialPostsForCustomer(name); },
    Lifetime::AutoDispose);
inline const auto customerInvoicesProvider = FutureProvider<QList<Row>>::family<QString>(
    [](Ref &ref, const QString &id) { return ref.read(customerRepositoryProvider)->fetchInvoicesForCustomer(id); },
    Lifetime::AutoDispose);
inline const auto customerAppointmentsProvider = FutureProvider<QList<Row>>::family<QString>(
    [](Ref &ref, const QString &id) { return ref.read(customerRepositoryProvider)->fetchAppointmentsForCustomer(id); },
    Lifetime::AutoDispose);
inline const auto customerConversationsProvider = FutureProvider<QList<Row>>::family<QString>(
    [](Ref &ref, const QString &id) { return ref.read(customerRepositoryProvider)->fetchConversationsForCustomer(id); },
    Lifetime::AutoDispose);

} // namespace vormeld
