#pragma once

#include "ui/widgets/saving_dialog.h"
#include "platform/backend/json.h"

#include <QCoroTask>
#include <QDate>

#include <optional>

class QCheckBox;
class QLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace vormeld {

namespace icons {
enum class AppIcon;
}

class Clock;
class LabeledTextField;
class ProviderContainer;
struct CustomerFields;

// Which stored details open the form's extra-details section at first: any of
// the further text fields or a birthday (the customer list's form), or the
// further text fields alone (the customer page's own edit form).
enum class ExtraDetailsOpenWhen { AnyDetail, TextDetails };

// The modal form that adds a customer (without `existing`) or edits one, a
// person or a company, and saves it through the customer repository.
//
// Only the name is validated ("Required" when blank), and only on saving. A new
// customer is written with its trimmed texts, blank ones left out (e-mail, phone
// and notes as null). An edit writes every field: blank texts, e-mail, phone and
// notes included, are stored as null, and a birthday that was cleared as null.
// A failed save keeps the entries and shows the error's text in the error box.
// While a save runs, "Cancel", the save button, Escape and the window's close
// button do nothing. Closes with Accepted after a save, Rejected otherwise.
class CustomerFormDialog : public SavingDialog
{
    Q_OBJECT
public:
    CustomerFormDialog(ProviderContainer &container, std::optional<Row> existing,
                       ExtraDetailsOpenWhen openWhen = ExtraDetailsOpenWhen::AnyDetail, QWidget *parent = nullptr);
    ~CustomerFormDialog() override;

    bool isEdit() const { return m_existing.has_value(); }
    bool isExtraDetailsOpen() const { return m_extraOpen; }
    std::optional<QDate> birthday() const { return m_birthday; }

private:
    struct Field;

    LabeledTextField *addField(QLayout *section, const char *column, const QString &label, icons::AppIcon icon,
                               Qt::InputMethodHints hints = {});
    QString text(const char *column) const;
    void setText(const char *column, const QString &text);
    void fill(const Row &existing, ExtraDetailsOpenWhen openWhen);
    void setExtraOpen(bool open);
    void setCompany(bool company);
    void showBirthday();
    CustomerFields collect() const;
    QCoro::Task<> pickBirthday();
    QCoro::Task<> save();

    ProviderContainer &m_container;
    Clock &m_clock;
    const std::optional<Row> m_existing;
    std::vector<Field> m_fields;
    QCheckBox *m_companySwitch;
    LabeledTextField *m_name;
    QPlainTextEdit *m_notes;
    QPushButton *m_extraToggle;
    QWidget *m_extra;
    QLabel *m_birthdayText;
    QToolButton *m_clearBirthday;
    QPushButton *m_birthdayButton;
    std::optional<QDate> m_birthday;
    bool m_extraOpen = false;
};

// Opens the form as a modal dialog over `parent` and completes when it closes:
// true when the customer was saved. The lists that show customers follow the
// change through their own stream or refresh.
QCoro::Task<bool> showCustomerForm(QWidget *parent, ProviderContainer &container, std::optional<Row> existing = {},
                                   ExtraDetailsOpenWhen openWhen = ExtraDetailsOpenWhen::AnyDetail);

} // namespace vormeld
