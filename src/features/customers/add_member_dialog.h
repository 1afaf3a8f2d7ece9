#pragma once

#include "ui/widgets/saving_dialog.h"

namespace vormeld {

class LabeledTextField;
class ProviderContainer;

// The modal dialog that adds a person to a company: name (required, "Required"
// when blank after trimming), e-mail, phone and a role or notes, each one line.
// The new customer is written with the trimmed texts, blank ones as null, and
// the company's id. A failed add keeps the entries and shows the error's text
// in the error box; while the add runs nothing closes the dialog, so a
// finished add always closes it with Accepted (see SavingDialog).
class AddMemberDialog : public SavingDialog
{
    Q_OBJECT
public:
    AddMemberDialog(ProviderContainer &container, QString companyId, const QString &companyName,
                    QWidget *parent = nullptr);

private:
    LabeledTextField *addField(const QString &objectName, const QString &label);
    QCoro::Task<> add();

    ProviderContainer &m_container;
    const QString m_companyId;
    LabeledTextField *m_name;
    LabeledTextField *m_email;
    LabeledTextField *m_phone;
    LabeledTextField *m_notes;
};

// Opens the dialog over `parent` and completes when it closes: true when the
// member was added.
QCoro::Task<bool> showAddMemberDialog(QWidget *parent, ProviderContainer &container, QString companyId,
                                      QString companyName);

} // namespace vormeld
