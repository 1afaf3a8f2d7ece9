/*
 * Shows one customer's details as a page laid over the whole window and reports how the user left
 * it. showCustomerInfoSheet() builds the sheet, opens it and returns a task that completes with
 * the chosen action. The close and edit buttons, the profile button, Escape and the page's own
 * closing all lead to finish(), which emits the result once and deletes the sheet. The sheet
 * changes no data: it works on the row it was given, and the caller acts on the result. E-mail,
 * phone and website go to the launcher while the sheet stays open.
 */
#include "features/customers/customer_info_sheet.h"

#include "data/core_providers.h"
#include "features/customers/customer_info.h"
#include "features/customers/customer_widgets.h"
#include "platform/launcher/url_launcher.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/button_icon.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/page_overlay.h"
#include "ui/widgets/vormeld_background.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

using style::plainLabel;

// The parent is the anchor's window, not the anchor, so the sheet can cover everything in it; the
// anchor must not be null. The row is stored before the body runs, because the title and
// buildBody() read it from m_customer.
CustomerInfoSheet::CustomerInfoSheet(Row customer, UrlLauncher &launcher, QWidget *anchor)
    : QWidget(anchor->window()), m_customer(std::move(customer)), m_launcher(launcher)
{
    setObjectName(QStringLiteral("CustomerInfoSheet"));
    setFocusPolicy(Qt::StrongFocus);
    // An explicit hide keeps the sheet out of sight until open(), even if the window is shown in
    // between.
    hide();

    auto *bar = new CustomerAppBar(customerinfo::name(m_customer));
    auto *close = appBarButton(AppIcon::CloseBold, QStringLiteral("Close"), "closeButton");
    auto *edit = appBarButton(AppIcon::Edit, QStringLiteral("Edit"), "editButton");
    bar->setLeading(close);
    bar->addAction(edit);
    connect(close, &QToolButton::clicked, this, [this] { finish(CustomerInfoAction::Closed); });
    connect(edit, &QToolButton::clicked, this, [this] { finish(CustomerInfoAction::Edit); });

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildBody());

    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(bar);
    pageLayout->addWidget(scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VormeldBackground(page));

    // Focus that lands elsewhere in this window is taken back to the sheet, while other windows,
    // such as a dialog, keep theirs. setFocus() triggers this signal again, but then `now` is the
    // sheet itself and the condition ends the round. After finish() the focus may go where it
    // likes.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // A page over the window: Tab must not walk into the page behind it.
        if (isVisible() && !m_finished && now && now != this && !isAncestorOf(now) && now->window() == window())
            setFocus(Qt::OtherFocusReason);
    });
    // The sheet is in no layout of the window, so eventFilter() has to pass on the window's size
    // changes.
    parentWidget()->installEventFilter(this);
    closeWithPage(this, anchor, [this] { finish(CustomerInfoAction::Closed); });
}

// Builds the scrolled content once from m_customer; a later change of the row would not show.
// Parts whose columns are missing or empty are left out together with their headings and spacing.
QWidget *CustomerInfoSheet::buildBody()
{
    const QString name = customerinfo::name(m_customer);
    const bool company = customerinfo::isCompany(m_customer);
    const auto email = customerinfo::present(m_customer, "email");
    const auto phone = customerinfo::present(m_customer, "phone");

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    content->setMaximumWidth(760);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    header->addWidget(new CustomerAvatar(34, company, customerinfo::initial(name)));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addStretch();
    auto *nameLabel = plainLabel(name, 22, QFont::Bold);
    nameLabel->setObjectName(QStringLiteral("name"));
    nameLabel->setWordWrap(true);
    titles->addWidget(nameLabel);
    if (company)
        titles->addWidget(new CompanyBadge(11, 8), 0, Qt::AlignLeft);
    titles->addStretch();
    header->addLayout(titles, 1);
    layout->addLayout(header);
    layout->addSpacing(20);

    // Contact buttons, sharing the width.
    auto *contact = new QHBoxLayout;
    contact->setSpacing(10);
    const QColor onPrimary = palette().color(QPalette::HighlightedText);
    const QColor primary = palette().color(QPalette::Highlight);
    if (email) {
        auto *button = new QPushButton(QStringLiteral("Email"));
        setButtonIcon(button, icons::appIcon(AppIcon::EnvelopeBold, onPrimary));
        button->setObjectName(QStringLiteral("emailButton"));
        setButtonStyle(button, ButtonStyle::Filled);
        // The address is copied into the callback, because `email` is a local that is gone when
        // buildBody() returns.
        connect(button, &QPushButton::clicked, this, [this, address = *email] { m_launcher.open(mailtoUrl(address)); });
        contact->addWidget(button, 1);
    }
    if (phone) {
        auto *button = new QPushButton(QStringLiteral("Call"));
        setButtonIcon(button, icons::appIcon(AppIcon::Phone, primary));
        button->setObjectName(QStringLiteral("callButton"));
        setButtonStyle(button, ButtonStyle::Outlined);
        connect(button, &QPushButton::clicked, this, [this, number = *phone] { m_launcher.open(telUrl(number)); });
        contact->addWidget(button, 1);
    }
    // Added even when it holds no button; with only one of the two, that button takes the full
    // width.
    layout->addLayout(contact);
    layout->addSpacing(10);

    auto *profile = new QPushButton(QStringLiteral("View Full Profile"));
    setButtonIcon(profile, icons::appIcon(AppIcon::OpenInNew, primary));
    profile->setObjectName(QStringLiteral("viewProfileButton"));
    setButtonStyle(profile, ButtonStyle::Outlined);
    setFixedButtonHeight(profile, 44);
    connect(profile, &QPushButton::clicked, this, [this] { finish(CustomerInfoAction::ViewProfile); });
    layout->addWidget(profile);
    layout->addSpacing(24);

    auto *rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;")
                            .arg(style::css(style::withAlpha(VormeldAdaptive(this).textHint(), 0.2))));
    layout->addWidget(rule);
    layout->addSpacing(12);

    addSection(layout, QStringLiteral("Contact"));
    // The order here is the order on the page. The label also becomes part of the row's object
    // name in addRow(), so a new wording changes that name too.
    const struct
    {
        const char *column;
        const char *label;
        AppIcon icon;
    } contactRows[] = {{"email", "Email", AppIcon::EnvelopeBold},
                       {"secondary_email", "Alt Email", AppIcon::EnvelopeBold},
                       {"phone", "Phone", AppIcon::Phone},
                       {"secondary_phone", "Alt Phone", AppIcon::Phone},
                       {"website", "Website", AppIcon::Globe}};
    for (const auto &row : contactRows) {
        if (const auto value = customerinfo::present(m_customer, row.column))
            addRow(layout, row.icon, QLatin1String(row.label), *value, qstrcmp(row.column, "website") == 0);
    }

    const QString address = customerinfo::fullAddress(m_customer);
    if (!address.isEmpty()) {
        layout->addSpacing(16);
        addSection(layout, QStringLiteral("Address"));
        addRow(layout, AppIcon::LocationPin, QStringLiteral("Address"), address);
    }

    const auto birthday = customerinfo::present(m_customer, "birthday");
    const auto tags = customerinfo::present(m_customer, "tags");
    const auto source = customerinfo::present(m_customer, "source");
    // The heading needs at least one of the three values, or it would stand above nothing.
    if (birthday || tags || source) {
        layout->addSpacing(16);
        addSection(layout, QStringLiteral("Other"));
        // The birthday is shown as the stored text and is not parsed, so a value that is no
        // readable date still appears.
        if (birthday)
            addRow(layout, AppIcon::Cake, QStringLiteral("Birthday"), *birthday);
        if (tags)
            addRow(layout, AppIcon::Label, QStringLiteral("Tags"), *tags);
        if (source)
            addRow(layout, AppIcon::Target, QStringLiteral("Source"), *source);
    }

    if (const auto notes = customerinfo::present(m_customer, "notes")) {
        layout->addSpacing(16);
        addSection(layout, QStringLiteral("Notes"));
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("notesBox"));
        box->setStyleSheet(QStringLiteral("QFrame#notesBox { background: %1; border-radius: 10px; }")
                               .arg(style::css(VormeldAdaptive(this).inputFill())));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 12, 12, 12);
        auto *text = plainLabel(*notes, 14);
        text->setObjectName(QStringLiteral("notes"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        boxLayout->addWidget(text);
        layout->addWidget(box);
    }
    layout->addSpacing(32);
    layout->addStretch();

    // The content keeps a readable width in a wide window.
    auto *outer = new QWidget;
    // The stretches of 1, 100 and 1 give the content nearly all the width until it reaches its
    // maximum of 760. In an area 1000 wide the remaining 240 are split into 120 on each side,
    // which keeps the content centred.
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->addStretch(1);
    outerLayout->addWidget(content, 100);
    outerLayout->addStretch(1);
    return outer;
}

void CustomerInfoSheet::addSection(QVBoxLayout *layout, const QString &title)
{
    auto *label = plainLabel(title.toUpper(), 11, QFont::Bold);
    // The name keeps the title as passed in, while the label shows it in capitals:
    // "section:Contact" for "CONTACT".
    label->setObjectName(QStringLiteral("section:") + title);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    setTextColor(label, TextColor::Hint);
    layout->addWidget(label);
    layout->addSpacing(6);
}

// Adds an icon with a small caption and the value below it. A tappable row looks like a link and
// passes its value to openWebsite(); in other rows the text can be selected with the mouse.
void CustomerInfoSheet::addRow(QVBoxLayout *layout, AppIcon icon, const QString &label, const QString &value, bool tappable)
{
    const VormeldAdaptive adaptive(this);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("row:") + label);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 5, 0, 5);
    rowLayout->setSpacing(14);
    auto *iconLabel = new QLabel;
    icons::setLabelIcon(iconLabel, icon, adaptive.textHint(), 18);
    rowLayout->addWidget(iconLabel, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *caption = plainLabel(label, 11);
    setTextColor(caption, TextColor::Caption);
    texts->addWidget(caption);
    QLabel *valueLabel = tappable ? new ClickableLabel : new QLabel;
    valueLabel->setObjectName(QStringLiteral("value"));
    // Stored text is shown character by character, so markup in a value is not rendered.
    valueLabel->setTextFormat(Qt::PlainText);
    valueLabel->setText(value);
    valueLabel->setWordWrap(true);
    QFont font = style::unitFont(14);
    if (tappable) {
        font.setUnderline(true);
        valueLabel->setStyleSheet(
            QStringLiteral("color: %1;").arg(style::css(palette().color(QPalette::Highlight))));
        valueLabel->setCursor(Qt::PointingHandCursor);
        // The cast holds because this branch runs only when `tappable` made the label a
        // ClickableLabel above. The value is copied, as the reference ends with this call.
        connect(static_cast<ClickableLabel *>(valueLabel), &ClickableLabel::clicked, this,
                [this, value] { openWebsite(value); });
    } else {
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    valueLabel->setFont(font);
    texts->addWidget(valueLabel);
    rowLayout->addLayout(texts, 1);
    layout->addWidget(row);
}

// A stored value that gives no web link makes the click do nothing.
void CustomerInfoSheet::openWebsite(const QString &stored)
{
    if (const auto url = customerinfo::websiteLink(stored))
        m_launcher.open(*url);
}

// Sets the size here because eventFilter() reacts only to later changes. raise() puts the sheet
// above its siblings in the window, and the focus lets Escape reach keyPressEvent().
void CustomerInfoSheet::open()
{
    setGeometry(parentWidget()->rect());
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void CustomerInfoSheet::finish(CustomerInfoAction action)
{
    // Several ways of closing can follow one another, for example a button and then the page's
    // closing; only the first one counts.
    if (m_finished)
        return;
    // Set before hide(), which can move the focus: the focus handler must already see the sheet as
    // finished and not pull it back.
    m_finished = true;
    hide();
    emit finished(int(action));
    // Deletion waits for the event loop, so the sheet outlives the slots that run on finished()
    // and the click handler that may have called this.
    deleteLater();
}

// The signal carries the action as an int, which is turned back into the enum here. Call it while
// the sheet is still open, as finished() is emitted only once.
QCoro::Task<CustomerInfoAction> CustomerInfoSheet::closed()
{
    const int action = co_await awaitResult(this, &CustomerInfoSheet::finished, int(CustomerInfoAction::Closed));
    co_return CustomerInfoAction(action);
}

void CustomerInfoSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(CustomerInfoAction::Closed);
        return;
    }
    // Other keys go to the base class, which ignores them so that they travel on to the parent.
    QWidget::keyPressEvent(event);
}

bool CustomerInfoSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches the resize; the event still goes on to the window.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// The caller gets no pointer and deletes nothing: the sheet belongs to the window and removes
// itself in finish(). No event is processed between open() and closed(), so the result cannot be
// missed.
QCoro::Task<CustomerInfoAction> showCustomerInfoSheet(QWidget *anchor, ProviderContainer &container, Row customer)
{
    auto *sheet = new CustomerInfoSheet(std::move(customer), *container.read(urlLauncherProvider), anchor);
    sheet->open();
    return sheet->closed();
}

} // namespace vormeld
