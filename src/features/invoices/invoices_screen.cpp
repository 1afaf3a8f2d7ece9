/*
 * Builds the invoices page: an app bar above a stack that shows a loader, an error, an empty card
 * or the list, with a floating button over it. Each state of the invoice stream goes to
 * showInvoices, which handles errors and waiting itself and hands rows to the model. The model
 * answers with rowsChanged, and only then does showRows choose between the empty card and the
 * list. Both steps share m_failed, so a late answer from the model cannot hide an error that came
 * after its rows.
 */
#include "features/invoices/invoices_screen.h"

#include "features/customers/customer_widgets.h"
#include "features/invoices/invoice_list_view.h"
#include "features/invoices/invoice_providers.h"
#include "features/search/global_search.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/floating_button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painted_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>


namespace vormeld {

using icons::AppIcon;

namespace {

constexpr int kFabMargin = 16;
// Empty room at the list's end, so that the floating button hides no card.
constexpr int kListEndRoom = 100;

// Hands the label back so that naming can wrap its creation in one expression.
QLabel *named(QLabel *label, const char *name)
{
    label->setObjectName(QLatin1String(name));
    return label;
}

// One of the summary bar's three counts: the count above its label.
QWidget *summaryChip(const QString &label, QLabel *count, const QColor &color, const VormeldAdaptive &adaptive)
{
    // The chip starts without a parent and gets one when the summary layout takes it in; the count
    // label is the screen's own member, kept so that showCounts can change its text later.
    auto *chip = new QWidget;
    count->setFont(style::unitFont(20, QFont::Bold));
    style::setTextColour(count, color);
    count->setAlignment(Qt::AlignCenter);
    auto *text = style::plainLabel(label, 11);
    style::setTextColour(text, adaptive.textSecondary());
    text->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(chip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(count);
    layout->addWidget(text);
    return chip;
}

} // namespace

// Most widgets start without a parent and get one from the layout or stack they are added to. The
// floating button is in no layout, so it is given the screen as its parent here and is placed by
// resizeEvent.
InvoicesScreen::InvoicesScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_body(new QStackedWidget),
      m_loader(new CenteredLoader),
      m_empty(new QWidget),
      m_emptyCard(new RoundedPanel(QColor(), 20)),
      m_emptyIcon(new QLabel),
      m_model(new InvoiceListModel(this)),
      m_list(new InvoiceListView),
      m_summary(new RoundedPanel(QColor(), 14)),
      m_total(new QLabel),
      m_outstanding(new QLabel),
      m_paid(new QLabel),
      m_emptyNew(new QPushButton(QStringLiteral("New Invoice"))),
      m_new(new QPushButton(QStringLiteral("New Invoice"), this))
{
    setObjectName(QStringLiteral("InvoicesScreen"));
    const VormeldAdaptive adaptive(this);

    auto *bar = new CustomerAppBar(QStringLiteral("Invoices"));
    QToolButton *search = appBarButton(AppIcon::Search, QStringLiteral("Search"), "searchButton");
    bar->addAction(search);
    connect(search, &QToolButton::clicked, this, [this] { showGlobalSearch(this, m_container); });

    m_loader->setObjectName(QStringLiteral("loader"));
    m_body->addWidget(m_loader);

    // The empty list: a card with the inline "New Invoice"; the floating one stays too.
    m_empty->setObjectName(QStringLiteral("empty"));
    m_emptyCard->setObjectName(QStringLiteral("emptyCard"));
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    auto *emptyTitle = named(style::plainLabel(QStringLiteral("No invoices yet"), 18, QFont::DemiBold), "emptyTitle");
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto *emptyHint =
        named(style::plainLabel(QStringLiteral("Create your first invoice to get started"), 14), "emptyHint");
    emptyHint->setAlignment(Qt::AlignCenter);
    style::setTextColour(emptyHint, adaptive.textSecondary());
    m_emptyNew->setObjectName(QStringLiteral("emptyNewInvoiceButton"));
    m_emptyNew->setFont(style::unitFont(14, QFont::DemiBold));
    m_emptyNew->setCursor(Qt::PointingHandCursor);
    auto *cardLayout = new QVBoxLayout(m_emptyCard);
    cardLayout->setContentsMargins(40, 32, 40, 32);
    cardLayout->setSpacing(8);
    cardLayout->addWidget(m_emptyIcon);
    cardLayout->addSpacing(8);
    cardLayout->addWidget(emptyTitle);
    cardLayout->addWidget(emptyHint);
    cardLayout->addSpacing(12);
    cardLayout->addWidget(m_emptyNew, 0, Qt::AlignCenter);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(24, 24, 24, 24);
    emptyLayout->addWidget(m_emptyCard, 0, Qt::AlignCenter);
    m_body->addWidget(m_empty);

    m_summary->setObjectName(QStringLiteral("summaryBar"));
    m_total->setObjectName(QStringLiteral("totalCount"));
    m_outstanding->setObjectName(QStringLiteral("outstandingCount"));
    m_paid->setObjectName(QStringLiteral("paidCount"));
    auto *summaryLayout = new QHBoxLayout(m_summary);
    summaryLayout->setContentsMargins(16, 12, 16, 12);
    // All three chips have the same stretch, so they share the bar's width equally.
    summaryLayout->addWidget(summaryChip(QStringLiteral("Total"), m_total, QColor(0x607D8B), adaptive), 1);
    summaryLayout->addWidget(summaryChip(QStringLiteral("Outstanding"), m_outstanding, QColor(0xFF9800), adaptive), 1);
    summaryLayout->addWidget(summaryChip(QStringLiteral("Paid"), m_paid, QColor(0x4CAF50), adaptive), 1);

    m_list->setObjectName(QStringLiteral("invoiceList"));
    m_list->viewport()->setObjectName(QStringLiteral("invoiceListContent"));
    m_list->setModel(m_model);
    // The large bottom margin lets the last card scroll clear of the floating button.
    m_list->setContentMargins(QMargins(16, 12, 16, kListEndRoom), 24);
    m_list->setHeader(m_summary);
    // The id becomes the last part of the route: a card with id "42" opens "/invoices/42".
    connect(m_list, &InvoiceListView::openRequested, this,
            [this](const QString &id) { m_container.read(routerProvider)->push(QStringLiteral("/invoices/") + id); });
    m_body->addWidget(m_list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    // The stretch gives the stack all the height that the app bar leaves.
    layout->addWidget(m_body, 1);

    m_new->setObjectName(QStringLiteral("newInvoiceButton"));
    m_new->setFont(style::unitFont(15, QFont::Bold));
    m_new->setCursor(Qt::PointingHandCursor);
    icons::setIconSize(m_new, QSize(20, 20));
    // The button became a child before the bar and the stack did, and later siblings lie on top,
    // so without this it would be covered.
    m_new->raise();

    connect(m_new, &QPushButton::clicked, this, &InvoicesScreen::openNewInvoice);
    connect(m_emptyNew, &QPushButton::clicked, this, &InvoicesScreen::openNewInvoice);
    updateStyle();

    // Connected before the first showInvoices, so that a rowsChanged raised while that call sets
    // the rows still reaches showRows.
    connect(m_model, &InvoiceListModel::rowsChanged, this, &InvoicesScreen::showRows);
    // The value that watch returns is shown straight away; the callback brings the later states.
    showInvoices(container.watch(invoicesProvider, this,
                                 [this](const AsyncValue<RowList> &invoices) { showInvoices(invoices); }));
}

// Takes the colours from the theme as it stands at the call and rebuilds the tinted icons with
// them, since an icon drawn in one colour does not follow a later change.
void InvoicesScreen::updateStyle()
{
    const VormeldAdaptive adaptive(this);
    const QColor onPrimary = style::currentScheme().onPrimary;
    m_emptyCard->setFill(adaptive.cardBgSubtle());
    icons::setLabelIcon(m_emptyIcon, AppIcon::Receipt, adaptive.textCaption(), 56);
    m_summary->setFill(adaptive.cardBg());
    m_emptyNew->setIcon(icons::appIcon(AppIcon::Add, onPrimary));
    styleFilledButton(m_emptyNew, 14, QStringLiteral("10px 20px"));
    m_new->setIcon(icons::appIcon(AppIcon::Add, onPrimary));
    styleFloatingButton(m_new, 20, QStringLiteral("14px 22px"));
    // Icon and padding change the button's preferred size, and no layout applies that size for it.
    m_new->adjustSize();
}

void InvoicesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_new->adjustSize();
    // Keeps the button in the bottom right corner: on a page of 800 by 600 a button of 150 by 48
    // goes to x = 800 - 150 - 16 = 634 and y = 600 - 48 - 16 = 536.
    m_new->move(width() - m_new->width() - kFabMargin, height() - m_new->height() - kFabMargin);
    m_new->raise();
}

void InvoicesScreen::showInvoices(const AsyncValue<RowList> &invoices)
{
    // Set before anything else, because showRows reads it and may run as soon as the model gets
    // its rows. A later state without an error clears it again.
    m_failed = invoices.hasError();
    if (m_failed) {
        QWidget *error = new ErrorText(invoices.errorText());
        error->setObjectName(QStringLiteral("errorText"));
        showInPlace(m_body, m_error, error);
        // Leaves before setRows, so the model keeps the rows it had before the error.
        return;
    }
    // Neither an error nor a value means that the stream has not delivered yet.
    if (!invoices.hasValue()) {
        m_body->setCurrentWidget(m_loader);
        return;
    }
    m_model->setRows(invoices.value()); // shown at its rowsChanged
    // While the model is still summing, the loader takes the place of an error or the empty card.
    // A list already in view stays, so an update does not make it flicker; rowsChanged brings the
    // new state.
    if (m_model->isSumming() && m_body->currentWidget() != m_list)
        m_body->setCurrentWidget(m_loader);
}

void InvoicesScreen::showRows()
{
    // A long list summed before the stream failed does not cover its error.
    if (m_failed)
        return;
    if (m_model->rowCount() == 0) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    // The counts are refreshed first, so the list never comes into view with the header of an
    // earlier state.
    showCounts();
    m_body->setCurrentWidget(m_list);
}

void InvoicesScreen::showCounts()
{
    m_total->setText(QString::number(m_model->rowCount()));
    m_outstanding->setText(QString::number(m_model->outstandingCount()));
    m_paid->setText(QString::number(m_model->paidCount()));
}

void InvoicesScreen::openNewInvoice()
{
    m_container.read(routerProvider)->push(QStringLiteral("/invoices/new"));
}

void registerInvoicesScreen(ScreenRegistry &registry)
{
    // The route's match is not used, as this page takes no parameter. The screen is created
    // without a parent.
    registry.registerScreen(QStringLiteral("InvoicesScreen"),
                            [](const RouteMatch &, ProviderContainer &c) { return new InvoicesScreen(c); });
}

} // namespace vormeld
