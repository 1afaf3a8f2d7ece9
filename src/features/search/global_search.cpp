/*
 * Covers a window with a search page that looks through customers, conversations, appointments and
 * invoices as the user types. Each new trimmed text starts an asynchronous search under a fresh
 * generation number, and an answer is shown only while its number is still the latest. The body
 * stacks a permanent prompt and loader with one replaceable page, m_shown, that holds the latest
 * results, empty note or error. Opening a result dismisses the page first and then navigates.
 * Dismissal hides the page at once and deletes it later, so handlers still running inside it can
 * finish.
 */
#include "features/search/global_search.h"

#include "data/core_providers.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "platform/format/date_format.h"
#include "router/router_provider.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/page_overlay.h"
#include "ui/widgets/tappable.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace {

// Returns the label it was given, so a label can be created, named and stored in one expression.
QLabel *named(QLabel *label, const char *name)
{
    label->setObjectName(QLatin1String(name));
    return label;
}

// A null column reads as an empty string. Callers that must tell null from empty read the QVariant
// themselves.
QString text(const Row &row, const char *column)
{
    return row.value(QLatin1String(column)).toString();
}

// A filled circle with a letter or an icon.
class Avatar : public QWidget
{
public:
    // Keeps its own copy of the look, because the tiles are built from temporaries that are gone
    // before the first paint.
    Avatar(const SearchResultTile::Look &look, QWidget *parent) : QWidget(parent), m_look(look) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_look.avatarBackground);
        p.drawEllipse(rect());
        // A negative value means there is no icon and the letter is drawn instead; zero is a valid
        // icon, so the test must include it.
        if (m_look.avatarIcon >= 0) {
            const int side = icons::scaledSide(20);
            // Rendered at the screen's pixel ratio and drawn into a rectangle in logical pixels,
            // which keeps it sharp on dense screens.
            const QPixmap icon = icons::appIconPixmap(AppIcon(m_look.avatarIcon), m_look.avatarForeground, side,
                                                      devicePixelRatioF());
            p.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side), icon);
            return;
        }
        p.setPen(m_look.avatarForeground);
        p.setFont(style::unitFont(16, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, m_look.avatarText);
    }

private:
    SearchResultTile::Look m_look;
};

// The question mark keeps the circle from being blank for a row without a name; "anna" gives "A".
QString initialOf(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

// Empty parts are dropped before joining, so a missing time leaves just the customer's name and no
// dangling separator.
QString joined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts)
        if (!part.isEmpty())
            kept << part;
    return kept.join(QStringLiteral(" · "));
}

} // namespace

SearchResultTile::SearchResultTile(const Look &look, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("resultTile"));
    // Mouse, Enter and Space all end in the same activated signal, so listeners need only one
    // connection.
    makeTappable(this, [this] { emit activated(); }, TapKeys::EnterAndSpace);
    const VormeldAdaptive adaptive(parent ? parent : this);
    // The selectors name the tile's object name, set above, so the hover and focus background does
    // not spread to the labels inside. Keyboard focus gets the same tint as the mouse.
    setStyleSheet(QStringLiteral("QFrame#resultTile { background: transparent; border-radius: 8px; } "
                                 "QFrame#resultTile:hover, QFrame#resultTile:focus { background: %1; }")
                      .arg(style::css(style::withAlpha(adaptive.textPrimary(), 0.06))));

    auto *title = named(style::plainLabel(look.title, 15, QFont::DemiBold), "title");
    title->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textPrimary())));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    // Without a subtitle no label is added, so no empty line and no spacing is left under the
    // title.
    if (!look.subtitle.isEmpty()) {
        auto *subtitle = named(new ElidedLabel(look.subtitle), "subtitle");
        subtitle->setFont(style::unitFont(13));
        subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textSecondary())));
        texts->addWidget(subtitle);
    }

    auto *trailing = named(new QLabel, "trailing");
    if (look.chip.isEmpty()) {
        icons::setLabelIcon(trailing, AppIcon::ChevronRight, adaptive.textHint(), 20);
    } else {
        trailing->setText(look.chip);
        // The chip text comes from stored data; plain text format keeps anything resembling markup
        // from being interpreted.
        trailing->setTextFormat(Qt::PlainText);
        trailing->setFont(style::unitFont(11));
        trailing->setStyleSheet(
            QStringLiteral("background: #E8F5E9; color: #388E3C; border-radius: 8px; padding: 2px 8px;"));
    }

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(14);
    layout->addWidget(new Avatar(look, this));
    // The texts take all spare width, which pushes the chip or chevron to the right edge.
    layout->addLayout(texts, 1);
    layout->addWidget(trailing);
}

// `window` must not be null: it becomes the parent and is read for its colours and size. The
// client is used by reference during searches, so it has to outlive the page.
GlobalSearchPage::GlobalSearchPage(ProviderContainer &container, BackendClient &client, QWidget *window)
    : QWidget(window),
      m_container(container),
      m_client(client),
      m_field(new QLineEdit),
      m_clear(new QToolButton),
      m_body(new QStackedWidget),
      m_prompt(new QWidget),
      m_loader(new CenteredLoader)
{
    setObjectName(QStringLiteral("GlobalSearchPage"));
    // A subclass of QWidget does not paint a style sheet background unless this is set; without it
    // the window's content would show through.
    setAttribute(Qt::WA_StyledBackground);
    const VormeldAdaptive adaptive(window);
    const QColor surface = style::currentScheme().surface;
    setStyleSheet(QStringLiteral("QWidget#GlobalSearchPage { background: %1; }").arg(style::css(surface)));

    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("searchBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#searchBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(style::css(surface), style::css(style::withAlpha(adaptive.textPrimary(), 0.08))));
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("Back"));
    back->setAutoRaise(true);
    icons::setIconSize(back, QSize(24, 24));
    back->setIcon(icons::appIcon(AppIcon::ArrowBack, adaptive.textPrimary()));
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(QStringLiteral("Search"));
    m_field->setFrame(false);
    m_field->setFont(style::unitFont(17));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; color: %1; }")
                               .arg(style::css(adaptive.textPrimary())));
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setAutoRaise(true);
    icons::setIconSize(m_clear, QSize(22, 22));
    m_clear->setIcon(icons::appIcon(AppIcon::Close, adaptive.textPrimary()));
    // The field starts empty, and textEdited shows the button again with the first character.
    m_clear->hide();
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 8, 8);
    barLayout->setSpacing(8);
    barLayout->addWidget(back);
    barLayout->addWidget(m_field, 1);
    barLayout->addWidget(m_clear);

    m_prompt->setObjectName(QStringLiteral("emptyPrompt"));
    auto *promptIcon = new QLabel;
    promptIcon->setAlignment(Qt::AlignCenter);
    icons::setLabelIcon(promptIcon, AppIcon::Search, adaptive.textCaption(), 56);
    auto *promptText = named(
        style::plainLabel(QStringLiteral("Search across customers, conversations,\nappointments, and invoices"), 14),
        "promptText");
    promptText->setAlignment(Qt::AlignCenter);
    promptText->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textSecondary())));
    auto *promptLayout = new QVBoxLayout(m_prompt);
    promptLayout->addStretch(1);
    promptLayout->addWidget(promptIcon);
    promptLayout->addSpacing(12);
    promptLayout->addWidget(promptText);
    promptLayout->addStretch(1);
    m_loader->setObjectName(QStringLiteral("loader"));
    // A QStackedWidget makes the first widget added the current one, so the prompt is what the
    // page opens with.
    m_body->addWidget(m_prompt);
    m_body->addWidget(m_loader);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_body, 1);

    connect(back, &QToolButton::clicked, this, &GlobalSearchPage::dismiss);
    // Clearing the field emits textChanged, so textEdited does the rest: it hides this button,
    // drops the running search and brings back the prompt.
    connect(m_clear, &QToolButton::clicked, this, [this] { m_field->clear(); });
    connect(m_field, &QLineEdit::textChanged, this, &GlobalSearchPage::textEdited);
    // Submitting shows the results anew: a fresh search for the same text.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        const QString trimmed = m_field->text().trimmed();
        if (!trimmed.isEmpty())
            startSearch(trimmed);
    });

    // The page lies over the window outside any layout, so nothing resizes it automatically. The
    // filter follows later changes and the next line sets the size to start with.
    window->installEventFilter(this);
    setGeometry(window->rect());
    // The page covers the window: Tab must not walk into the page beneath it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // `now` is null when the application loses focus, and dialogs have a window of their own;
        // both are left alone. The m_closing test keeps hiding the page from pulling focus back
        // into it.
        if (!m_closing && isVisible() && now && now != this && !isAncestorOf(now) && now->window() == this->window())
            m_field->setFocus(Qt::OtherFocusReason);
    });
}

GlobalSearchPage::~GlobalSearchPage()
{
    // QWidget's destructor clears the focus and so emits focusChanged after
    // this object has stopped being a GlobalSearchPage.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

bool GlobalSearchPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize event is only observed and passed on, so the window still handles it itself.
    return QWidget::eventFilter(watched, event);
}

// Key presses that the focused child ignores travel up to its parents, so Escape can work from a
// tile as well as from the page itself.
void GlobalSearchPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Reached from the back button, Escape, a tile and the closing of the page underneath, possibly
// more than once; m_closing lets only the first call act. deleteLater is needed because the caller
// is often a signal of one of this page's own children.
void GlobalSearchPage::dismiss()
{
    if (m_closing)
        return;
    m_closing = true;
    ++m_generation; // a search still under way shows nothing
    hide();
    deleteLater();
}

// Runs on every change of the field, including changes made by code. Comparing trimmed text means
// that adding a space after "ann" does not search again.
void GlobalSearchPage::textEdited(const QString &text)
{
    m_clear->setVisible(!text.isEmpty());
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        // The prompt replaces the results; the next text searches afresh.
        ++m_generation;
        // Forgetting the last text lets the same word start a search when it is typed again after
        // clearing.
        m_lastSearch.clear();
        m_body->setCurrentWidget(m_prompt);
        return;
    }
    if (trimmed != m_lastSearch)
        startSearch(trimmed);
}

// The text and the generation are set together. As long as a generation is current, m_lastSearch
// is the text it searched for, which showResults relies on for its empty note. The previous page
// stays in the stack, hidden behind the loader, until the new one replaces it.
void GlobalSearchPage::startSearch(const QString &text)
{
    m_lastSearch = text;
    const quint64 generation = ++m_generation;
    m_body->setCurrentWidget(m_loader);
    fireAndForget(runSearch(generation, text), QStringLiteral("GlobalSearchPage._search"));
}

// `text` is taken by value because the caller's string may be gone when the coroutine resumes.
// Errors are turned into text inside the handler, so success and failure both pass the same
// staleness check below.
QCoro::Task<> GlobalSearchPage::runSearch(quint64 generation, QString text)
{
    // The page can be deleted while the search is suspended; this pointer then becomes null.
    QPointer self = this;
    BackendClient &client = m_client;
    SearchResults results;
    QString failure;
    try {
        results = co_await searchEverything(client, text);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // The order matters: m_generation is a member and may be read only once the page is known to
    // exist. If "an" is generation 1 and "ann" is generation 2, a late answer or error for "an" is
    // dropped here.
    if (!self || generation != m_generation)
        co_return;
    if (!failure.isEmpty())
        showError(failure);
    else
        showResults(results);
}

void GlobalSearchPage::showError(const QString &text)
{
    auto *error = new ErrorText(text);
    error->setObjectName(QStringLiteral("errorText"));
    // Only the previous result page is discarded; the prompt and the loader are members that stay
    // in the stack for reuse. removeWidget does not delete, so the deletion has to be asked for
    // separately.
    if (m_shown) {
        m_body->removeWidget(m_shown);
        m_shown->deleteLater();
    }
    m_shown = error;
    m_body->addWidget(m_shown);
    m_body->setCurrentWidget(m_shown);
}

// The tile is created with the page as parent so it can take its colours from there; addSection
// then moves it into a section.
QWidget *GlobalSearchPage::tile(const SearchResultTile::Look &look, std::function<void()> open)
{
    auto *row = new SearchResultTile(look, this);
    // The lambda lives in the tile's connection. It may still call `open` after dismiss because
    // the page and its tiles are only scheduled for deletion at that point.
    connect(row, &SearchResultTile::activated, this, [this, open = std::move(open)] {
        // The page closes first, then the record opens.
        dismiss();
        open();
    });
    return row;
}

// `icon` is an AppIcon value passed as an int. The rows become children of the section and are
// deleted with it.
void GlobalSearchPage::addSection(QVBoxLayout *layout, int icon, const QString &title, const QColor &color,
                                  const QList<QWidget *> &rows)
{
    // A group without matches adds neither heading nor divider.
    if (rows.isEmpty())
        return;
    auto *section = new QFrame;
    section->setObjectName(QStringLiteral("section"));
    auto *sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 6);
    header->setSpacing(6);
    auto *headerIcon = new QLabel;
    icons::setLabelIcon(headerIcon, AppIcon(icon), color, 15);
    QFont font = style::unitFont(11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    auto *caption = named(new QLabel(title.toUpper()), "sectionTitle");
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(font);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(color)));
    header->addWidget(headerIcon);
    header->addWidget(caption, 1);
    sectionLayout->addLayout(header);
    for (QWidget *row : rows)
        sectionLayout->addWidget(row);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; margin-left: 16px;")
                               .arg(style::css(style::withAlpha(VormeldAdaptive(this).textPrimary(), 0.1))));
    // Every section ends with its own divider, the last one included.
    sectionLayout->addSpacing(4);
    sectionLayout->addWidget(divider);
    layout->addWidget(section);
}

// Builds the whole new page before touching the old one, then swaps them as showError does. The
// groups appear in a fixed order, each filled into the same list and handed to addSection.
void GlobalSearchPage::showResults(const SearchResults &results)
{
    const VormeldAdaptive adaptive(this);
    QWidget *page = nullptr;
    if (results.isEmpty()) {
        page = new QWidget;
        page->setObjectName(QStringLiteral("noResults"));
        auto *icon = new QLabel;
        icon->setAlignment(Qt::AlignCenter);
        icons::setLabelIcon(icon, AppIcon::SearchOff, adaptive.textCaption(), 48);
        // m_lastSearch is the text these results belong to, since stale generations were dropped
        // before this call.
        auto *note = named(
            style::plainLabel(QStringLiteral("No results for \"") + m_lastSearch + QLatin1Char('"'), 14), "noResultsText");
        note->setAlignment(Qt::AlignCenter);
        note->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textSecondary())));
        auto *layout = new QVBoxLayout(page);
        layout->addStretch(1);
        layout->addWidget(icon);
        layout->addSpacing(12);
        layout->addWidget(note);
        layout->addStretch(1);
    } else {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("results"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(0);
        const std::shared_ptr<Router> router = m_container.read(routerProvider);
        // Each opener holds the router through its own shared pointer and nothing of this page, so
        // it works after the page is dismissed and keeps the router alive until it is deleted.
        const auto push = [router](const QString &location) { return [router, location] { router->push(location); }; };

        QList<QWidget *> rows;
        for (const Row &row : results.customers) {
            // Only a null name is replaced by "Unknown". The avatar letter comes from the stored
            // name, so such a row shows "?" and not "U".
            const QVariant name = row.value(QStringLiteral("name"));
            // The values are, in order, avatar background, avatar foreground, letter, icon, title,
            // subtitle and chip. Colours given as one number have their alpha byte ignored by
            // QColor and are opaque.
            rows << tile({QColor(0xBBDEFB), QColor(0x1565C0), initialOf(name.toString()), -1,
                          name.isNull() ? QStringLiteral("Unknown") : name.toString(), text(row, "email"), {}},
                         push(QStringLiteral("/customers/") + text(row, "id")));
        }
        addSection(layout, int(AppIcon::PeopleFilled), QStringLiteral("Customers"), QColor(0x2196F3), rows);

        // This empties only the list of pointers; the tiles already belong to their section.
        rows.clear();
        for (const Row &row : results.conversations) {
            const QVariant name = row.value(QStringLiteral("customer_name"));
            // The only group that fills the chip, so these tiles show the status where the others
            // have a chevron.
            rows << tile({QColor(0xC8E6C9), QColor(0x2E7D32), {}, int(AppIcon::ChatBubble),
                          name.isNull() ? QStringLiteral("Unknown") : name.toString(), text(row, "subject"),
                          text(row, "status")},
                         push(QStringLiteral("/conversation/") + text(row, "id")));
        }
        addSection(layout, int(AppIcon::ChatBubble), QStringLiteral("Conversations"), QColor(0x4CAF50), rows);

        rows.clear();
        for (const Row &row : results.appointments) {
            const QVariant title = row.value(QStringLiteral("title"));
            QString when;
            // A start time that cannot be parsed leaves `when` empty, and joined then drops it.
            if (const auto start = parseIsoDateTime(text(row, "start_time")))
                when = formatDateTime(*start, u"MMM d, h:mm a");
            rows << tile({QColor(0xFFE0B2), QColor(0xEF6C00), {}, int(AppIcon::Calendar),
                          title.isNull() ? QStringLiteral("Appointment") : title.toString(),
                          joined({text(row, "customer_name"), when}), {}},
                         [router] { router->go(QStringLiteral("/schedule")); });
        }
        addSection(layout, int(AppIcon::Calendar), QStringLiteral("Appointments"), QColor(0xFF9800), rows);

        rows.clear();
        for (const Row &row : results.invoices) {
            // An empty number is replaced just like a null one, unlike the titles of the other
            // groups.
            const QString number = text(row, "invoice_number");
            rows << tile({QColor(0xE1BEE7), QColor(0x6A1B9A), {}, int(AppIcon::Receipt),
                          number.isEmpty() ? QStringLiteral("Invoice") : number,
                          joined({text(row, "customer_name"), text(row, "status")}), {}},
                         push(QStringLiteral("/invoices/") + text(row, "id")));
        }
        addSection(layout, int(AppIcon::Receipt), QStringLiteral("Invoices"), QColor(0x9C27B0), rows);
        // The stretch gathers the sections at the top when they do not fill the page.
        layout->addStretch(1);
        // The content must have its layout before it is handed to the scroll area, or it would not
        // be sized and shown properly.
        scroll->setWidget(content);
        page = scroll;
    }
    if (m_shown) {
        m_body->removeWidget(m_shown);
        m_shown->deleteLater();
    }
    m_shown = page;
    m_body->addWidget(m_shown);
    m_body->setCurrentWidget(m_shown);
}

// Checks the client before creating anything, so a failure leaves no half-built page. The returned
// page belongs to the window and deletes itself when dismissed, so a caller that keeps the pointer
// must allow for that.
GlobalSearchPage *showGlobalSearch(QWidget *context, ProviderContainer &container)
{
    BackendClient *client = container.read(backendClientProvider);
    if (!client)
        throw AppException(QStringLiteral("The backend is not initialised."));
    QWidget *window = context->window();
    auto *page = new GlobalSearchPage(container, *client, window);
    // Drawn over the whole window, it belongs to the page it was opened from.
    closeWithPage(page, context, [page] { page->dismiss(); });
    // Shown first and then raised, so it lies above its siblings in the window. Focus comes last,
    // when the field is visible, and typing can start at once.
    page->show();
    page->raise();
    page->searchField()->setFocus();
    return page;
}

} // namespace vormeld
