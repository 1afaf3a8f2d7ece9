#pragma once

#include "platform/backend/json.h"
#include "platform/state/async_value.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vormeld {

class CenteredLoader;
class CustomerAppBar;
class InvoiceRepository;
class PdfThemeCard;
class ProviderContainer;
class ScreenRegistry;
class VormeldLoader;

// The page of one invoice ("/invoices/:id"): its status, details, customer,
// items, totals and notes, and the PDF design card. The status banner opens the
// status sheet; the app bar exports the PDF ("exportButton"), e-mails the
// invoice ("sendButton"), opens the form ("editButton") and deletes it
// ("deleteButton", the only action when the invoice cannot be loaded).
class InvoiceDetailScreen : public QWidget
{
    Q_OBJECT
public:
    InvoiceDetailScreen(ProviderContainer &container, QString id, QWidget *parent = nullptr);
    ~InvoiceDetailScreen() override;

    QString title() const;
    // A status update or a sending runs (the app bar shows its loader).
    bool isBusy() const { return m_updatingStatus || m_sending; }

private:
    void showInvoice(const AsyncValue<Row> &invoice);
    QWidget *buildBody(const Row &invoice);
    void updateActions();

    QCoro::Task<> changeStatus(QString current);
    QCoro::Task<> sendInvoice(QString email);
    QCoro::Task<> deleteInvoice();
    QCoro::Task<> exportPdf(Row invoice);

    ProviderContainer &m_container;
    QString m_id;
    std::shared_ptr<InvoiceRepository> m_repository;
    std::optional<Row> m_invoice;
    bool m_updatingStatus = false;
    bool m_sending = false;

    CustomerAppBar *m_bar;
    VormeldLoader *m_busy;
    QToolButton *m_export;
    QToolButton *m_send;
    QToolButton *m_edit;
    QToolButton *m_delete;
    QStackedWidget *m_stack;
    CenteredLoader *m_loader;
    QWidget *m_error = nullptr;
    QScrollArea *m_scroll;
    QVBoxLayout *m_content;
    QWidget *m_details = nullptr;
    PdfThemeCard *m_themeCard;
};

void registerInvoiceDetailScreen(ScreenRegistry &registry);

} // namespace vormeld
