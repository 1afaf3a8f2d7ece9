/*
 * Shows the schedule: a month calendar above the cards of the selected day, with ways to add,
 * edit, share and delete entries. Two watched providers drive it, the selected day and the list of
 * entries; a change in either is stored and leads to rebuild(), which redraws calendar, cards and
 * empty text together. User actions do not alter the view directly: a picked day is written to its
 * provider, and a deletion goes to the repository, with the list following from the entries
 * provider. Deleting runs as a coroutine that may outlive the screen or its dialog, so both are
 * held by guarded pointers.
 */
#include "features/schedule/schedule_screen.h"

#include "data/repositories/appointment_repository.h"
#include "features/schedule/appointment_form_dialog.h"
#include "features/schedule/entry_kinds.h"
#include "features/customers/customer_widgets.h"
#include "features/schedule/schedule_calendar.h"
#include "features/schedule/schedule_share_sheet.h"
#include "features/search/global_search.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "platform/format/date_format.h"
#include "platform/format/string_utils.h"
#include "router/screen_registry.h"
#include "services/notification/notification_service.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/page_frame.h"
#include "ui/widgets/tappable.h"
#include "ui/widgets/vormeld_loader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace schedule {

// Groups by the local day of the start and keeps the rows' order within a day. An entry from 23:30
// to 00:30 appears just under the day it starts on.
QMap<QDate, QList<Row>> entriesByDay(const QList<Row> &rows)
{
    QMap<QDate, QList<Row>> days;
    for (const Row &row : rows) {
        // A row without a readable start belongs to no day and is left out of the calendar and the
        // list. A day enters the map with its first entry, so no stored list is empty.
        if (const auto start = entryStart(row))
            days[start->toLocalTime().date()] << row;
    }
    return days;
}

QString emptyDayText(QDate day, QDate today)
{
    return day == today ? QStringLiteral("No appointments today")
                        : QStringLiteral("No appointments on ") + formatDate(day, u"MMM d");
}

QString deleteQuestion(const Row &row)
{
    // The two-argument arg() fills both places in one pass, so a title that itself contains "%2"
    // is not filled with the customer's name.
    return QStringLiteral("Delete \"%1\" with %2?\n\nThis cannot be undone.")
        .arg(row.value(QStringLiteral("title")).toString(), row.value(QStringLiteral("customer_name")).toString());
}

} // namespace schedule

namespace {

const QColor kDeleteRed(0xE53935);
const QColor kShareBlue(0x2196F3);

// Hands the label back so that it can be named in the expression that creates it. The result is a
// plain QLabel pointer, also for a subclass such as ElidedLabel.
QLabel *named(QLabel *label, const char *name)
{
    label->setObjectName(QLatin1String(name));
    return label;
}

// Expects the status as stored, since the comparison is case-sensitive. Whatever is neither
// completed nor cancelled, "scheduled" included, gets the blue.
QColor statusColour(const QString &status)
{
    if (status == QLatin1String("completed"))
        return QColor(0x43A047);
    if (status == QLatin1String("cancelled"))
        return QColor(0xE53935);
    return QColor(0x1E88E5);
}

// Returns a line without a parent; the caller has to put it in a layout, which gives it one. The
// given name goes on the line, while its label is called "text" in every case.
QWidget *iconLine(AppIcon icon, const QString &text, const char *name, const QColor &colour)
{
    auto *line = new QWidget;
    line->setObjectName(QLatin1String(name));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *i = new QLabel;
    icons::setLabelIcon(i, icon, colour, 14);
    row->addWidget(i);
    auto *label = style::plainLabel(text, 12);
    label->setObjectName(QStringLiteral("text"));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(colour)));
    row->addWidget(label, 1);
    return line;
}

} // namespace

// Builds the card once from the row and has no way to update it; the screen makes new cards when
// something changes. The card changes no data itself: taps and buttons become signals, and the
// screen acts on them.
AppointmentCard::AppointmentCard(const Row &row, QDateTime now, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("appointmentCard"));
    makeTappable(this, [this] { emit editRequested(); });
    const VormeldAdaptive adaptive(this);
    const EntryType type = EntryTypeExt::fromString(row.value(QStringLiteral("entry_type")).toString());
    const QColor colour = EntryTypeExt::color(type);
    // The selector names this one frame. QLabel is a QFrame too, so a rule for QFrame alone would
    // also draw the border round the labels.
    setStyleSheet(QStringLiteral("QFrame#appointmentCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                      .arg(style::css(adaptive.cardBg()), style::css(style::withAlpha(colour, 0.35))));

    // A start that cannot be read shows as `now`, so the card still has a time to print.
    const QDateTime start = schedule::entryStart(row).value_or(now).toLocalTime();
    // Builds on the start above: without a readable end, an entry starting at 14:00 shows 15:00.
    const QDateTime end = schedule::entryEnd(row).value_or(start.addSecs(60 * 60)).toLocalTime();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 6, 10);
    layout->setSpacing(12);

    // A column of one width, so that the cards' texts line up.
    auto *timeColumn = new QWidget;
    timeColumn->setFixedWidth(80);
    auto *times = new QVBoxLayout(timeColumn);
    times->setContentsMargins(0, 0, 0, 0);
    times->setSpacing(2);
    auto *icon = new QLabel;
    icon->setFixedSize(34, 34);
    icon->setAlignment(Qt::AlignCenter);
    icons::setLabelIcon(icon, EntryTypeExt::icon(type), colour, 18);
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 17px;").arg(style::css(style::withAlpha(colour, 0.15))));
    times->addWidget(icon, 0, Qt::AlignHCenter);
    auto *startLabel = named(style::plainLabel(formatDateTime(start, u"h:mm a"), 13, QFont::Bold), "startTime");
    times->addWidget(startLabel, 0, Qt::AlignHCenter);
    auto *arrow = style::plainLabel(QStringLiteral("↓"), 12);
    arrow->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textHint())));
    times->addWidget(arrow, 0, Qt::AlignHCenter);
    auto *endLabel = named(style::plainLabel(formatDateTime(end, u"h:mm a"), 12), "endTime");
    times->addWidget(endLabel, 0, Qt::AlignHCenter);
    times->addStretch();
    layout->addWidget(timeColumn);

    auto *middle = new QVBoxLayout;
    middle->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *badge = named(style::plainLabel(EntryTypeExt::label(type), 11, QFont::DemiBold), "kindBadge");
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 1px 6px;")
                             .arg(style::css(colour), style::css(style::withAlpha(colour, 0.14))));
    // Maximum keeps the badge at the width of its text, so the title gets the rest of the line.
    badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    top->addWidget(badge, 0, Qt::AlignVCenter);
    const QString titleText = schedule::displayTitle(row);
    auto *title = named(new ElidedLabel(titleText), "entryTitle");
    title->setFont(style::unitFont(15, QFont::DemiBold));
    // Lets the title shrink to 40 pixels in a narrow window, instead of its text setting the
    // card's least width.
    title->setMinimumWidth(40);
    top->addWidget(title, 1);
    middle->addLayout(top);

    const QString customer = row.value(QStringLiteral("customer_name")).toString();
    if (!customer.isEmpty()) {
        auto *name = named(style::plainLabel(customer, 13), "customerName");
        setTextColor(name, TextColor::Secondary);
        middle->addWidget(name);
    }
    const QString location = row.value(QStringLiteral("location")).toString();
    // Location and platform each show for one kind, so a value left in the row of another kind
    // stays hidden.
    if (type == EntryType::event && !location.isEmpty())
        middle->addWidget(iconLine(AppIcon::LocationPin, location, "location", adaptive.textSecondary()));
    const QString platform = row.value(QStringLiteral("meeting_platform")).toString();
    if (type == EntryType::meeting && !platform.isEmpty())
        middle->addWidget(iconLine(AppIcon::Videocam, platform, "platform", adaptive.textSecondary()));
    const QString description = row.value(QStringLiteral("description")).toString();
    if (!description.isEmpty()) {
        auto *notes = named(style::plainLabel(description, 12), "description");
        notes->setWordWrap(true);
        // Room for two lines and two spare pixels: a line spacing of 15 gives 32. Longer notes are
        // cut off there.
        notes->setMaximumHeight(notes->fontMetrics().lineSpacing() * 2 + 2);
        setTextColor(notes, TextColor::Hint);
        middle->addWidget(notes);
    }
    const QString status = schedule::entryStatus(row);
    // Takes the status before it is capitalised for the chip, because statusColour() knows the
    // lower-case texts.
    const QColor statusTint = statusColour(status);
    auto *chip = named(style::plainLabel(StringUtils::capitalized(status), 11, QFont::DemiBold), "statusChip");
    chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                            .arg(style::css(statusTint), style::css(style::withAlpha(statusTint, 0.12))));
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    middle->addWidget(chip, 0, Qt::AlignLeft);
    middle->addStretch();
    layout->addLayout(middle, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    auto *share = new QToolButton;
    share->setObjectName(QStringLiteral("shareButton"));
    share->setToolTip(QStringLiteral("Share"));
    share->setAutoRaise(true);
    icons::setIconSize(share, QSize(20, 20));
    share->setIcon(icons::appIcon(AppIcon::Share, kShareBlue));
    connect(share, &QToolButton::clicked, this, &AppointmentCard::shareRequested);
    buttons->addWidget(share);
    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("deleteButton"));
    remove->setToolTip(QStringLiteral("Delete"));
    remove->setAutoRaise(true);
    icons::setIconSize(remove, QSize(20, 20));
    remove->setIcon(icons::appIcon(AppIcon::DeleteOutline, kDeleteRed));
    connect(remove, &QToolButton::clicked, this, &AppointmentCard::deleteRequested);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);
}

// Builds the fixed parts once, then watches the providers and fills the rest through rebuild().
// The order in which pages join the two stacks matters, since rebuild() picks them by index. The
// add button stands outside the layouts and is placed by resizeEvent().
ScheduleScreen::ScheduleScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_repository(container.read(appointmentRepositoryProvider)),
      m_notifications(container.read(notificationServiceProvider)),
      m_body(new QStackedWidget),
      m_error(style::plainLabel(QString(), 14)),
      m_calendar(new ScheduleCalendar),
      m_day(new QStackedWidget),
      m_emptyText(style::plainLabel(QString(), 16, QFont::DemiBold)),
      m_add(new QPushButton(this))
{
    setObjectName(QStringLiteral("ScheduleScreen"));
    const VormeldAdaptive adaptive(this);
    QVBoxLayout *pageLayout = pageColumnOnBackground(this);

    auto *bar = new CustomerAppBar(QStringLiteral("Schedule"));
    QToolButton *search = appBarButton(AppIcon::Search, QStringLiteral("Search"), "searchButton");
    bar->addAction(search);
    connect(search, &QToolButton::clicked, this, [this] { showGlobalSearch(this, m_container); });
    QToolButton *share = appBarButton(AppIcon::Share, QStringLiteral("Share Schedule"), "shareScheduleButton");
    bar->addAction(share);
    connect(share, &QToolButton::clicked, this, [this] { showScheduleShareSheet(this, m_container); });
    pageLayout->addWidget(bar);

    auto *loading = new QWidget;
    loading->setObjectName(QStringLiteral("loader"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new VormeldLoader(80), 0, Qt::AlignCenter);
    // Page 0 of the body, which rebuild() shows until the first list arrives.
    m_body->addWidget(loading);
    m_error->setObjectName(QStringLiteral("errorText"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_body->addWidget(m_error);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(16, 12, 16, 0);
    contentLayout->setSpacing(0);
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("calendarPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#calendarPanel { background: %1; border-radius: 16px; }")
                             .arg(style::css(adaptive.cardBg())));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    m_calendar->setObjectName(QStringLiteral("calendar"));
    panelLayout->addWidget(m_calendar);
    contentLayout->addWidget(panel);
    contentLayout->addSpacing(8);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(style::withAlpha(adaptive.textPrimary(), 0.12))));
    contentLayout->addWidget(line);

    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyDay"));
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    auto *emptyIcon = new QLabel;
    icons::setLabelIcon(emptyIcon, AppIcon::EventAvailable, adaptive.textCaption(), 64);
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    m_emptyText->setObjectName(QStringLiteral("emptyDayText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    setTextColor(m_emptyText, TextColor::Secondary);
    emptyLayout->addWidget(m_emptyText);
    auto *hint = named(style::plainLabel(QStringLiteral("Tap + to schedule one"), 13), "emptyDayHint");
    hint->setAlignment(Qt::AlignCenter);
    setTextColor(hint, TextColor::Hint);
    emptyLayout->addWidget(hint);
    emptyLayout->addStretch();
    // Either side of the day scrolls in what the calendar leaves it: the
    // empty day's picture and texts, too, scroll on a short window instead
    // of being cut.
    const auto dayScroll = [this](const char *name, QWidget *body) {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QLatin1String(name));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        // Passes ownership of the body to the scroll area, which in turn goes to the stack.
        scroll->setWidget(body);
        m_day->addWidget(scroll);
    };
    // Added first, so the empty day is index 0 and the list of cards index 1; rebuild() relies on
    // this.
    dayScroll("emptyDayScroll", empty);

    auto *listBody = new QWidget;
    m_list = new QVBoxLayout(listBody);
    // The add button covers the lowest 76 pixels (56 high, 20 from the edge); the bottom margin of
    // 90 lets the last card scroll clear of it.
    m_list->setContentsMargins(0, 8, 0, 90);
    m_list->setSpacing(10);
    dayScroll("dayList", listBody);
    // The day's list takes what the calendar leaves and scrolls: its own
    // least height (the empty day's picture and texts) would otherwise hold a
    // short window taller than the screen, the calendar's last row cut off.
    m_day->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    contentLayout->addWidget(m_day, 1);
    // Page 2 of the body, after the loader and the error text.
    m_body->addWidget(content);
    pageLayout->addWidget(m_body, 1);

    m_add->setObjectName(QStringLiteral("addButton"));
    m_add->setToolTip(QStringLiteral("New Appointment"));
    m_add->setIcon(icons::appIcon(AppIcon::Add, style::currentScheme().onPrimary)); // on the filled style's primary
    icons::setIconSize(m_add, QSize(24, 24));
    m_add->setFixedSize(56, 56);
    setButtonStyle(m_add, ButtonStyle::Filled);
    m_add->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 0; }"));
    connect(m_add, &QPushButton::clicked, this, &ScheduleScreen::openNewEntry);
    // The button was created before the other children and would lie beneath them without this.
    m_add->raise();

    // Only writes the day, at 00:00 local time; the watcher below stores it and rebuilds, as it
    // does when the day is changed from elsewhere.
    connect(m_calendar, &ScheduleCalendar::dayPicked, this, [this](QDate date) {
        m_container.setState(selectedDayProvider, localDateTime(date, QTime(0, 0)));
    });

    // watch() returns the present value, stored here, and calls back with later ones. Both members
    // must be set before the first rebuild() at the end, which reads them.
    m_selectedDay = m_container.watch(selectedDayProvider, this, [this](const QDateTime &day) {
        m_selectedDay = day;
        rebuild();
    });
    m_entries = m_container.watch(appointmentsProvider, this, [this](const AsyncValue<QList<Row>> &entries) {
        m_entries = entries;
        rebuild();
    });
    // At midnight "today" moves although neither provider has changed, so the tinted day and the
    // empty text need a rebuild of their own.
    m_newDay = std::make_unique<MidnightTimer>(*container.read(clockProvider), [this] { rebuild(); });
    rebuild();
}

void ScheduleScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the button 20 pixels from the right and bottom edges: in a screen of 400 by 700 its
    // corner goes to 324, 624.
    m_add->move(width() - m_add->width() - 20, height() - m_add->height() - 20);
    m_add->raise();
}

void ScheduleScreen::openNewEntry()
{
    // No row means a new entry; the selected day goes along in its place. Editing a card does the
    // reverse and passes the row without a day.
    AppointmentFormDialog::openFor(this, m_container, std::nullopt, m_selectedDay);
}

// Draws the whole state anew from the stored day and entries, so it may be called at any time
// after construction and repeated without harm. With an error or without a value it switches the
// page and leaves calendar and cards as they were.
void ScheduleScreen::rebuild()
{
    // Tested before the value, so a state that holds both shows the error.
    if (m_entries.hasError()) {
        m_error->setText(QStringLiteral("Error: ") + m_entries.errorText());
        m_body->setCurrentWidget(m_error);
        return;
    }
    if (!m_entries.hasValue()) {
        m_body->setCurrentIndex(0);
        return;
    }
    // Read once, so that the calendar, the cards and the empty text agree on the moment and on
    // today.
    const QDateTime now = m_container.read(clockProvider)->now().toLocalTime();
    const QDate day = m_selectedDay.toLocalTime().date();
    const QMap<QDate, QList<Row>> byDay = schedule::entriesByDay(m_entries.value());
    // Holds full counts; the calendar limits the dots itself, so a day with 6 entries is passed as
    // 6 and drawn with 4.
    QMap<QDate, int> markers;
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it)
        markers.insert(it.key(), int(it.value().size()));
    m_calendar->show(day, now.date(), markers);

    // takeAt() hands over the layout item but not its widget, so both are deleted. The closing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A day missing from the map gives an empty list, which leads to the empty page below.
    const QList<Row> entries = byDay.value(day);
    for (const Row &row : entries) {
        auto *card = new AppointmentCard(row, now);
        // The handlers hold their own copy of the row, so they do not depend on `entries`, which
        // ends with this function.
        connect(card, &AppointmentCard::editRequested, this,
                [this, row] { AppointmentFormDialog::openFor(this, m_container, row, std::nullopt); });
        connect(card, &AppointmentCard::deleteRequested, this, [this, row] { confirmDelete(row); });
        connect(card, &AppointmentCard::shareRequested, this, [this, row] { showScheduleShareSheet(this, m_container, row); });
        m_list->addWidget(card);
    }
    // Keeps a few cards at the top instead of spreading them over the height. The clearing loop
    // above removes it again on the next rebuild.
    m_list->addStretch();
    m_emptyText->setText(schedule::emptyDayText(day, now.date()));
    m_day->setCurrentIndex(entries.isEmpty() ? 0 : 1);
    m_body->setCurrentIndex(2);
}

// Asks before deleting and returns at once; the deletion starts from the dialog's confirm signal.
// The row is copied into that handler, so a rebuild that replaces the cards while the question is
// open does not affect it.
void ScheduleScreen::confirmDelete(const Row &row)
{
    auto *dialog = new ConfirmDialog(QStringLiteral("Delete Appointment"), schedule::deleteQuestion(row),
                                     QStringLiteral("Delete"), this);
    dialog->setObjectName(QStringLiteral("deleteDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Confirming must not close the dialog yet: it stays open and busy until deleteEntry() accepts
    // it, and remains for another try after a failure.
    dialog->setAcceptOnConfirm(false);
    // The title carries a red bin before it.
    if (auto *title = dialog->findChild<QLabel *>(QStringLiteral("title"))) {
        if (auto *layout = qobject_cast<QVBoxLayout *>(dialog->layout())) {
            // The title has to leave its old place before it joins the new row; it stays the
            // dialog's child meanwhile.
            layout->removeWidget(title);
            // Within this block `row` is the layout and hides the entry; the handler connected
            // below captures the entry again.
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            auto *bin = new QLabel;
            bin->setObjectName(QStringLiteral("titleIcon"));
            icons::setLabelIcon(bin, AppIcon::Delete, kDeleteRed, 24);
            row->addWidget(bin);
            row->addWidget(title, 1);
            layout->insertLayout(0, row);
        }
    }
    m_deleteDialog = dialog;
    // The guarded pointer turns null when the dialog is deleted, which the coroutine checks after
    // waiting. Nobody awaits the task, so deleteEntry() deals with the failures of its two calls
    // itself.
    connect(dialog, &ConfirmDialog::confirmClicked, this,
            [this, row, dialog = QPointer<ConfirmDialog>(dialog)] { fireAndForget(deleteEntry(row, dialog)); });
    dialog->open();
}

// Takes row and pointer by value: the coroutine goes on after its caller has returned, when
// references to the caller's objects could be dangling.
QCoro::Task<> ScheduleScreen::deleteEntry(Row row, QPointer<ConfirmDialog> dialog)
{
    // The busy state marks a deletion under way, so a second confirm does not start another.
    if (!dialog || dialog->isBusy())
        co_return;
    // Everything needed later is copied into locals before the first wait, because the screen may
    // be gone afterwards. The shared pointers keep repository and service alive, and `self` tells
    // whether the screen still exists.
    QPointer self = this;
    const std::shared_ptr<AppointmentRepository> repository = m_repository;
    const std::shared_ptr<NotificationService> notifications = m_notifications;
    Clock *clock = m_container.read(clockProvider);
    const QString id = row.value(QStringLiteral("id")).toString();
    dialog->setBusy(true);
    // Stays null when the deletion succeeds, which is what the test after the try block goes by.
    std::exception_ptr failure;
    try {
        co_await repository->deleteAppointment(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The entry still exists, so its reminder is left alone. The dialog, if still open,
        // becomes usable again, and the message needs the screen to appear on.
        if (dialog)
            dialog->setBusy(false);
        if (self)
            MessageBar::show(self, QStringLiteral("Delete failed: ") + errorText(failure),
                             MessageBarOptions{MessageKind::Error, {}}, *clock);
        co_return;
    }
    // A deleted entry's reminder would remind of nothing.
    try {
        // Comes after the deletion, so a failed deletion cannot cost a remaining entry its
        // reminder. An error here is just logged: the entry is gone already, and the dialog closes
        // as after a success.
        co_await notifications->cancelReminder(id);
    } catch (...) {
        logUncaughtError(std::current_exception(), QStringLiteral("Cancelling the reminder of a deleted entry"));
    }
    // Checked anew, since the dialog may have been deleted during either wait. The cards are not
    // touched here; they change when the entries provider delivers its next list.
    if (dialog) {
        dialog->setBusy(false);
        dialog->accept();
    }
}

void registerScheduleScreen(ScreenRegistry &registry)
{
    // The route's own data is not used; the screen takes what it shows from the container's
    // providers.
    registry.registerScreen(QStringLiteral("ScheduleScreen"),
                            [](const RouteMatch &, ProviderContainer &c) { return new ScheduleScreen(c); });
}

} // namespace vormeld
