#pragma once

#include "data/core_providers.h"
#include "platform/async/stream.h"
#include "platform/backend/json.h"
#include "platform/backend/row_list.h"

#include <QCoroTask>
#include <QDate>

#include <memory>
#include <optional>

namespace vormeld {

class BackendClient;
class Clock;

// What a customer form writes. `name`, `email`, `phone` and `notes` are always
// passed by the callers (the last three may be absent); the rest are optional.
//   repository.createCustomer({.name = "Ann", .email = "ann@example.com", .isCompany = false});
struct CustomerFields
{
    QString name;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> notes;
    bool isCompany = false;
    std::optional<QString> companyId; // written by createCustomer only
    std::optional<QString> addressLine1;
    std::optional<QString> addressLine2;
    std::optional<QString> city;
    std::optional<QString> stateProvince;
    std::optional<QString> postalCode;
    std::optional<QString> country;
    std::optional<QString> website;
    std::optional<QString> secondaryEmail;
    std::optional<QString> secondaryPhone;
    std::optional<QDate> birthday;
    std::optional<QString> tags;
    std::optional<QString> source;
};

// The `customers` table and what belongs to one customer. Holds only the shared
// client and clock, so any number may exist. Every operation reads the session
// and builds its requests before its first wait, so the repository may go away
// while a call is under way. Failures reach the caller unchanged, except where a
// method says otherwise; the ones marked "signed in" fail with "Exception: Not
// signed in" without a session.
class CustomerRepository
{
public:
    CustomerRepository(BackendClient &client, Clock &clock) : m_client(client), m_clock(clock) {}

    // Signed in. The user's customers by name, the whole list after every change.
    Stream<RowList> subscribeToCustomers() const;
    // The row; fails when no row has that id.
    QCoro::Task<Row> fetchCustomer(QString customerId) const;
    // The customers whose company_id is the company, by name.
    QCoro::Task<QList<Row>> fetchCompanyMembers(QString companyId) const;
    // Newest created_at first.
    QCoro::Task<QList<Row>> fetchConversationsForCustomer(QString customerId) const;
    // Latest start_time first.
    QCoro::Task<QList<Row>> fetchAppointmentsForCustomer(QString customerId) const;
    // id, invoice_number, status, issue_date, due_date, customer_name; newest issue_date first.
    QCoro::Task<QList<Row>> fetchInvoicesForCustomer(QString customerId) const;
    // Signed in. The user's posts whose topic contains the name (any case), newest
    // first; a blank name gives an empty list without a request.
    QCoro::Task<QList<Row>> fetchSocialPostsForCustomer(QString name) const;
    // The user's 30 newest mail threads from or to an address containing this one
    // (any case). A blank address gives an empty list without a request; every
    // failure (signed out included) gives an empty list too.
    QCoro::Task<QList<Row>> fetchEmailsForCustomer(QString email) const;

    // Signed in. Inserts the row and returns it with all its columns: user_id, name,
    // email, phone, notes, is_company and company_id always (absent as null), every
    // other column only when its value is given.
    QCoro::Task<Row> createCustomer(CustomerFields fields) const;
    // Writes updated_at (now, UTC), name, is_company, the address, contact and
    // other text columns (absent or empty as null) and birthday (null when absent
    // or with clearBirthday). email, phone and notes are written only when given,
    // an empty text as null. company_id is left as it is.
    QCoro::Task<> updateCustomer(QString customerId, CustomerFields fields, bool clearBirthday = false) const;
    // Links a conversation to the customer.
    QCoro::Task<> linkConversation(QString conversationId, QString customerId) const;
    // Unlinks the customer's members, deletes its conversations with their drafts
    // and messages and its appointments, unlinks its invoices and deletes the row:
    // one step after the other, stopping at the first failure (steps done stay
    // done, and running it again finishes the rest).
    QCoro::Task<> deleteCustomerAndRelatedData(QString customerId) const;

private:
    BackendClient &m_client;
    Clock &m_clock;
};

inline const auto customerRepositoryProvider = Provider<std::shared_ptr<CustomerRepository>>([](Ref &ref) {
    return std::make_shared<CustomerRepository>(*ref.watch(backendClientProvider), *ref.watch(clockProvider));
});

} // namespace vormeld
