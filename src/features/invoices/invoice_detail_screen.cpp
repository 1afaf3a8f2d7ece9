#include "features/invoices/invoice_detail_screen.h"

#include "data/core_providers.h"
#include "features/customers/customer_widgets.h"
#include "features/invoices/invoice_pdf.h"
#include "features/invoices/invoice_providers.h"
#include "features/invoices/invoice_status.h"
#include "features/invoices/pdf_theme_card.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "platform/files/share_service.h"
#include "platform/format/money.h"
#include "platform/format/money_format.h"
#include "platform/format/string_utils.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "services/email/email_service.h"
#include "services/notification/notification_service.h"
#include "services/settings/settings_providers.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/tappable.h"
#include "ui/widgets/vormeld_loader.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace {

const QStringList kStatuses{QStringLiteral("draft"), QStringLiteral("sent"), QStringLiteral("paid"),
                            QStringLiteral("overdue"), QStringLiteral("cancelled")};

QLabel *coloured(QLabel *label, const QColor &colour, const char *name = nullptr)
{
    label->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(colour)));
    label->setWordWrap(true);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

// A rounded card with its title above its rows.
QFrame *card(const QString &title, const char *name, QWidget *context)
{
    const VormeldAdaptive adaptive(context);
    auto *frame = new QFrame;
    frame->setObjectName(QLatin1String(name));
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 14px; }")
                             .arg(QLatin1String(name), style::css(adaptive.cardBg())));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    layout->addWidget(coloured(style::plainLabel(title, 13, QFont::Bold), adaptive.textPrimary(), "cardTitle"));
    return frame;
}

void addDetailRow(QFrame *card, const QString &label, const QString &value, const char *name, QWidget *context)
{
    const VormeldAdaptive adaptive(context);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *caption = coloured(style::plainLabel(label, 12), adaptive.textHint());
    caption->setFixedWidth(90);
    caption->setWordWrap(false);
    row->addWidget(caption, 0, Qt::AlignTop);
    auto *text = coloured(style::plainLabel(value, 13), adaptive.textPrimary(), name);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    static_cast<QVBoxLayout *>(card->layout())->addLayout(row);
}

void addTotalRow(QFrame *card, const QString &label, const QString &value, bool total, const char *name,
                 QWidget *context)
{
    const VormeldAdaptive adaptive(context);
    const int size = total ? 16 : 14;
    const int weight = total ? QFont::Bold : QFont::Normal;
    auto *row = new QHBoxLayout;
    row->addWidget(coloured(style::plainLabel(label, size, weight), adaptive.textPrimary()), 1);
    auto *amount = coloured(style::plainLabel(value, size, weight), adaptive.textPrimary(), name);
    amount->setWordWrap(false);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(amount);
    static_cast<QVBoxLayout *>(card->layout())->addLayout(row);
}

QWidget *divider(QWidget *context)
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(style::css(style::withAlpha(VormeldAdaptive(context).textHint(), 0.4))));
    return line;
}

// The status banner: the status in its colour over "Tap to change status".
// A frame rather than a button, so that the application's button style leaves
// its two lines alone; a click, Return or Space runs `onTap`.
class StatusBanner final : public QFrame
{
public:
    StatusBanner(const QString &status, std::function<void()> onTap)
    {
        const QColor colour = invoiceStatusColor(status);
        setObjectName(QStringLiteral("statusBanner"));
        makeTappable(this, std::move(onTap), TapKeys::EnterAndSpace);
        setStyleSheet(QStringLiteral("QFrame#statusBanner { background: %1; border: 1px solid %2; border-radius: 14px; }")
                          .arg(style::css(style::withAlpha(colour, 0.12)), style::css(style::withAlpha(colour, 0.4))));
        auto *icon = new QLabel;
        icons::setLabelIcon(icon, invoiceStatusIcon(status), colour, 22);
        auto *name =
            coloured(style::plainLabel(StringUtils::capitalized(status), 15, QFont::Bold), colour, "statusText");
        auto *hint =
            coloured(style::plainLabel(QStringLiteral("Tap to change status"), 11), style::withAlpha(colour, 0.7));
        auto *chevron = new QLabel;
        icons::setLabelIcon(chevron, AppIcon::ChevronDown, colour, 22);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(name);
        texts->addWidget(hint);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 12, 14, 12);
        layout->setSpacing(12);
        layout->addWidget(icon);
        layout->addLayout(texts, 1);
        layout->addWidget(chevron);
    }

protected:
};

// The sheet's content: the title and one row per status; a row closes the
// sheet with its index + 1.
QWidget *statusChoices(BottomSheet *sheet, const QString &current)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("statusSheet"));
    const VormeldAdaptive adaptive(sheet);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 4, 16, 20);
    layout->setSpacing(2);
    auto *title = coloured(style::plainLabel(QStringLiteral("Change Status"), 16, QFont::Bold), adaptive.textPrimary());
    layout->addWidget(title);
    layout->addSpacing(8);
    for (int i = 0; i < kStatuses.size(); ++i) {
        const QString &status = kStatuses[i];
        const QColor colour = invoiceStatusColor(status);
        auto *row = new QPushButton;
        row->setObjectName(QStringLiteral("statusOption_") + status);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 10px; }"
                                          "QPushButton:hover, QPushButton:focus { background: %1; }")
                               .arg(style::css(style::withAlpha(colour, 0.1))));
        auto *icon = new QLabel;
        icons::setLabelIcon(icon, invoiceStatusIcon(status), colour, 22);
        auto *name = coloured(style::plainLabel(StringUtils::capitalized(status), 14), adaptive.textPrimary());
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 10, 12, 10);
        rowLayout->setSpacing(14);
        rowLayout->addWidget(icon);
        rowLayout->addWidget(name, 1);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        name->setWordWrap(false);
        if (status == current) {
            auto *check = new QLabel;
            check->setObjectName(QStringLiteral("currentMark"));
            icons::setLabelIcon(check, AppIcon::Check, QColor(0x4CAF50), 20);
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            rowLayout->addWidget(check);
        }
        row->setMinimumHeight(rowLayout->sizeHint().height());
        QObject::connect(row, &QPushButton::clicked, sheet, [sheet, i] { sheet->done(i + 1); });
        layout->addWidget(row);
    }
    return content;
}

void showMessage(QWidget *anchor, const QString &text, MessageKind kind = MessageKind::Info)
{
    MessageBarOptions options;
    options.kind = kind;
    MessageBar::show(anchor, text, options);
}

} // namespace

InvoiceDetailScreen::InvoiceDetailScreen(ProviderContainer &container, QString id, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_id(std::move(id)),
      m_repository(container.read(invoiceRepositoryProvider)),
      m_bar(new CustomerAppBar(QStringLiteral("Invoice"))),
      m_busy(new VormeldLoader(20)),
      m_export(appBarButton(AppIcon::Download, QStringLiteral("Export PDF"), "exportButton")),
      m_send(appBarButton(AppIcon::Send, QStringLiteral("Send Invoice"), "sendButton")),
      m_edit(appBarButton(AppIcon::Edit, QStringLiteral("Edit"), "editButton")),
      m_delete(appBarButton(AppIcon::Delete, QStringLiteral("Delete"), "deleteButton")),
      m_stack(new QStackedWidget),
      m_loader(new CenteredLoader),
      m_scroll(new QScrollArea),
      m_themeCard(new PdfThemeCard(container))
{
    setObjectName(QStringLiteral("InvoiceDetailScreen"));

    const std::shared_ptr<Router> router = container.read(routerProvider);
    QToolButton *back = appBarButton(AppIcon::ArrowBack, QStringLiteral("Back"), "backButton");
    connect(back, &QToolButton::clicked, this, [router] {
        if (router->canPop())
            router->pop();
        else
            router->go(QStringLiteral("/invoices"));
    });
    m_bar->setLeading(back);
    m_busy->setObjectName(QStringLiteral("busyLoader"));
    m_busy->hide();
    m_bar->layout()->addWidget(m_busy);
    for (QToolButton *button : {m_export, m_send, m_edit, m_delete})
        m_bar->addAction(button);
    m_delete->setIcon(icons::appIcon(AppIcon::Delete, QColor(0xEF5350)));

    connect(m_export, &QToolButton::clicked, this, [this] {
        if (m_invoice)
            fireAndForget(exportPdf(*m_invoice), QStringLiteral("InvoiceDetailScreen._exportPdf"));
    });
    connect(m_send, &QToolButton::clicked, this, [this] {
        if (m_invoice)
            fireAndForget(sendInvoice(rowText(*m_invoice, "customer_email")),
                          QStringLiteral("InvoiceDetailScreen._sendInvoice"));
    });
    connect(m_edit, &QToolButton::clicked, this, [this, router] {
        router->push(QStringLiteral("/invoices/") + m_id + QStringLiteral("/edit"));
    });
    connect(m_delete, &QToolButton::clicked, this,
            [this] { fireAndForget(deleteInvoice(), QStringLiteral("InvoiceDetailScreen._deleteInvoice")); });

    m_loader->setObjectName(QStringLiteral("loader"));
    m_stack->addWidget(m_loader);

    m_scroll->setObjectName(QStringLiteral("invoiceBody"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("invoiceBodyContent"));
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(16, 12, 16, 100);
    m_content->setSpacing(12);
    m_content->addWidget(m_themeCard);
    m_content->addStretch(1);
    m_scroll->setWidget(content);
    m_stack->addWidget(m_scroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_stack, 1);

    showInvoice(container.watch(invoiceDetailProvider(m_id), this,
                                [this](const AsyncValue<Row> &invoice) { showInvoice(invoice); }));
}

InvoiceDetailScreen::~InvoiceDetailScreen() = default;

QString InvoiceDetailScreen::title() const
{
    return m_bar->findChild<QLabel *>(QStringLiteral("title"))->text();
}

void InvoiceDetailScreen::showInvoice(const AsyncValue<Row> &invoice)
{
    if (invoice.hasError()) {
        m_invoice.reset();
        if (m_error) {
            m_stack->removeWidget(m_error);
            m_error->deleteLater();
        }
        m_error = new ErrorText(invoice.errorText());
        m_error->setObjectName(QStringLiteral("error"));
        m_stack->addWidget(m_error);
        m_stack->setCurrentWidget(m_error);
    } else if (!invoice.hasValue()) {
        m_invoice.reset();
        m_stack->setCurrentWidget(m_loader);
    } else {
        m_invoice = invoice.value();
        QWidget *details = buildBody(*m_invoice);
        if (m_details)
            m_details->deleteLater();
        m_details = details;
        m_content->insertWidget(0, m_details);
        m_stack->setCurrentWidget(m_scroll);
    }
    const QString number = m_invoice ? rowText(*m_invoice, "invoice_number") : QString();
    m_bar->setTitle(number.isEmpty() ? QStringLiteral("Invoice") : number);
    updateActions();
}

QWidget *InvoiceDetailScreen::buildBody(const Row &invoice)
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("invoiceDetails"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const VormeldAdaptive adaptive(this);

    const QString status = invoiceStatus(invoice);
    auto *banner = new StatusBanner(
        status,
        [this, status] { fireAndForget(changeStatus(status), QStringLiteral("InvoiceDetailScreen._changeStatus")); });
    banner->setEnabled(!m_updatingStatus); // one status change at a time
    layout->addWidget(banner);

    QFrame *details = card(QStringLiteral("Invoice Details"), "detailsCard", this);
    addDetailRow(details, QStringLiteral("Number"), rowText(invoice, "invoice_number"), "number", this);
    addDetailRow(details, QStringLiteral("Issue Date"), rowText(invoice, "issue_date"), "issueDate", this);
    if (!invoice.value(QStringLiteral("due_date")).isNull())
        addDetailRow(details, QStringLiteral("Due Date"), rowText(invoice, "due_date"), "dueDate", this);
    layout->addWidget(details);

    const QString customer = rowText(invoice, "customer_name");
    if (!customer.isEmpty()) {
        QFrame *customerCard = card(QStringLiteral("Customer"), "customerCard", this);
        addDetailRow(customerCard, QStringLiteral("Name"), customer, "customerName", this);
        const QString email = rowText(invoice, "customer_email");
        if (!email.isEmpty())
            addDetailRow(customerCard, QStringLiteral("Email"), email, "customerEmail", this);
        layout->addWidget(customerCard);
    }

    QFrame *items = card(QStringLiteral("Line Items"), "itemsCard", this);
    auto *itemsLayout = static_cast<QVBoxLayout *>(items->layout());
    const QVariantList rows = invoice.value(QStringLiteral("items")).toList();
    if (rows.isEmpty())
        itemsLayout->addWidget(coloured(style::plainLabel(QStringLiteral("No items added."), 13), QColor(0x9E9E9E),
                                        "noItems"));
    const QList<InvoiceLine> lines = storedInvoiceLines(rows);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row item = rows.at(i).toMap();
        const InvoiceLine &line = lines.at(i);
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("itemRow"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(
            coloured(style::plainLabel(rowText(item, "description"), 13), adaptive.textPrimary(), "description"));
        texts->addWidget(coloured(style::plainLabel(quantityText(line.quantity) + QStringLiteral(" × ") + formatUnitPrice(line.unitPrice), 11),
                                  adaptive.textSecondary(), "quantityLine"));
        rowLayout->addLayout(texts, 1);
        auto *amount = coloured(style::plainLabel(formatMoney(line.amount()), 13, QFont::DemiBold),
                                adaptive.textPrimary(), "lineAmount");
        amount->setWordWrap(false);
        rowLayout->addWidget(amount, 0, Qt::AlignVCenter);
        itemsLayout->addWidget(row);
    }
    layout->addWidget(items);

    const InvoiceTotals totals = storedInvoiceTotals(invoice);
    QFrame *totalsCard = card(QStringLiteral("Totals"), "totalsCard", this);
    for (const InvoiceTotalRow &row : invoiceTotalRows(totals, u"\u2212 "))
        addTotalRow(totalsCard, row.label, row.amount, false, row.name, this);
    totalsCard->layout()->addWidget(divider(this));
    addTotalRow(totalsCard, QStringLiteral("Total"), formatMoney(totals.total), true, "total", this);
    layout->addWidget(totalsCard);

    const QString notes = rowText(invoice, "notes");
    if (!notes.isEmpty()) {
        QFrame *notesCard = card(QStringLiteral("Notes"), "notesCard", this);
        auto *text = coloured(style::plainLabel(notes, 13), adaptive.textPrimary(), "notes");
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        notesCard->layout()->addWidget(text);
        layout->addWidget(notesCard);
    }
    return body;
}

void InvoiceDetailScreen::updateActions()
{
    m_busy->setVisible(isBusy());
    for (QToolButton *button : {m_export, m_send, m_edit})
        button->setVisible(m_invoice.has_value());
    m_send->setEnabled(!m_sending);
    for (QWidget *banner : findChildren<QWidget *>(QStringLiteral("statusBanner")))
        banner->setEnabled(!m_updatingStatus);
}

QCoro::Task<> InvoiceDetailScreen::changeStatus(QString current)
{
    if (m_updatingStatus)
        co_return; // one change at a time: two could land in either order
    QPointer self = this;
    QPointer<BottomSheet> sheet = new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("statusSheet"));
    sheet->setContent(statusChoices(sheet, current));
    sheet->open();
    const int chosen = co_await sheet->closed();
    if (!self || chosen <= 0 || chosen > kStatuses.size())
        co_return;
    const QString status = kStatuses[chosen - 1];
    if (status == current)
        co_return;

    ProviderContainer &container = m_container;
    const std::shared_ptr<InvoiceRepository> repository = m_repository;
    const std::shared_ptr<NotificationService> notifications = container.read(notificationServiceProvider);
    const QString id = m_id;
    m_updatingStatus = true;
    updateActions();
    QString failure;
    try {
        co_await repository->updateStatus(id, status);
        // Also when the page has gone meanwhile: the status is stored, and the
        // reminder follows it. A paid or cancelled invoice is due no more; no
        // other status touches the reminder. The container is the
        // application's root and outlives every page.
        if (status == QLatin1String("paid") || status == QLatin1String("cancelled"))
            fireAndForget(notifications->cancelInvoiceReminder(id),
                          QStringLiteral("InvoiceDetailScreen._changeStatus"));
        container.invalidate(invoiceDetailProvider(id));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        showMessage(this, QStringLiteral("Failed to update status: ") + failure, MessageKind::Error);
    m_updatingStatus = false;
    updateActions();
}

QCoro::Task<> InvoiceDetailScreen::sendInvoice(QString email)
{
    QPointer self = this;
    if (email.isEmpty()) {
        showMessage(this, QStringLiteral("No customer email on this invoice. Add one before sending."));
        co_return;
    }
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(
        QStringLiteral("Send Invoice"),
        QStringLiteral("This will email the invoice to ") + email
            + QStringLiteral(".\n\nIf the invoice is a draft it will be marked as Sent."),
        QStringLiteral("Send"), this);
    dialog->setObjectName(QStringLiteral("sendDialog"));
    const QColor primary = style::brandPrimary();
    const QColor onPrimary = style::currentScheme().onPrimary;
    dialog->confirmButton()->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px; padding: 8px 20px; }"
                       "QPushButton:hover { background: %3; }")
            .arg(style::css(primary), style::css(onPrimary), style::css(primary.darker(110))));
    dialog->open();
    const int answer = co_await awaitResult(dialog.data(), &QDialog::finished, QDialog::Rejected);
    if (dialog)
        dialog->deleteLater();
    if (!self || answer != QDialog::Accepted)
        co_return;

    ProviderContainer &container = m_container;
    const std::shared_ptr<EmailService> mail = container.read(emailServiceProvider);
    const QString id = m_id;
    m_sending = true;
    updateActions();
    QString failure;
    try {
        co_await mail->sendInvoice(id);
        if (!self)
            co_return;
        // The server may have marked a draft as sent.
        container.invalidate(invoiceDetailProvider(id));
        showMessage(this, QStringLiteral("Invoice sent successfully!"), MessageKind::Success);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        showMessage(this, QStringLiteral("Failed to send: ") + failure, MessageKind::Error);
    m_sending = false;
    updateActions();
}

QCoro::Task<> InvoiceDetailScreen::deleteInvoice()
{
    QPointer self = this;
    QCoro::Task<bool> asking = confirm(
        this, QStringLiteral("Delete Invoice"),
        QStringLiteral("This will permanently delete the invoice and all its items. This cannot be undone."),
        QStringLiteral("Delete"));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;

    ProviderContainer &container = m_container;
    const std::shared_ptr<InvoiceRepository> repository = m_repository;
    const std::shared_ptr<NotificationService> notifications = container.read(notificationServiceProvider);
    const std::shared_ptr<Router> router = container.read(routerProvider);
    const QString id = m_id;
    QString failure;
    try {
        co_await repository->deleteInvoice(id);
        // A deleted invoice is due no more: its reminder goes with it.
        fireAndForget(notifications->cancelInvoiceReminder(id), QStringLiteral("InvoiceDetailScreen._deleteInvoice"));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showMessage(this, QStringLiteral("Failed to delete: ") + failure, MessageKind::Error);
        co_return;
    }
    router->go(QStringLiteral("/invoices"));
}

QCoro::Task<> InvoiceDetailScreen::exportPdf(Row invoice)
{
    QPointer self = this;
    ShareService *share = m_container.read(shareServiceProvider);
    const QString fileName = invoicePdfFileName(invoice);
    QString failure;
    std::optional<QString> path;
    try {
        const QByteArray bytes = invoicePdf(invoice, m_container.read(settingsProvider));
        QCoro::Task<std::optional<QString>> sharing = share->shareFile(this, bytes, fileName);
        path = co_await std::move(sharing);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        showMessage(this, QStringLiteral("Failed to export PDF: ") + failure, MessageKind::Error);
    else if (path)
        showMessage(this, QStringLiteral("PDF saved to ") + *path, MessageKind::Success);
}

void registerInvoiceDetailScreen(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("InvoiceDetailScreen"), [](const RouteMatch &match, ProviderContainer &c) {
        return new InvoiceDetailScreen(c, screenArguments(match).id.value_or(QString()));
    });
}

} // namespace vormeld
