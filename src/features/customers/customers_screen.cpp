/*
 * Shows the customer list page: a search field, a body that is loader, error, empty state or list,
 * and a floating button for a new customer. Typing only writes customerSearchProvider; the watch
 * on it calls showSearch(), which filters the model, while customersProvider's snapshots reach the
 * same model through showCustomers(). Both paths end in showBody(), which picks the page from the
 * stored snapshot and the model's row count, so the model has to be brought up to date before it
 * runs. The info sheet and the form run as coroutines, and what they change comes back through the
 * stream.
 */
#include "features/customers/customers_screen.h"

#include "data/core_providers.h"
#include "features/customers/customer_form_dialog.h"
#include "features/customers/customer_info_sheet.h"
#include "features/customers/customer_list_view.h"
#include "features/customers/customer_providers.h"
#include "features/customers/customer_widgets.h"
#include "features/search/global_search.h"
#include "platform/async/fire_and_forget.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/icons.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

// The new-customer button is made a child of the screen and put in no layout, so it floats over
// the body and resizeEvent() has to place it. The other widgets get their parent from the layouts
// they are added to.
CustomersScreen::CustomersScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_clock(*container.read(clockProvider)),
      m_model(new CustomerListModel(this)),
      m_searchField(new QLineEdit),
      m_searchButton(appBarButton(AppIcon::SearchBold, QStringLiteral("Search"), "searchButton")),
      m_body(new QStackedWidget),
      m_loading(new CenteredLoader),
      m_empty(new QWidget),
      m_emptyIcon(new QLabel),
      m_emptyTitle(new QLabel),
      m_emptyHint(new QLabel(QStringLiteral("Tap + to add your first customer"))),
      m_list(new CustomerListView),
      m_newCustomer(new QToolButton(this))
{
    setObjectName(QStringLiteral("CustomersScreen"));

    auto *bar = new CustomerAppBar(QStringLiteral("Customers"));
    bar->addAction(m_searchButton);
    connect(m_searchButton, &QToolButton::clicked, this, [this] { showGlobalSearch(this, m_container); });

    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search customers…"));
    // Both actions start without an icon; applyTheme() draws them in the theme's colours.
    m_searchIcon = m_searchField->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_clear = m_searchField->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->setToolTip(QStringLiteral("Clear"));
    connect(m_clear, &QAction::triggered, this, [this] {
        // clear() reaches the provider through textChanged only if there was text to remove; the
        // call after it empties the search in either case.
        m_searchField->clear();
        m_container.setState(customerSearchProvider, QString());
    });
    // textChanged also fires when showSearch() sets the text. That does not go round in circles,
    // because showSearch() leaves a field alone that already holds the search.
    connect(m_searchField, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_container.setState(customerSearchProvider, text); });
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(12, 12, 12, 4);
    searchRow->addWidget(m_searchField);

    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    // The title can quote the search text, which must appear as typed and not be read as markup.
    m_emptyTitle->setTextFormat(Qt::PlainText);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setWordWrap(true);
    setTextStyle(m_emptyTitle, TextStyle::TitleMedium);
    setTextColor(m_emptyTitle, TextColor::Secondary);
    m_emptyHint->setObjectName(QStringLiteral("emptyHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    setTextStyle(m_emptyHint, TextStyle::BodyMedium);
    setTextColor(m_emptyHint, TextColor::Caption);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    emptyLayout->addWidget(m_emptyIcon);
    emptyLayout->addSpacing(12);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addSpacing(4);
    emptyLayout->addWidget(m_emptyHint);
    emptyLayout->addStretch();
    m_empty->setObjectName(QStringLiteral("emptyState"));

    m_list->setObjectName(QStringLiteral("customerList"));
    // The view does not take the model over; the model belongs to the screen, its parent.
    m_list->setModel(m_model);
    auto *listPage = new QWidget;
    auto *listLayout = new QVBoxLayout(listPage);
    // No margin at the bottom, so the tiles scroll right down to the edge of the page.
    listLayout->setContentsMargins(12, 12, 12, 0);
    listLayout->addWidget(m_list);
    connect(m_list, &CustomerListView::openRequested, this, [this](const Row &row) {
        fireAndForget(showCustomerInfoSheet(row), QStringLiteral("CustomersScreen._showCustomerInfoSheet"));
    });
    connect(m_list, &CustomerListView::editRequested, this, [this](const Row &row) {
        fireAndForget(showCustomerForm(row), QStringLiteral("CustomersScreen._showCustomerForm"));
    });

    m_loading->setObjectName(QStringLiteral("loading"));
    // The error page is not among these; showBody() makes it when a failure has to be shown.
    m_body->addWidget(m_loading);
    m_body->addWidget(m_empty);
    m_body->addWidget(listPage);

    m_newCustomer->setObjectName(QStringLiteral("newCustomerButton"));
    m_newCustomer->setToolTip(QStringLiteral("New Customer"));
    m_newCustomer->setFixedSize(56, 56);
    icons::setIconSize(m_newCustomer, QSize(24, 24));
    connect(m_newCustomer, &QToolButton::clicked, this, [this] {
        fireAndForget(showCustomerForm(std::nullopt), QStringLiteral("CustomersScreen._showCustomerForm"));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addLayout(searchRow);
    layout->addWidget(m_body, 1);
    // The layouts have made the other widgets children after the button, which puts them above it;
    // without this the body would cover it.
    m_newCustomer->raise();

    applyTheme();
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, &CustomersScreen::applyTheme);

    // The search text first, so that the first list is filtered by it.
    showSearch(container.watch(customerSearchProvider, this, [this](const QString &s) { showSearch(s); }));
    // watch() returns the value of the moment, which is shown at once; later ones come through the
    // callback.
    showCustomers(container.watch(customersProvider, this,
                                  [this](const AsyncValue<RowList> &customers) { showCustomers(customers); }));
}

// Runs once from the constructor and then on every theme change, because icons and style sheets
// hold fixed colours that do not follow the theme by themselves.
void CustomersScreen::applyTheme()
{
    const ThemeController *theme = ThemeController::instance();
    const MaterialScheme scheme = themeData(theme->preset(), theme->textScale()).scheme;
    const VormeldAdaptive adaptive(this);
    // The selectors go by the object name set in the constructor, so the two have to be changed
    // together.
    m_searchField->setStyleSheet(
        QStringLiteral("QLineEdit#searchField, QLineEdit#searchField:focus { background: %1; border: none; "
                       "border-radius: 14px; padding: 12px 8px; }")
            .arg(style::css(adaptive.inputFill())));
    m_searchIcon->setIcon(icons::appIcon(AppIcon::SearchBold, adaptive.textSecondary()));
    m_clear->setIcon(icons::appIcon(AppIcon::CloseBold, adaptive.textSecondary()));
    icons::setLabelIcon(m_emptyIcon, AppIcon::PeopleFilled, adaptive.textCaption(), 52);
    // In the primary colour, as the schedule's add button: the pale primary
    // container vanished into the light presets' tinted pages.
    m_newCustomer->setIcon(icons::appIcon(AppIcon::PersonAddFilled, scheme.onPrimary));
    // darker(115) divides the brightness by 1.15 for the hover state, so 230 becomes 200.
    m_newCustomer->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 16px; } "
                                                "QToolButton:hover { background: %2; }")
                                     .arg(style::css(scheme.primary), style::css(scheme.primary.darker(115))));
}

void CustomersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button's size is fixed at 56, so only a resize can move it. On a page of 800 by 600 it
    // goes to x = 800 - 56 - 16 = 728 and y = 600 - 56 - 16 = 528.
    m_newCustomer->move(width() - m_newCustomer->width() - 16, height() - m_newCustomer->height() - 16);
}

void CustomersScreen::showSearch(const QString &search)
{
    // While the user types, the field already holds this text. Setting it again would throw the
    // cursor to the end in the middle of an edit, so only a search that came from elsewhere is
    // written.
    if (m_searchField->text() != search)
        m_searchField->setText(search);
    m_clear->setVisible(!search.isEmpty());
    // Filtered before showBody(), which goes by the number of rows left.
    m_model->setSearch(search);
    showBody();
}

void CustomersScreen::showCustomers(const AsyncValue<RowList> &customers)
{
    // Kept because a later change of the search calls showBody() without a new snapshot.
    m_customers = customers;
    // On an error, or before a first value, the model keeps the rows it had.
    if (!customers.hasError() && customers.hasValue())
        m_model->setRows(customers.value());
    showBody();
}

// An error comes before everything else, then the loader while there is no value. After that the
// filtered row count decides, so an empty table and a search without a match both lead to the
// empty page and differ only in its texts.
void CustomersScreen::showBody()
{
    if (m_customers.hasError()) {
        QWidget *error = new ErrorText(m_customers.errorText());
        error->setObjectName(QStringLiteral("error"));
        showInPlace(m_body, m_error, error);
        return;
    }
    if (!m_customers.hasValue()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (m_model->rowCount() > 0) {
        // The page to show is the list's parent, the widget that carries its margins.
        m_body->setCurrentWidget(m_list->parentWidget());
        return;
    }
    const QString search = m_model->search();
    // A search for abc that matches no name reads: No results for "abc". The hint about adding a
    // first customer goes with the other title only, since customers may well exist behind a
    // search.
    m_emptyTitle->setText(search.isEmpty() ? QStringLiteral("No customers yet")
                                           : QStringLiteral("No results for \"") + search + QLatin1Char('"'));
    m_emptyHint->setVisible(search.isEmpty());
    m_body->setCurrentWidget(m_empty);
}

// Without a row the form is for a new customer, with one it edits that row. The free function of
// the same name is called with its namespace, because the plain name would find this method.
QCoro::Task<> CustomersScreen::showCustomerForm(std::optional<Row> existing)
{
    // The result is not needed: the list follows the table through its stream.
    co_await vormeld::showCustomerForm(this, m_container, std::move(existing));
}

// Takes the row by value: the signal's reference is good only during the emit, while the copy
// lives in the coroutine until it ends.
QCoro::Task<> CustomersScreen::showCustomerInfoSheet(Row customer)
{
    // The screen may be destroyed while the sheet is open, so it is checked after the wait before
    // any method of it is called. The container is held by a local reference and has to outlive
    // the sheet.
    QPointer self = this;
    ProviderContainer &container = m_container;
    const CustomerInfoAction action = co_await vormeld::showCustomerInfoSheet(this, container, customer);
    if (!self)
        co_return;
    switch (action) {
    case CustomerInfoAction::Closed:
        break;
    case CustomerInfoAction::Edit:
        // The form opens once the sheet has returned its answer, and starts from the row the sheet
        // was opened with.
        co_await showCustomerForm(customer);
        break;
    case CustomerInfoAction::ViewProfile:
        // A customer with the id 42 opens /customers/42.
        container.read(routerProvider)->push(QStringLiteral("/customers/") + customer.value(QStringLiteral("id")).toString());
        break;
    }
}

void registerCustomersScreen(ScreenRegistry &registry)
{
    // The route match goes unused, as the page takes no parameters. The screen is made without a
    // parent, so whoever calls the factory has to give it one or delete it.
    registry.registerScreen(QStringLiteral("CustomersScreen"),
                            [](const RouteMatch &, ProviderContainer &c) { return new CustomersScreen(c); });
}

} // namespace vormeld
