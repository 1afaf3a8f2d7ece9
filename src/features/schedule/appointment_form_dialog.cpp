/*
 * Runs the form in which a calendar entry (appointment, event, meeting or other) is created or
 * edited. The constructor builds the fields once, fills the members from a stored row or from
 * defaults, and then calls the update methods, which copy members into widgets and show what the
 * chosen kind needs. Handlers change a member first and call the matching update method after it.
 * Saving runs from submit through validate to write, which stores the entry, links the customer,
 * sets or cancels the reminder and offers a confirmation mail. Coroutines can outlive the dialog,
 * so they check a QPointer before touching it again.
 */
#include "features/schedule/appointment_form_dialog.h"

#include "data/repositories/appointment_repository.h"
#include "features/conversations/customer_picker.h"
#include "features/customers/customer_providers.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "platform/format/date_format.h"
#include "platform/state/providers.h"
#include "services/email/email_service.h"
#include "services/notification/notification_service.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_colors.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/choice_chips.h"
#include "ui/widgets/date_picker.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/labeled_text_field.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/selection_fade.h"
#include "ui/widgets/time_picker.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace {

const QString kRequired = QStringLiteral("Required");
// QColor takes a plain RGB number as fully opaque; the badge gets its lighter tints through
// withAlpha.
const QColor kLinkGreen(0x2E7D32);
// Minutes, offered as chips whose value is the number itself. These are only the choices on offer:
// a stored duration of 45 has no chip here, yet fillFrom still takes it over.
const QList<int> kDurations{30, 60, 90, 120, 180, 240};
const QList<int> kLeadTimes{15, 30, 60, 120};

QString trimmed(const QLineEdit *edit)
{
    return edit->text().trimmed();
}

// Blank input becomes no value instead of an empty string, so an optional field that was left
// empty reaches the repository as absent. Two spaces give nullopt, and " Hall 2 " gives "Hall 2".
std::optional<QString> nonEmpty(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// The start of a new entry: the preset's date at its hour plus one, on the hour
// (hour 24 is midnight of the next day).
QDateTime firstStart(const QDateTime &preset)
{
    // The minutes are dropped, not rounded: 14:35 gives 15:00, and so does 14:00. A preset of
    // 23:10 reaches hour 24 and gives 00:00 on the following day. A preset at midnight, such as a
    // bare calendar day, starts at 01:00.
    const QDateTime local = preset.toLocalTime();
    const int hour = local.time().hour() + 1;
    return hour < 24 ? localDateTime(local.date(), QTime(hour, 0)) : localDateTime(local.date().addDays(1), QTime(0, 0));
}

// Keeps the local clock time and changes only the day: 14:30:20 on 3 May moved to 5 May gives
// 14:30:00 on 5 May. Building the result from hour and minute, not by adding seconds, keeps the
// shown time the same when the clocks change between the two days.
QDateTime onDate(QDate date, const QDateTime &time)
{
    const QTime wall = time.toLocalTime().time();
    return localDateTime(date, QTime(wall.hour(), wall.minute()));
}

QLabel *formHeading(const QString &text)
{
    auto *label = style::plainLabel(text, 14, QFont::DemiBold);
    label->setContentsMargins(0, 6, 0, 0);
    return label;
}

QFrame *formDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 30);"));
    return line;
}

void leadingIcon(QLineEdit *edit, AppIcon icon)
{
    edit->addAction(icons::appIcon(icon, VormeldAdaptive(edit).textSecondary()), QLineEdit::LeadingPosition);
}

LabeledTextField *textField(const char *name, const QString &label, AppIcon icon, const QString &hint = {})
{
    auto *field = new LabeledTextField(label);
    field->setObjectName(QLatin1String(name));
    field->lineEdit()->setPlaceholderText(hint);
    leadingIcon(field->lineEdit(), icon);
    return field;
}

// A labelled text box of `lines` lines.
QWidget *multiLine(const char *name, const QString &label, const QString &hint, int lines, QPlainTextEdit **edit)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *caption = style::plainLabel(label, 13);
    setTextColor(caption, TextColor::Secondary);
    layout->addWidget(caption);
    *edit = new QPlainTextEdit;
    (*edit)->setObjectName(QLatin1String(name));
    (*edit)->setPlaceholderText(hint);
    (*edit)->setTabChangesFocus(true);
    const int lineHeight = (*edit)->fontMetrics().lineSpacing();
    (*edit)->setFixedHeight(lineHeight * lines + 18);
    layout->addWidget(*edit);
    return box;
}

QPushButton *pickerButton(const char *name, AppIcon icon)
{
    auto *button = new QPushButton;
    button->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
    // could then open a picker. The form's other plain buttons switch it off for the same reason.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(icons::appIcon(icon, style::brandPrimary()));
    setButtonStyle(button, ButtonStyle::Outlined);
    return button;
}

} // namespace

// The base class gets its save button text from `existing`, and m_editing is fixed from it for the
// dialog's whole life. The clock is kept as a reference, so the object behind the provider has to
// outlive the dialog. The platform list must not be empty, because its first entry is the default.
AppointmentFormDialog::AppointmentFormDialog(ProviderContainer &container, std::optional<Row> existing,
                                             std::optional<QDateTime> selectedDay, QWidget *parent)
    : SavingDialog(existing ? QStringLiteral("Save Changes") : QStringLiteral("Schedule"), parent),
      m_container(container),
      m_repository(container.read(appointmentRepositoryProvider)),
      m_notifications(container.read(notificationServiceProvider)),
      m_email(container.read(emailServiceProvider)),
      m_clock(*container.read(clockProvider)),
      m_editing(existing.has_value()),
      m_platform(schedule::meetingPlatforms().first())
{
    setObjectName(QStringLiteral("appointmentFormDialog"));
    resize(560, 760);
    errorBox()->setObjectName(QStringLiteral("errorBox"));

    auto *body = new QWidget;
    auto *form = new QVBoxLayout(body);
    form->setContentsMargins(20, 8, 20, 12);
    form->setSpacing(10);

    buildTypeSelector(form);
    form->addWidget(formDivider());
    buildCustomerLink(form);

    m_label = textField("labelField", QStringLiteral("Label *"), AppIcon::Label,
                        QStringLiteral("e.g. Birthday, Practice, Rehearsal…"));
    form->addWidget(m_label);
    m_name = textField("nameField", QString(), AppIcon::Person);
    form->addWidget(m_name);
    m_title = textField("titleField", QStringLiteral("Title *"), AppIcon::Briefcase);
    form->addWidget(m_title);

    m_location = textField("locationField", QStringLiteral("Location"), AppIcon::LocationPin,
                           QStringLiteral("e.g. Central Park, 123 Main St, Online"));
    form->addWidget(m_location);
    m_durationBox = new QWidget;
    auto *durationLayout = new QVBoxLayout(m_durationBox);
    durationLayout->setContentsMargins(0, 0, 0, 0);
    durationLayout->addWidget(formHeading(QStringLiteral("Duration")));
    m_durationChips = new ChoiceChips;
    m_durationChips->setObjectName(QStringLiteral("durationChips"));
    for (int minutes : kDurations)
        m_durationChips->addChip(schedule::durationLabel(minutes), minutes);
    durationLayout->addWidget(m_durationChips);
    form->addWidget(m_durationBox);
    // The duration is a value of its own: choosing a chip does not move m_end.
    connect(m_durationChips, &ChoiceChips::chosen, this, [this](const QVariant &v) { m_duration = v.toInt(); });
    m_outcomeBox = multiLine("outcomeField", QStringLiteral("What's expected / goal (optional)"),
                             QStringLiteral("e.g. Team bonding, product demo, fundraising target"), 2, &m_outcome);
    form->addWidget(m_outcomeBox);

    m_platformBox = new QWidget;
    auto *platformLayout = new QVBoxLayout(m_platformBox);
    platformLayout->setContentsMargins(0, 0, 0, 0);
    platformLayout->addWidget(formHeading(QStringLiteral("Where is the meeting?")));
    m_platformChips = new ChoiceChips;
    m_platformChips->setObjectName(QStringLiteral("platformChips"));
    for (const QString &platform : schedule::meetingPlatforms())
        m_platformChips->addChip(platform, platform);
    platformLayout->addWidget(m_platformChips);
    form->addWidget(m_platformBox);
    // Only some platforms have a join link, so a new platform runs updateKind again to show or
    // hide the link field.
    connect(m_platformChips, &ChoiceChips::chosen, this, [this](const QVariant &v) {
        m_platform = v.toString();
        updateKind();
    });
    m_link = textField("linkField", QStringLiteral("Join Link (optional)"), AppIcon::Link,
                       QStringLiteral("https://…"));
    // This only tells on-screen keyboards which keys to offer. It does not check the text, which
    // collect merely trims.
    m_link->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    form->addWidget(m_link);

    form->addWidget(multiLine("notesField", QStringLiteral("Notes (optional)"), QString(), 3, &m_notes));

    form->addWidget(formHeading(QStringLiteral("Date & Time")));
    m_dateButton = pickerButton("dateButton", AppIcon::Calendar);
    form->addWidget(m_dateButton);
    auto *timeRow = new QHBoxLayout;
    m_startButton = pickerButton("startButton", AppIcon::Clock);
    m_endButton = pickerButton("endButton", AppIcon::Clock);
    timeRow->addWidget(m_startButton, 1);
    timeRow->addWidget(style::plainLabel(QStringLiteral("→"), 16));
    timeRow->addWidget(m_endButton, 1);
    form->addLayout(timeRow);
    // The pickers are coroutines and a click handler cannot wait for them, so each one is started
    // here and left to finish by itself.
    connect(m_dateButton, &QPushButton::clicked, this, [this] { fireAndForget(pickDate()); });
    connect(m_startButton, &QPushButton::clicked, this, [this] { fireAndForget(pickStart()); });
    connect(m_endButton, &QPushButton::clicked, this, [this] { fireAndForget(pickEnd()); });

    form->addWidget(formDivider());
    auto *reminderRow = new QHBoxLayout;
    auto *bell = new QLabel;
    icons::setLabelIcon(bell, AppIcon::Bell, style::brandPrimary(), 20);
    reminderRow->addWidget(bell);
    reminderRow->addWidget(style::plainLabel(QStringLiteral("Reminder"), 14, QFont::DemiBold), 1);
    m_reminderSwitch = new QCheckBox;
    m_reminderSwitch->setObjectName(QStringLiteral("reminderSwitch"));
    // Set before the signal is connected, so the handler below does not run for it. The switch
    // therefore agrees with m_reminderOn only as long as the member also starts out true.
    m_reminderSwitch->setChecked(true);
    reminderRow->addWidget(m_reminderSwitch);
    form->addLayout(reminderRow);
    m_reminderChips = new ChoiceChips;
    m_reminderChips->setObjectName(QStringLiteral("reminderChips"));
    for (int minutes : kLeadTimes)
        m_reminderChips->addChip(schedule::reminderLabel(minutes), minutes);
    m_reminderChips->setCurrentValue(m_reminderMinutes);
    form->addWidget(m_reminderChips);
    connect(m_reminderChips, &ChoiceChips::chosen, this, [this](const QVariant &v) { m_reminderMinutes = v.toInt(); });
    connect(m_reminderSwitch, &QCheckBox::toggled, this, [this](bool on) {
        m_reminderOn = on;
        m_reminderChips->setVisible(on);
    });

    buildSuggestions(form);
    // The error box, like the cancel and save buttons further down, is created by SavingDialog and
    // only given its place here. It sits inside the scrolled part, below the fields.
    form->addWidget(errorBox());
    form->addStretch();

    // Only the form scrolls. The title and the buttons are added to the outer layout, so they stay
    // in view however small the window gets.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);

    // Left empty here, because updateKind finds this label by its object name and writes the text.
    // Renaming the object would leave the heading blank and the window title empty.
    auto *title = style::plainLabel(QString(), 20, QFont::DemiBold);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setContentsMargins(20, 16, 20, 4);
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(20, 8, 20, 16);
    actions->addStretch();
    actions->addWidget(cancelButton());
    actions->addWidget(saveButton());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(title);
    outer->addWidget(scroll, 1);
    outer->addLayout(actions);
    connect(saveButton(), &QPushButton::clicked, this, [this] { fireAndForget(submit()); });

    // The members must have their values before the chips and the update methods below read them.
    // The widgets must also exist by now, since fillFrom writes straight into the text fields.
    if (existing) {
        fillFrom(*existing);
    } else {
        // A chosen day wins over the current time, and the entry lasts one hour: opened at 09:20
        // without a day, the form offers 10:00 to 11:00.
        m_start = firstStart(selectedDay ? *selectedDay : m_clock.now());
        m_end = m_start.addSecs(60 * 60);
    }
    m_durationChips->setCurrentValue(m_duration);
    m_platformChips->setCurrentValue(m_platform);

    // The list known now is shown at once through the value watch returns, and later changes
    // arrive through the callback. Both take the same path, so a list that loads late needs no
    // special case.
    showCustomers(container.watch(customersProvider, this,
                                  [this](const AsyncValue<RowList> &customers) { showCustomers(customers); }));
    updateKind();
    updateTimes();
    updateLink();
    updateSuggestions();
}

AppointmentFormDialog::~AppointmentFormDialog() = default;

// open() shows the dialog modally and returns at once, without waiting for an answer. The dialog
// deletes itself when it closes, so a caller that keeps the returned pointer must not use it after
// that.
AppointmentFormDialog *AppointmentFormDialog::openFor(QWidget *parent, ProviderContainer &container,
                                                      std::optional<Row> existing,
                                                      std::optional<QDateTime> selectedDay)
{
    auto *dialog = new AppointmentFormDialog(container, std::move(existing), std::move(selectedDay), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// A kind tile between plain (grey icon and label, thin outline) and chosen
// (filled with the kind's colour at 15 %, outlined in it, icon and bold label
// in it), as far as its change has come.
void AppointmentFormDialog::restyleTypeTile(QToolButton *tile, const SelectionFade &fade)
{
    const VormeldAdaptive adaptive(this);
    // The kind is read back from the property set in buildTypeSelector, so EntryTypeExt::name and
    // fromString have to agree for each kind.
    const EntryType type = EntryTypeExt::fromString(tile->property("entryType").toString());
    const QColor kind = EntryTypeExt::color(type);
    const QColor ink = fade.mix(adaptive.textSecondary(), kind);
    tile->setIcon(icons::appIcon(EntryTypeExt::icon(type), ink));
    // Colours can be mixed at any point of the fade, but border width and font weight jump: 1 px
    // and 400 become 2 px and 700 as soon as looksSelected() turns true.
    tile->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: %2px solid %3; border-radius: 12px; "
                                       "color: %4; font-weight: %5; padding: 4px 2px; }")
                            .arg(style::css(fade.mix(QColor(Qt::transparent), style::withAlpha(kind, 0.15))),
                                 QString::number(fade.looksSelected() ? 2 : 1),
                                 style::css(fade.mix(adaptive.borderNormal(), kind)), style::css(ink),
                                 QString::number(fade.looksSelected() ? 700 : 400)));
}

// Fills m_tiles and m_tileFades in step, so that one index finds a tile and its fade in both
// lists. updateKind relies on this when it walks them.
void AppointmentFormDialog::buildTypeSelector(QVBoxLayout *form)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (EntryType type : EntryTypeExt::all()) {
        auto *tile = new QToolButton;
        tile->setText(EntryTypeExt::label(type));
        tile->setObjectName(QStringLiteral("typeTile"));
        tile->setProperty("entryType", EntryTypeExt::name(type));
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setFixedHeight(68);
        icons::setIconSize(tile, QSize(24, 24));
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(tile, &QToolButton::clicked, this, [this, type] { setEntryType(type); });
        row->addWidget(tile, 1);
        m_tiles << tile;
        // The tile is already in its list, so size() - 1 is its own index: 0 for the first tile.
        // The fade joins its list only after it has been constructed, which means the callback
        // must not run from within the constructor, or at(i) would be out of range.
        m_tileFades << new SelectionFade(tile, 180, [this, i = m_tiles.size() - 1] {
            restyleTypeTile(m_tiles.at(i), *m_tileFades.at(i));
        });
    }
    form->addLayout(row);
}

// Builds three views for one place: the badge of a linked customer, the button that starts a
// search, and the picker. The handlers here only set m_linkedId, m_linkedName and m_searching;
// updateLink then decides which view is visible.
void AppointmentFormDialog::buildCustomerLink(QVBoxLayout *form)
{
    m_customerLink = new QWidget;
    m_customerLink->setObjectName(QStringLiteral("customerLink"));
    auto *layout = new QVBoxLayout(m_customerLink);
    layout->setContentsMargins(0, 0, 0, 0);

    m_linkedBadge = new QFrame;
    m_linkedBadge->setObjectName(QStringLiteral("linkedBadge"));
    // QLabel is itself a QFrame, so a rule without the object name would also draw the border
    // around the icon and the text in the badge.
    m_linkedBadge->setStyleSheet(QStringLiteral("QFrame#linkedBadge { background: %1; border: 1px solid %2; "
                                                "border-radius: 8px; }")
                                     .arg(style::css(style::withAlpha(kLinkGreen, 0.10)),
                                          style::css(style::withAlpha(kLinkGreen, 0.40))));
    auto *badge = new QHBoxLayout(m_linkedBadge);
    badge->setContentsMargins(10, 4, 4, 4);
    auto *linkIcon = new QLabel;
    icons::setLabelIcon(linkIcon, AppIcon::Link, kLinkGreen, 18);
    linkIcon->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    badge->addWidget(linkIcon);
    m_linkedText = style::plainLabel(QString(), 13, QFont::DemiBold);
    m_linkedText->setObjectName(QStringLiteral("linkedText"));
    m_linkedText->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;")
                                    .arg(style::css(kLinkGreen)));
    badge->addWidget(m_linkedText, 1);
    auto *unlink = new QToolButton;
    unlink->setObjectName(QStringLiteral("unlinkButton"));
    unlink->setToolTip(QStringLiteral("Unlink"));
    unlink->setAutoRaise(true);
    unlink->setIcon(icons::appIcon(AppIcon::Close, kLinkGreen));
    badge->addWidget(unlink);
    layout->addWidget(m_linkedBadge, 0, Qt::AlignLeft);

    m_linkButton = new QPushButton(QStringLiteral("Link to existing customer"));
    m_linkButton->setObjectName(QStringLiteral("linkCustomerButton"));
    m_linkButton->setAutoDefault(false);
    m_linkButton->setCursor(Qt::PointingHandCursor);
    m_linkButton->setIcon(icons::appIcon(AppIcon::PersonSearch, style::brandPrimary()));
    setButtonStyle(m_linkButton, ButtonStyle::Text);
    layout->addWidget(m_linkButton, 0, Qt::AlignLeft);

    m_picker = new CustomerPicker(m_customerLink, {.maxListHeight = 140, .avatarSide = 32, .showEmail = true});
    m_picker->setObjectName(QStringLiteral("customerPicker"));
    // Replaces the picker's own wording for an empty list. If the picker has no label of that
    // name, its text simply stays.
    if (auto *none = m_picker->findChild<QLabel *>(QStringLiteral("noCustomersText")))
        none->setText(QStringLiteral("No customers yet."));
    layout->addWidget(m_picker);
    form->addWidget(m_customerLink);

    // Only the link is dropped. The name copied into the name field stays, since it may still be
    // right for an entry without a linked customer.
    connect(unlink, &QToolButton::clicked, this, [this] {
        m_linkedId.reset();
        m_linkedName.reset();
        updateLink();
    });
    connect(m_linkButton, &QPushButton::clicked, this, [this] {
        m_searching = true;
        // An empty search text matches all customers, so the picker opens with the full list
        // instead of an empty one.
        filterCustomers(QString());
        updateLink();
        m_picker->searchField()->setFocus();
    });
    connect(m_picker, &CustomerPicker::searchEdited, this, &AppointmentFormDialog::filterCustomers);
    // Closing ends the search without touching a link. The rows are emptied after the search
    // field, so none are left over even if clearing the field sets off another search.
    connect(m_picker, &CustomerPicker::closeRequested, this, [this] {
        m_searching = false;
        m_picker->searchField()->clear();
        m_picker->setCustomers({}, false);
        updateLink();
    });
    connect(m_picker, &CustomerPicker::customerPicked, this, [this](const Row &picked) {
        const Row customer = picked; // the picker's rows are cleared below
        m_linkedId = customer.value(QStringLiteral("id")).toString();
        m_linkedName = customer.value(QStringLiteral("name")).toString();
        // The name is copied once. Editing the field afterwards changes neither m_linkedId nor the
        // name on the badge.
        m_name->lineEdit()->setText(*m_linkedName);
        m_searching = false;
        m_picker->searchField()->clear();
        m_picker->setCustomers({}, false);
        updateLink();
    });
}

// Builds the button and an empty box below it. The rows inside come from updateSuggestions, which
// needs both to exist.
void AppointmentFormDialog::buildSuggestions(QVBoxLayout *form)
{
    m_suggestButton = new BusyButton(QStringLiteral("AI Suggest Available Times"));
    m_suggestButton->setObjectName(QStringLiteral("suggestButton"));
    m_suggestButton->setAutoDefault(false);
    m_suggestButton->setCursor(Qt::PointingHandCursor);
    m_suggestButton->setIcon(icons::appIcon(AppIcon::Sparkles, material::deepPurple500));
    m_suggestButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1; "
                                                  "font-weight: 600; padding: 6px 8px; min-height: 24px; }")
                                       .arg(style::css(material::deepPurple500)));
    form->addWidget(m_suggestButton, 0, Qt::AlignLeft);
    connect(m_suggestButton, &QPushButton::clicked, this, [this] { fireAndForget(loadSuggestions()); });

    m_suggestionBox = new QWidget;
    m_suggestionBox->setObjectName(QStringLiteral("suggestions"));
    m_suggestionList = new QVBoxLayout(m_suggestionBox);
    m_suggestionList->setContentsMargins(0, 0, 0, 0);
    m_suggestionList->setSpacing(6);
    form->addWidget(m_suggestionBox);
}

// Copies a stored row into fields and members without refreshing anything else; the constructor
// does that afterwards. A missing or null column reads as an empty string, so its field is simply
// left blank.
void AppointmentFormDialog::fillFrom(const Row &row)
{
    const auto text = [&row](const char *column) { return row.value(QLatin1String(column)).toString(); };
    // From here on write updates this entry instead of creating another one.
    m_entryId = text("id");
    m_name->lineEdit()->setText(text("customer_name"));
    m_title->lineEdit()->setText(text("title"));
    m_notes->setPlainText(text("description"));
    m_location->lineEdit()->setText(text("location"));
    m_outcome->setPlainText(text("expected_outcome"));
    m_link->lineEdit()->setText(text("meeting_link"));
    m_label->lineEdit()->setText(text("custom_label"));
    m_type = EntryTypeExt::fromString(text("entry_type"));
    const QVariant duration = row.value(QStringLiteral("duration_minutes"));
    // Null, zero and negative durations are passed over, and the default stays in place.
    if (!duration.isNull() && duration.toInt() > 0)
        m_duration = duration.toInt();
    if (!text("meeting_platform").isEmpty())
        m_platform = text("meeting_platform");
    // A row without both times opens on the times a new entry gets.
    const auto start = schedule::entryStart(row);
    const auto end = schedule::entryEnd(row);
    if (start && end) {
        m_start = *start;
        m_end = *end;
    } else {
        m_start = firstStart(m_clock.now());
        m_end = m_start.addSecs(60 * 60);
    }
}

void AppointmentFormDialog::setEntryType(EntryType type)
{
    m_type = type;
    updateKind();
}

// Brings the dialog in line with m_type and m_platform: heading, tiles, visible fields, and the
// wording of the name and title fields. It only shows and hides, so text typed for one kind is
// still there when the user switches away and back.
void AppointmentFormDialog::updateKind()
{
    auto *title = findChild<QLabel *>(QStringLiteral("dialogTitle"));
    if (title)
        title->setText(m_editing ? QStringLiteral("Edit ") + EntryTypeExt::label(m_type) : QStringLiteral("New Entry"));
    setWindowTitle(title ? title->text() : QString());
    const VormeldAdaptive adaptive(this);
    for (int i = 0; i < m_tiles.size(); ++i) {
        const EntryType type = EntryTypeExt::fromString(m_tiles.at(i)->property("entryType").toString());
        // setSelected tells the fade which way to go, and the restyle right after it draws the
        // tile as it stands at this moment. This also gives the tiles their first look when the
        // constructor calls this method.
        m_tileFades.at(i)->setSelected(type == m_type);
        restyleTypeTile(m_tiles.at(i), *m_tileFades.at(i));
    }

    const bool appointment = m_type == EntryType::appointment;
    const bool event = m_type == EntryType::event;
    const bool meeting = m_type == EntryType::meeting;
    const bool other = m_type == EntryType::other;
    m_customerLink->setVisible(appointment);
    m_label->setVisible(other);
    m_title->setVisible(!other);
    m_location->setVisible(event);
    m_durationBox->setVisible(event);
    m_outcomeBox->setVisible(event);
    m_platformBox->setVisible(meeting);
    // Two conditions, because the kind and the platform change independently of each other: a
    // meeting on a platform without links hides the field too.
    m_link->setVisible(meeting && schedule::platformHasLink(m_platform));

    switch (m_type) {
    case EntryType::appointment:
        m_name->setLabel(QStringLiteral("Customer Name *"));
        m_title->lineEdit()->setPlaceholderText(QStringLiteral("e.g. Network setup, Consultation"));
        break;
    case EntryType::event:
        m_name->setLabel(QStringLiteral("Organizer / Host Name"));
        m_title->lineEdit()->setPlaceholderText(QStringLiteral("e.g. Team BBQ, Birthday Party, Conference"));
        break;
    case EntryType::meeting:
        m_name->setLabel(QStringLiteral("Attendee / Contact Name"));
        m_title->lineEdit()->setPlaceholderText(QStringLiteral("e.g. Q1 Review, Project Kickoff"));
        break;
    // The title field is hidden for this kind, so its placeholder is left as it was.
    case EntryType::other:
        m_name->setLabel(QStringLiteral("Person / Group Name (optional)"));
        break;
    }
    // An error under a field of another kind no longer applies.
    for (LabeledTextField *field : {m_name, m_title, m_label})
        field->setError({});
}

void AppointmentFormDialog::updateTimes()
{
    m_dateButton->setText(formatDateTime(m_start, u"EEE, MMM d, yyyy"));
    m_startButton->setText(formatDateTime(m_start, u"h:mm a"));
    m_endButton->setText(formatDateTime(m_end, u"h:mm a"));
}

// At most one of the three views is visible. A linked id wins and shows the badge; without one,
// m_searching chooses between the picker and the link button.
void AppointmentFormDialog::updateLink()
{
    m_linkedBadge->setVisible(m_linkedId.has_value());
    if (m_linkedName)
        m_linkedText->setText(QStringLiteral("Linked to: ") + *m_linkedName);
    m_linkButton->setVisible(!m_linkedId && !m_searching);
    m_picker->setVisible(!m_linkedId && m_searching);
}

void AppointmentFormDialog::showCustomers(const AsyncValue<RowList> &customers)
{
    // A list that is still loading or has failed counts as empty.
    m_customers = customers.hasValue() && !customers.hasError() ? customers.value().toList() : QList<Row>();
    // With the picker open, a list that has just arrived or changed is filtered again by the text
    // already typed, so the rows on screen do not go stale.
    if (m_searching)
        filterCustomers(m_picker->searchField()->text());
}

// Looks for the typed text anywhere in the name, ignoring case: "ann" finds both "Anna" and
// "Joanna". Text of nothing but spaces counts as no filter. Otherwise the spaces are part of the
// search, so "ann " with a trailing space does not find "Anna".
void AppointmentFormDialog::filterCustomers(const QString &text)
{
    const QString needle = text.toLower();
    QList<Row> found;
    for (const Row &customer : m_customers) {
        if (text.trimmed().isEmpty() || customer.value(QStringLiteral("name")).toString().toLower().contains(needle))
            found << customer;
    }
    // The flag tells "there are no customers" from "none match". It is true only when the whole
    // list is empty, so three customers and a search that finds none of them give false.
    m_picker->setCustomers(found, m_customers.isEmpty() && found.isEmpty());
}

// Rebuilds the suggestion rows from m_suggestions, m_suggestionsShown and m_suggestionsLoading.
// Call it after changing any of them, as nothing else refreshes this part of the form.
void AppointmentFormDialog::updateSuggestions()
{
    m_suggestButton->setBusy(m_suggestionsLoading);
    // Taking an item out of a layout passes it to the caller, and deleting the item does not
    // delete its widget, so both are deleted here.
    while (QLayoutItem *item = m_suggestionList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_suggestionBox->setVisible(m_suggestionsShown);
    if (!m_suggestionsShown)
        return;
    if (m_suggestions.isEmpty()) {
        // During a first search the list is empty only because no answer has come yet, so the text
        // waits until loading has ended.
        if (!m_suggestionsLoading) {
            // The 14 days are only wording: loadSuggestions passes no range to the repository, so
            // a change of the searched period has to be repeated here.
            auto *none = style::plainLabel(QStringLiteral("No available slots found in the next 14 days."), 13);
            none->setObjectName(QStringLiteral("noSlotsText"));
            setTextColor(none, TextColor::Secondary);
            m_suggestionList->addWidget(none);
        }
        return;
    }
    for (const QDateTime &slot : m_suggestions) {
        auto *box = new QPushButton;
        box->setObjectName(QStringLiteral("slot"));
        box->setAutoDefault(false);
        box->setCursor(Qt::PointingHandCursor);
        // QPushButton works out its size from its own text and icon and ignores a layout placed
        // inside it. Without a minimum height the two lines of text would be squeezed.
        setButtonMinimumHeight(box, 58);
        box->setStyleSheet(QStringLiteral("QPushButton#slot { background: %1; border: 1px solid %2; border-radius: 10px; }")
                               .arg(style::css(style::withAlpha(material::deepPurple500, 0.06)),
                                    style::css(style::withAlpha(material::deepPurple500, 0.30))));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 6, 12, 6);
        auto *check = new QLabel;
        icons::setLabelIcon(check, AppIcon::CheckCircle, material::deepPurple500, 20);
        row->addWidget(check);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *day = style::plainLabel(formatDateTime(slot, u"EEE, MMM d"), 13, QFont::Bold);
        day->setObjectName(QStringLiteral("slotDay"));
        texts->addWidget(day);
        // A slot is only a start time. The hour added here has to match the one in
        // applySuggestion, or the entry would get another end than the row promised.
        auto *hours = style::plainLabel(formatDateTime(slot, u"h:mm a") + QStringLiteral(" – ")
                                            + formatDateTime(slot.addSecs(60 * 60), u"h:mm a"),
                                        12);
        hours->setObjectName(QStringLiteral("slotHours"));
        texts->addWidget(hours);
        row->addLayout(texts, 1);
        // The labels lie on top of the button. Letting the mouse through leaves pressing and
        // hovering to the button itself.
        for (QLabel *label : {check, day, hours})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The slot is captured by value, because a later search may replace m_suggestions.
        connect(box, &QPushButton::clicked, this, [this, slot] { applySuggestion(slot); });
        m_suggestionList->addWidget(box);
    }
}

// Moves start and end to the same day and keeps their clock times. An entry from 23:30 to 00:30
// would then end before it starts, so the end is set to one hour after the start, which is 00:30
// on the next day again.
void AppointmentFormDialog::applyDate(QDate date)
{
    m_start = onDate(date, m_start);
    m_end = onDate(date, m_end);
    if (m_end <= m_start)
        m_end = m_start.addSecs(60 * 60);
    updateTimes();
}

// The end stays where it is while it is still later than the start. For an entry from 10:00 to
// 11:00, a new start of 10:30 leaves the end at 11:00, but a start of 11:00 moves it to 12:00.
void AppointmentFormDialog::applyStartTime(QTime time)
{
    m_start = localDateTime(m_start.toLocalTime().date(), QTime(time.hour(), time.minute()));
    if (m_end <= m_start)
        m_end = m_start.addSecs(60 * 60);
    updateTimes();
}

// Unlike a new start, an end that does not fit is refused and the old one stays. The time is
// placed on the day of the current end and must be strictly later than the start, so an equal time
// is refused too. The result tells whether the end was taken.
bool AppointmentFormDialog::applyEndTime(QTime time)
{
    const QDateTime candidate = localDateTime(m_end.toLocalTime().date(), QTime(time.hour(), time.minute()));
    if (candidate <= m_start) {
        MessageBarOptions options;
        options.duration = std::chrono::seconds(4);
        MessageBar::show(this, QStringLiteral("End time must be after start time."), options, m_clock);
        return false;
    }
    m_end = candidate;
    updateTimes();
    return true;
}

// Takes over the slot as a one-hour entry and folds the list away. The slots stay in
// m_suggestions; only their display is switched off.
void AppointmentFormDialog::applySuggestion(const QDateTime &start)
{
    m_start = start.toLocalTime();
    m_end = m_start.addSecs(60 * 60);
    m_suggestionsShown = false;
    updateTimes();
    updateSuggestions();
}

QCoro::Task<> AppointmentFormDialog::pickDate()
{
    // The dialog may be closed and deleted while the picker is open. The QPointer turns null then,
    // and the check after the wait comes before any member is used.
    QPointer self = this;
    const QDate today = m_clock.now().toLocalTime().date();
    // Days from 365 before today to 730 after it can be chosen, counted from the clock's local
    // date and not from the entry's own day. A picker closed without a choice gives no date, and
    // nothing changes.
    const auto date = co_await DatePicker::pick(this, m_start.date(), today.addDays(-365), today.addDays(730));
    if (self && date)
        applyDate(*date);
}

QCoro::Task<> AppointmentFormDialog::pickStart()
{
    QPointer self = this;
    const auto time = co_await TimePicker::pick(this, m_start.time());
    if (self && time)
        applyStartTime(*time);
}

QCoro::Task<> AppointmentFormDialog::pickEnd()
{
    QPointer self = this;
    const auto time = co_await TimePicker::pick(this, m_end.time());
    if (self && time)
        applyEndTime(*time);
}

// Asks the repository for free slots and shows them below the button. The two flags are set before
// the wait so that the busy state is visible at once. Slots from an earlier search stay on screen
// until new ones replace them.
QCoro::Task<> AppointmentFormDialog::loadSuggestions()
{
    // A second start during a running search ends here, so two answers cannot overwrite each
    // other.
    if (m_suggestionsLoading)
        co_return;
    QPointer self = this;
    // A copy in the coroutine's frame keeps the repository alive during the call even if the
    // dialog and its member are gone.
    const std::shared_ptr<AppointmentRepository> repository = m_repository;
    m_suggestionsLoading = true;
    m_suggestionsShown = true;
    updateSuggestions();
    std::exception_ptr failure;
    QList<QDateTime> found;
    try {
        found = co_await repository->suggestAvailableSlots();
    } catch (...) {
        // The exception is only stored here, so that success and failure both pass the check for
        // the dialog before a member or the error box is touched.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_suggestionsLoading = false;
    // A failure keeps the list as it was and says what went wrong, so that an
    // empty list never reads as "nothing free".
    const QString failed = QStringLiteral("Could not load suggestions: ");
    if (failure) {
        errorBox()->setText(failed + errorText(failure));
    } else {
        m_suggestions = found;
        // A later success answers an earlier failure; any other error stays.
        if (errorBox()->text().startsWith(failed))
            errorBox()->setText(QString());
    }
    updateSuggestions();
}

// Checks the required fields of the chosen kind: name and title for an appointment, title for an
// event or a meeting, label for other. A field that is not required gets its error cleared on the
// same pass.
bool AppointmentFormDialog::validate()
{
    const auto require = [](LabeledTextField *field, bool required) {
        const bool missing = required && trimmed(field->lineEdit()).isEmpty();
        field->setError(missing ? kRequired : QString());
        return !missing;
    };
    bool ok = require(m_name, m_type == EntryType::appointment);
    // require stands before `&& ok` so that it runs even after an earlier field has failed. With
    // name and title both blank, both get marked in one go; the other order would stop at the
    // first.
    ok = require(m_title, m_type != EntryType::other) && ok;
    ok = require(m_label, m_type == EntryType::other) && ok;
    return ok;
}

// Reads the form without changing it. Text typed for another kind may still sit in a hidden field,
// so the switch takes the special fields of the chosen kind only: a location typed for an event is
// not saved once the entry has become a meeting.
AppointmentValues AppointmentFormDialog::collect() const
{
    AppointmentValues values;
    values.customerName = trimmed(m_name->lineEdit());
    // An entry of kind other is known by its label, so a title left over in the hidden field is
    // not passed on.
    values.title = m_type == EntryType::other ? QString() : trimmed(m_title->lineEdit());
    values.description = nonEmpty(m_notes->toPlainText());
    values.start = m_start;
    values.end = m_end;
    values.entryType = EntryTypeExt::name(m_type);
    switch (m_type) {
    case EntryType::event:
        values.location = nonEmpty(m_location->lineEdit()->text());
        values.expectedOutcome = nonEmpty(m_outcome->toPlainText());
        values.durationMinutes = m_duration;
        break;
    case EntryType::meeting:
        values.meetingPlatform = m_platform;
        values.meetingLink = nonEmpty(m_link->lineEdit()->text());
        break;
    case EntryType::other:
        values.customLabel = nonEmpty(m_label->lineEdit()->text());
        break;
    case EntryType::appointment:
        break;
    }
    return values;
}

// Checks first and then hands write to SavingDialog's save as a callback. While a save is running
// another click does nothing, not even to the error marks. No member is used after the wait, so it
// does not matter here whether the dialog still exists.
QCoro::Task<> AppointmentFormDialog::submit()
{
    if (isSaving() || !validate())
        co_return;
    std::function<QCoro::Task<>()> writing = [this] { return write(); };
    QCoro::Task<> saving = save(std::move(writing));
    co_await std::move(saving);
}

QCoro::Task<> AppointmentFormDialog::write()
{
    // What the later steps need is copied before the first wait. Changes made in the form
    // meanwhile cannot mix into this save, and the copies stay valid if the dialog is deleted. The
    // shared pointers keep both services alive for the same reason.
    QPointer self = this;
    const std::shared_ptr<AppointmentRepository> repository = m_repository;
    const std::shared_ptr<NotificationService> notifications = m_notifications;
    const AppointmentValues values = collect();
    const std::optional<QString> customerId = m_linkedId;
    const bool reminderOn = m_reminderOn;
    const int leadMinutes = m_reminderMinutes;
    // An entry of kind other has no title: its reminder carries its label.
    const QString reminderTitle = m_type == EntryType::other ? values.customLabel.value_or(QString()) : values.title;

    QString id;
    // The id decides, not m_editing: a new entry whose reminder failed already has an id on the
    // next attempt, while m_editing is still false.
    if (m_entryId) {
        id = *m_entryId;
        co_await repository->updateAppointment(id, values);
    } else {
        const Row created = co_await repository->createAppointment(values);
        id = created.value(QStringLiteral("id")).toString();
        // The next statement writes to a member, so the dialog has to be there still.
        if (!self)
            co_return;
        // A later failure leaves the entry stored: a retried save updates it.
        m_entryId = id;
    }
    // Linking needs the entry's id and therefore follows the store. It is the one step whose
    // failure is swallowed; an exception from storing or from the reminder leaves this coroutine
    // and reaches save.
    if (customerId) {
        try {
            co_await repository->linkToCustomer(id, *customerId);
        } catch (...) {
            // The entry stands without its customer link.
        }
    }
    // Switched off means cancelled, not skipped, because an edited entry may still have a reminder
    // from an earlier save.
    if (reminderOn)
        co_await notifications->scheduleAppointmentReminder(id, values.start, values.customerName, leadMinutes,
                                                            reminderTitle);
    else
        co_await notifications->cancelReminder(id);
    if (!self)
        co_return;
    showSavedBar(id);
}

void AppointmentFormDialog::showSavedBar(const QString &entryId)
{
    // The bar belongs to the window beneath, so it outlives the dialog; so does
    // the confirmation's outcome.
    QWidget *page = parentWidget() ? parentWidget() : this;
    // The bar stays for five seconds and the mail may take longer, so the window is held weakly
    // and can disappear in between. For a dialog without a parent, window() is the dialog itself.
    QPointer<QWidget> anchor = page->window();
    MessageBarOptions options;
    options.duration = std::chrono::seconds(5);
    options.action = MessageBarOptions::Action{
        QStringLiteral("Send Confirmation"),
        [email = m_email, entryId, anchor, clock = &m_clock] {
            fireAndForget(sendConfirmation(email, entryId, anchor, clock));
        }};
    MessageBar::show(page, QStringLiteral("Saved!"), options, m_clock);
}

// The parameters are taken by value so that the coroutine's frame owns them. A reference into the
// button's callback could dangle once the bar is gone.
QCoro::Task<> sendConfirmation(std::shared_ptr<EmailService> email, QString entryId, QPointer<QWidget> anchor,
                               Clock *clock)
{
    QString text;
    MessageBarOptions options;
    try {
        co_await email->sendAppointmentConfirmation(entryId);
        text = QStringLiteral("Confirmation email sent!");
        options.duration = std::chrono::seconds(4);
    } catch (...) {
        text = QStringLiteral("Could not send email: ") + errorText(std::current_exception());
        options.kind = MessageKind::Error;
    }
    // If the window has closed meanwhile, the outcome is dropped without a message; the mail
    // itself is not affected.
    if (anchor)
        MessageBar::show(anchor, text, options, *clock);
}

} // namespace vormeld
