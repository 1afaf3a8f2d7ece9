/*
 * Collects a person's details and stores them as a new customer that carries the company's id. The
 * buttons, the error box and the saving procedure come from SavingDialog; the code here lays them
 * out, checks the name and hands over the write to run. A click on the save button starts add(),
 * and showAddMemberDialog wraps opening, waiting and reading the result into one awaitable call
 * that yields a bool.
 */
#include "features/customers/add_member_dialog.h"

#include "data/repositories/customer_repository.h"
#include "platform/async/fire_and_forget.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/labeled_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace {

// Turns optional entries into values to store: "  " gives none, " Project Manager " gives "Project
// Manager".
std::optional<QString> unlessBlank(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

// The company's name is used for the title and not kept; the id is what add() writes.
AddMemberDialog::AddMemberDialog(ProviderContainer &container, QString companyId, const QString &companyName,
                                 QWidget *parent)
    : SavingDialog(QStringLiteral("Add Member"), parent), m_container(container), m_companyId(std::move(companyId))
{
    setObjectName(QStringLiteral("AddMemberDialog"));
    const QString title = QStringLiteral("Add Team Member to ") + companyName;
    setWindowTitle(title);
    setMinimumWidth(420);

    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("title"));
    // Keeps a company name with characters such as "<" or "&" from being read as rich text.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    setTextStyle(titleLabel, TextStyle::HeadlineSmall);

    const QColor iconColour = VormeldAdaptive(this).textSecondary();
    m_name = addField(QStringLiteral("name"), QStringLiteral("Name *"));
    m_name->lineEdit()->addAction(icons::appIcon(AppIcon::PersonFilled, iconColour), QLineEdit::LeadingPosition);
    m_email = addField(QStringLiteral("email"), QStringLiteral("Email"));
    // A hint for on-screen keyboards, not a check: add() accepts any text as an address or phone
    // number.
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_phone = addField(QStringLiteral("phone"), QStringLiteral("Phone"));
    m_phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_notes = addField(QStringLiteral("notes"), QStringLiteral("Role / Notes"));
    m_notes->lineEdit()->addAction(icons::appIcon(AppIcon::Notes, iconColour), QLineEdit::LeadingPosition);
    m_notes->lineEdit()->setPlaceholderText(QStringLiteral("e.g. Project Manager"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton());
    buttons->addWidget(saveButton());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(titleLabel);
    layout->addSpacing(4);
    // Adding the fields to the layout also gives them their parent, as addField() creates them
    // without one.
    for (LabeledTextField *field : {m_name, m_email, m_phone, m_notes})
        layout->addWidget(field);
    layout->addWidget(errorBox());
    layout->addSpacing(4);
    layout->addLayout(buttons);

    connect(saveButton(), &QPushButton::clicked, this,
            [this] { fireAndForget(add(), QStringLiteral("AddMemberDialog._addMember")); });
}

// The caller must put the returned field into a layout, which then owns it. The object name sits
// on the wrapper, not on the line edit inside.
LabeledTextField *AddMemberDialog::addField(const QString &objectName, const QString &label)
{
    auto *field = new LabeledTextField(label);
    field->setObjectName(objectName);
    return field;
}

// Validates, copies the entries into CustomerFields and lets save() run the write. The fields are
// read before the wait, so later edits do not change what is stored.
QCoro::Task<> AddMemberDialog::add()
{
    // A second click during a running save would otherwise add the same person twice.
    if (isSaving())
        co_return;
    const QString name = m_name->lineEdit()->text().trimmed();
    if (name.isEmpty()) {
        m_name->setError(QStringLiteral("Required"));
        co_return;
    }
    // Removes the "Required" left by an earlier attempt, now that the name is filled in.
    m_name->setError({});

    CustomerFields fields;
    fields.name = name;
    fields.email = unlessBlank(m_email->lineEdit()->text());
    fields.phone = unlessBlank(m_phone->lineEdit()->text());
    fields.notes = unlessBlank(m_notes->lineEdit()->text());
    fields.companyId = m_companyId;
    const std::shared_ptr<CustomerRepository> repository = m_container.read(customerRepositoryProvider);
    // Built before the wait: g++ 12 may destroy a temporary inside co_await twice.
    std::function<QCoro::Task<>()> write = [repository, fields]() -> QCoro::Task<> {
        // The repository and fields are captured by value, so the write does not depend on the
        // dialog. A lambda's captures live in the function object, not in the coroutine's frame,
        // so that object must last until this wait ends.
        co_await repository->createCustomer(fields);
    };
    QCoro::Task<> saving = save(std::move(write));
    co_await std::move(saving);
}

// The strings are taken by value because a coroutine keeps its parameters in its own frame, while
// a reference could dangle after the caller moves on.
QCoro::Task<bool> showAddMemberDialog(QWidget *parent, ProviderContainer &container, QString companyId,
                                      QString companyName)
{
    auto *dialog = new AddMemberDialog(container, std::move(companyId), companyName, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await awaitResult(dialog, &QDialog::finished, int(QDialog::Rejected));
    // Anything but Accepted counts as not added. The result code is all that is read here, since
    // the dialog deletes itself on closing and `dialog` may no longer be valid.
    co_return result == QDialog::Accepted;
}

} // namespace vormeld
