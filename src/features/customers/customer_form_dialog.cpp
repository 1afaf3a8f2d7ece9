/*
 * Builds and runs the modal form that creates a customer or edits an existing record. The
 * constructor lays out the widgets, and addField files each text field under its column name, so
 * that fill and collect reach the texts by column. The birthday and the open state of the extra
 * section live in members, which showBirthday and setExtraOpen carry over to the widgets. save
 * checks the name, takes a snapshot through collect and hands the repository write to
 * SavingDialog. showCustomerForm opens the dialog and turns its result into a bool.
 */
#include "features/customers/customer_form_dialog.h"

#include "data/repositories/customer_repository.h"
#include "features/customers/customer_info.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/format/date_format.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/date_picker.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/labeled_text_field.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vormeld {

using icons::AppIcon;

// Pairs a column name with the widget that edits it. It is defined here, so code that needs the
// complete type has to stay in this file.
struct CustomerFormDialog::Field
{
    // Only the pointer is kept, so the text must outlive the dialog; the callers pass string
    // literals.
    const char *column;
    LabeledTextField *field;
};

namespace {

// The dialog at its tallest; a longer form scrolls inside it.
constexpr int kMostHeight = 640;

// The further text fields: every column but name, e-mail, phone and notes.
constexpr const char *kFurtherColumns[] = {"address_line1", "address_line2", "city",    "state_province",
                                           "postal_code",   "country",       "website", "secondary_email",
                                           "secondary_phone", "tags",        "source"};

QColor iconColour(const QWidget *context) { return VormeldAdaptive(context).textSecondary(); }

// The notes: a text that grows from one line to three and scrolls beyond.
class NotesEdit : public QPlainTextEdit
{
public:
    explicit NotesEdit(QWidget *parent = nullptr) : QPlainTextEdit(parent)
    {
        // Tab moves on to the next field instead of putting a tab character into the notes.
        setTabChangesFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Typing, pasting and setPlainText all change the document size, so the height follows
        // without the dialog's help.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fit(); });
        fit();
    }

protected:
    // A new width can wrap the text into more or fewer lines, so the height is worked out again
    // after the base class has laid out the viewport.
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        fit();
    }

private:
    // Sets the fixed height from the number of laid-out lines. It runs from both the document
    // signal and resizeEvent, so it has to settle once the height is right.
    void fit()
    {
        // The plain-text layout measures its document in lines.
        const int count = int(document()->documentLayout()->documentSize().height());
        // An empty text still gets one line and a text of seven lines gets three.
        const int lines = std::clamp(count, 1, 3);
        // Only a text longer than three lines scrolls.
        setVerticalScrollBarPolicy(count > 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // Border and padding round the text, as laid out once shown; a close
        // estimate before that.
        const int chrome = isVisible() ? std::max(0, height() - viewport()->height()) : 22;
        // With three lines of 16 pixels, a document margin of 4 and a chrome of 22 this gives 48 +
        // 8 + 22 = 78.
        const int wanted = lines * fontMetrics().lineSpacing() + 2 * int(document()->documentMargin()) + chrome;
        // Setting the height causes another resizeEvent and so another call of fit; the comparison
        // ends that cycle.
        if (height() != wanted)
            setFixedHeight(wanted);
    }
};

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the widget's foreground colour, so the style sheet's "color"
    // is what tints it.
    line->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(style::withAlpha(Qt::gray, 0.35))));
    return line;
}

QLabel *sectionLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, TextStyle::TitleSmall);
    setTextColor(label, TextColor::Secondary);
    return label;
}

// Expects text that is trimmed already: it tests for emptiness only, so a string of spaces would
// count as a value.
std::optional<QString> unlessBlank(const QString &trimmed)
{
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// As tall as the form asks, up to `most`: no empty band under a short form,
// and a long one scrolls inside.
void fitToForm(QDialog *dialog, int most)
{
    // The parts are found by object name, so these names must match the ones given to the widgets
    // when the dialog is built.
    auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("formScroll"));
    const auto *title = dialog->findChild<QLabel *>(QStringLiteral("title"));
    const auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"));
    auto *layout = qobject_cast<QBoxLayout *>(dialog->layout());
    // If a part is missing, the dialog keeps the size it has.
    if (!scroll || !scroll->widget() || !title || !cancel || !layout)
        return;
    const QMargins margins = layout->contentsMargins();
    // Everything but the form itself. The two spacings are the gaps between title, scroll area and
    // button row, and the cancel button's height stands for the whole row.
    const int chrome = margins.top() + margins.bottom() + title->sizeHint().height() + cancel->sizeHint().height()
                       + 2 * layout->spacing() + 2 * scroll->frameWidth();
    scroll->widget()->adjustSize();
    // Only the height changes. With a chrome of 150, a form of 300 gives a dialog of 450, while
    // one of 700 is held at 640 and scrolls.
    dialog->resize(dialog->width(), std::min(most, chrome + scroll->widget()->sizeHint().height()));
}

} // namespace

// The layout is built first, then the signals are connected, and only then is an existing record
// filled in, since fill needs the fields that addField has registered.
CustomerFormDialog::CustomerFormDialog(ProviderContainer &container, std::optional<Row> existing,
                                       ExtraDetailsOpenWhen openWhen, QWidget *parent)
    : SavingDialog(existing ? QStringLiteral("Save") : QStringLiteral("Add Customer"), parent),
      m_container(container),
      m_clock(*container.read(clockProvider)),
      m_existing(std::move(existing)),
      m_companySwitch(new QCheckBox(QStringLiteral("This is a company / organization"))),
      m_notes(new NotesEdit),
      m_extraToggle(new QPushButton),
      m_extra(new QWidget),
      m_birthdayText(new QLabel),
      m_clearBirthday(new QToolButton),
      m_birthdayButton(new QPushButton)
{
    setObjectName(QStringLiteral("CustomerFormDialog"));
    const QString title = isEdit() ? QStringLiteral("Edit Customer") : QStringLiteral("New Customer");
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(480);

    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("title"));
    setTextStyle(titleLabel, TextStyle::HeadlineSmall);

    m_companySwitch->setObjectName(QStringLiteral("companySwitch"));

    auto *form = new QWidget;
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 8, 0);
    formLayout->setSpacing(0);
    formLayout->addWidget(m_companySwitch);
    formLayout->addSpacing(12);
    // Kept in a member as well, because setCompany relabels this field and save shows the
    // "Required" error on it.
    m_name = addField(formLayout, "name", QStringLiteral("Name *"), AppIcon::PersonFilled);
    addField(formLayout, "email", QStringLiteral("Email"), AppIcon::EnvelopeBold, Qt::ImhEmailCharactersOnly);
    addField(formLayout, "phone", QStringLiteral("Phone"), AppIcon::Phone, Qt::ImhDialableCharactersOnly);

    auto *notesLabel = new QLabel(QStringLiteral("Notes"));
    notesLabel->setObjectName(QStringLiteral("vormeldFieldLabel"));
    notesLabel->setBuddy(m_notes);
    m_notes->setObjectName(QStringLiteral("notes"));
    formLayout->addWidget(notesLabel);
    formLayout->addSpacing(6);
    formLayout->addWidget(m_notes);
    formLayout->addSpacing(12);

    m_extraToggle->setObjectName(QStringLiteral("extraDetailsToggle"));
    setButtonStyle(m_extraToggle, ButtonStyle::Text);
    formLayout->addWidget(m_extraToggle, 0, Qt::AlignLeft);

    m_extra->setObjectName(QStringLiteral("extraDetails"));
    auto *extraLayout = new QVBoxLayout(m_extra);
    extraLayout->setContentsMargins(0, 8, 0, 0);
    extraLayout->setSpacing(0);
    // Starts a titled group in the extra section: a line, then the heading, with equal space on
    // both sides of the heading.
    const auto section = [extraLayout](const QString &name) {
        extraLayout->addWidget(divider());
        extraLayout->addSpacing(10);
        extraLayout->addWidget(sectionLabel(name));
        extraLayout->addSpacing(10);
    };
    section(QStringLiteral("Address"));
    addField(extraLayout, "address_line1", QStringLiteral("Address Line 1"), AppIcon::LocationPin);
    addField(extraLayout, "address_line2", QStringLiteral("Address Line 2"), AppIcon::LocationPin);
    addField(extraLayout, "city", QStringLiteral("City"), AppIcon::Business);
    addField(extraLayout, "state_province", QStringLiteral("State / Province"), AppIcon::LocationPin);
    addField(extraLayout, "postal_code", QStringLiteral("Postal Code"), AppIcon::EnvelopeBold);
    addField(extraLayout, "country", QStringLiteral("Country"), AppIcon::Globe);
    section(QStringLiteral("More Contact"));
    addField(extraLayout, "website", QStringLiteral("Website"), AppIcon::Globe, Qt::ImhUrlCharactersOnly);
    addField(extraLayout, "secondary_email", QStringLiteral("Secondary Email"), AppIcon::EnvelopeBold,
             Qt::ImhEmailCharactersOnly);
    addField(extraLayout, "secondary_phone", QStringLiteral("Secondary Phone"), AppIcon::Phone,
             Qt::ImhDialableCharactersOnly);
    section(QStringLiteral("Other Info"));

    auto *birthdayRow = new QHBoxLayout;
    birthdayRow->setSpacing(8);
    auto *cake = new QLabel;
    icons::setLabelIcon(cake, AppIcon::Cake, iconColour(this), 22);
    m_birthdayText->setObjectName(QStringLiteral("birthdayText"));
    m_clearBirthday->setObjectName(QStringLiteral("clearBirthdayButton"));
    m_clearBirthday->setToolTip(QStringLiteral("Clear birthday"));
    m_clearBirthday->setIcon(icons::appIcon(AppIcon::CloseBold, iconColour(this)));
    icons::setIconSize(m_clearBirthday, QSize(16, 16));
    m_birthdayButton->setObjectName(QStringLiteral("birthdayButton"));
    setButtonStyle(m_birthdayButton, ButtonStyle::Text);
    birthdayRow->addWidget(cake);
    birthdayRow->addWidget(m_birthdayText, 1);
    birthdayRow->addWidget(m_clearBirthday);
    birthdayRow->addWidget(m_birthdayButton);
    extraLayout->addLayout(birthdayRow);
    extraLayout->addSpacing(12);
    addField(extraLayout, "tags", QStringLiteral("Tags (comma-separated)"), AppIcon::Label);
    addField(extraLayout, "source", QStringLiteral("Source (referral, social, etc.)"), AppIcon::Target);
    formLayout->addWidget(m_extra);

    formLayout->addSpacing(4);
    formLayout->addWidget(errorBox());
    formLayout->addStretch();

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("formScroll"));
    // Lets the form take the scroll area's width; with the horizontal bar switched off, it could
    // not be scrolled sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton());
    buttons->addWidget(saveButton());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 16, 20);
    layout->setSpacing(16);
    layout->addWidget(titleLabel);
    // The stretch gives spare height to the form, so the title and the buttons keep theirs.
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);

    connect(m_companySwitch, &QCheckBox::toggled, this, &CustomerFormDialog::setCompany);
    connect(m_extraToggle, &QPushButton::clicked, this, [this] { setExtraOpen(!m_extraOpen); });
    // Clearing changes only the member and its display; the stored birthday stays until the form
    // is saved.
    connect(m_clearBirthday, &QToolButton::clicked, this, [this] {
        m_birthday.reset();
        showBirthday();
    });
    connect(m_birthdayButton, &QPushButton::clicked, this,
            [this] { fireAndForget(pickBirthday(), QStringLiteral("CustomerFormDialog._pickBirthday")); });
    connect(saveButton(), &QPushButton::clicked, this,
            [this] { fireAndForget(save(), QStringLiteral("CustomerFormDialog._save")); });

    // fill only sets m_extraOpen and m_birthday, so the calls after it are needed to bring the
    // widgets in line. They also set up the empty form of a new customer.
    if (m_existing)
        fill(*m_existing, openWhen);
    // toggled is emitted only when the state changes, so an unchecked switch needs this direct
    // call to set the name field's look.
    setCompany(m_companySwitch->isChecked());
    setExtraOpen(m_extraOpen);
    showBirthday();

    // Sets the width, which fitToForm leaves alone; the height given here is then cut down to what
    // the form needs.
    resize(520, kMostHeight);
    fitToForm(this, kMostHeight);
}

// Defaulted here rather than in the class, because destroying m_fields needs the complete Field
// type.
CustomerFormDialog::~CustomerFormDialog() = default;

// Creates a labelled field, adds it to the given layout and registers it under its column. The
// column also becomes the object name, and its pointer is stored, so it must stay valid as long as
// the dialog.
LabeledTextField *CustomerFormDialog::addField(QLayout *section, const char *column, const QString &label,
                                               AppIcon icon, Qt::InputMethodHints hints)
{
    auto *field = new LabeledTextField(label);
    field->setObjectName(QLatin1String(column));
    // This icon is the line edit's first action; setCompany relies on that when it swaps the icon
    // of the name field.
    field->lineEdit()->addAction(icons::appIcon(icon, iconColour(this)), QLineEdit::LeadingPosition);
    field->lineEdit()->setInputMethodHints(hints);
    section->addWidget(field);
    if (auto *box = qobject_cast<QBoxLayout *>(section))
        box->addSpacing(12);
    m_fields.push_back({column, field});
    return field;
}

// Returns the text as typed, untrimmed. The column must be "notes" or one registered through
// addField, because the search result is used directly.
QString CustomerFormDialog::text(const char *column) const
{
    // The notes live in their own multi-line widget and are not in m_fields.
    if (qstrcmp(column, "notes") == 0)
        return m_notes->toPlainText();
    const auto it = std::find_if(m_fields.cbegin(), m_fields.cend(),
                                 [column](const Field &f) { return qstrcmp(f.column, column) == 0; });
    return it->field->lineEdit()->text();
}

// The counterpart of text for writing; a column that was not registered changes nothing.
void CustomerFormDialog::setText(const char *column, const QString &value)
{
    if (qstrcmp(column, "notes") == 0) {
        m_notes->setPlainText(value);
        return;
    }
    for (const Field &f : m_fields) {
        if (qstrcmp(f.column, column) == 0)
            f.field->lineEdit()->setText(value);
    }
}

// Copies a stored row into the widgets and decides whether the extra section starts open. It does
// not show the birthday or the section itself; the constructor does so afterwards.
void CustomerFormDialog::fill(const Row &existing, ExtraDetailsOpenWhen openWhen)
{
    // A missing, null or non-string value becomes an empty text, so the field is simply blank.
    const auto stored = [&existing](const char *column) {
        const QVariant value = existing.value(QLatin1String(column));
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    for (const char *column : {"name", "email", "phone", "notes"})
        setText(column, stored(column));
    // Becomes true as soon as one of the further columns holds text, so that stored details are
    // not hidden behind the toggle.
    bool anyFurther = false;
    for (const char *column : kFurtherColumns) {
        setText(column, stored(column));
        anyFurther = anyFurther || !stored(column).isEmpty();
    }
    const QVariant company = existing.value(QStringLiteral("is_company"));
    // Only a real boolean true switches this on; a null or a number leaves it off.
    m_companySwitch->setChecked(company.typeId() == QMetaType::Bool && company.toBool());
    const QString birthday = stored("birthday");
    if (!birthday.isEmpty())
        m_birthday = customerinfo::storedDate(birthday);
    // A record whose only extra detail is a birthday opens the section for AnyDetail and stays
    // folded otherwise; a stored city, say, opens it in either case.
    m_extraOpen = anyFurther || (openWhen == ExtraDetailsOpenWhen::AnyDetail && m_birthday.has_value());
}

void CustomerFormDialog::setExtraOpen(bool open)
{
    m_extraOpen = open;
    m_extra->setVisible(open);
    // "&&": a lone ampersand would be taken for a shortcut mark.
    m_extraToggle->setText(open ? QStringLiteral("Hide extra details") : QStringLiteral("Add address, website && more…"));
    m_extraToggle->setIcon(icons::appIcon(open ? AppIcon::ChevronUp : AppIcon::ChevronDown,
                                        palette().color(QPalette::Highlight)));
    // A hidden section adds nothing to the form's size hint, so the fit has to come after
    // setVisible.
    fitToForm(this, kMostHeight);
}

// Changes only the label and icon of the name field; the flag itself stays in the switch, where
// collect reads it.
void CustomerFormDialog::setCompany(bool company)
{
    m_name->setLabel(company ? QStringLiteral("Company Name *") : QStringLiteral("Name *"));
    const QList<QAction *> actions = m_name->lineEdit()->actions();
    if (!actions.isEmpty())
        actions.first()->setIcon(icons::appIcon(company ? AppIcon::Business : AppIcon::PersonFilled, iconColour(this)));
}

// Has to follow each change of m_birthday, since the text and the buttons do not watch it.
void CustomerFormDialog::showBirthday()
{
    m_birthdayText->setText(m_birthday ? QStringLiteral("Birthday: ") + toIsoDate(*m_birthday)
                                       : QStringLiteral("Birthday (optional)"));
    m_clearBirthday->setVisible(m_birthday.has_value());
    m_birthdayButton->setText(m_birthday ? QStringLiteral("Change") : QStringLiteral("Set"));
}

// Takes the form's state as values, so typing after this call does not reach a write already under
// way.
CustomerFields CustomerFormDialog::collect() const
{
    const auto trimmed = [this](const char *column) { return text(column).trimmed(); };
    // An edit passes every text, so a blanked one is stored as null; a new
    // customer leaves blank ones out.
    const auto value = [&](const char *column) {
        // A city of only spaces thus becomes an empty string in an edit and no value for a new
        // customer; " Berlin " becomes "Berlin" in both.
        return isEdit() ? std::optional<QString>(trimmed(column)) : unlessBlank(trimmed(column));
    };
    CustomerFields f;
    // Passed as it is, without the blank handling, since save has already turned away a blank
    // name.
    f.name = trimmed("name");
    f.email = value("email");
    f.phone = value("phone");
    f.notes = value("notes");
    f.isCompany = m_companySwitch->isChecked();
    f.addressLine1 = value("address_line1");
    f.addressLine2 = value("address_line2");
    f.city = value("city");
    f.stateProvince = value("state_province");
    f.postalCode = value("postal_code");
    f.country = value("country");
    f.website = value("website");
    f.secondaryEmail = value("secondary_email");
    f.secondaryPhone = value("secondary_phone");
    f.tags = value("tags");
    f.source = value("source");
    // No value here can mean "never set" or "just cleared"; save passes a separate flag for this
    // when it updates.
    f.birthday = m_birthday;
    return f;
}

// Shows the date picker without blocking and waits for its result; the chosen date goes into
// m_birthday only when the picker is accepted.
QCoro::Task<> CustomerFormDialog::pickBirthday()
{
    // The picker runs from here to today. Without a birthday it starts on 1 January thirty years
    // back, so in 2030 on 2000-01-01; a stored date in 1850 would start it on 1900-01-01.
    const QDate first(1900, 1, 1);
    const QDate today = m_clock.now().date();
    // A stored birthday outside the pickable range starts the picker at its nearest end.
    const QDate initial = std::clamp(m_birthday.value_or(QDate(today.year() - 30, 1, 1)), first, today);
    // The dialog can be destroyed during the wait, so the coroutine must check this pointer before
    // it touches a member again.
    QPointer self = this;
    QPointer<DatePicker> picker = new DatePicker(initial, first, today, this);
    picker->setObjectName(QStringLiteral("birthdayPicker"));
    picker->setWindowTitle(QStringLiteral("Select Birthday"));
    // open returns at once, unlike exec, so the event loop goes on and the coroutine waits below.
    picker->open();
    const int result = co_await awaitResult(picker.data(), &QDialog::finished, int(QDialog::Rejected));
    if (!self)
        co_return;
    if (picker && result == QDialog::Accepted) {
        m_birthday = picker->selectedDate();
        showBirthday();
    }
    // The picker is a child of the dialog and would otherwise pile up with each use. If it is gone
    // already, the pointer is null and this does nothing.
    delete picker;
}

// Checks the form and then leaves the waiting to the base class. The checks run before the first
// wait, so a refused save ends at once with the dialog still open.
QCoro::Task<> CustomerFormDialog::save()
{
    // A second click while a write is running must not start another one, which could create the
    // customer twice.
    if (isSaving())
        co_return;
    // The name is the only field checked here, and spaces alone do not count.
    if (text("name").trimmed().isEmpty()) {
        m_name->setError(QStringLiteral("Required"));
        co_return;
    }
    // Removes the error left by an earlier attempt.
    m_name->setError({});

    // The shared pointer is captured by the write below, so the repository stays alive until the
    // write is over.
    const std::shared_ptr<CustomerRepository> repository = m_container.read(customerRepositoryProvider);
    const CustomerFields fields = collect();
    // Whether an id is present decides between update and create, so an existing row has to carry
    // its "id".
    const std::optional<QString> id =
        m_existing ? std::optional<QString>(m_existing->value(QStringLiteral("id")).toString()) : std::nullopt;
    // Built before the wait: g++ 12 may destroy a temporary inside co_await twice.
    std::function<QCoro::Task<>()> write = [repository, fields, id]() -> QCoro::Task<> {
        // The last argument is true exactly when the form holds no birthday, which lets an update
        // tell a cleared date from one that was merely left out.
        if (id)
            co_await repository->updateCustomer(*id, fields, !fields.birthday.has_value());
        else
            co_await repository->createCustomer(fields);
    };
    // The qualified name picks the base class's save, which takes the write; the plain name would
    // find this method instead.
    QCoro::Task<> saving = SavingDialog::save(std::move(write));
    co_await std::move(saving);
}

// Opens the form and gives true only when it ends as accepted; cancelling gives false, so a caller
// can refresh just after a real save.
QCoro::Task<bool> showCustomerForm(QWidget *parent, ProviderContainer &container, std::optional<Row> existing,
                                   ExtraDetailsOpenWhen openWhen)
{
    auto *dialog = new CustomerFormDialog(container, std::move(existing), openWhen, parent);
    // The dialog deletes itself once closed, so only the result is used after the wait and the
    // pointer is not touched again.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await awaitResult(dialog, &QDialog::finished, int(QDialog::Rejected));
    co_return result == QDialog::Accepted;
}

} // namespace vormeld
