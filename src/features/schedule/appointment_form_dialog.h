#pragma once

#include "features/schedule/entry_kinds.h"
#include "platform/backend/json.h"
#include "platform/backend/row_list.h"
#include "platform/state/async_value.h"
#include "ui/widgets/saving_dialog.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vormeld {

class AppointmentRepository;
class BusyButton;
class SelectionFade;
class ChoiceChips;
class Clock;
class CustomerPicker;
class EmailService;
class LabeledTextField;
class NotificationService;
class ProviderContainer;

// The dialog that adds or edits one schedule entry of any kind: the kind
// selector, the fields of the chosen kind, the customer link of an appointment,
// date and times, the reminder, free-hour suggestions and the save. A saved
// entry closes the dialog with Accepted and leaves "Saved!" with "Send
// Confirmation" in the window's message bar; "Cancel" rejects it.
//
// Children by objectName: "typeTile" buttons (property "entryType"), "labelField",
// "nameField", "titleField", "locationField", "durationChips", "outcomeField",
// "platformChips", "linkField" (LabeledTextFields; the two QPlainTextEdits are
// "outcomeField" and "notesField"), "customerLink" (with "linkedBadge",
// "linkedText", "unlinkButton", "linkCustomerButton", "customerPicker"),
// "dateButton", "startButton", "endButton", "reminderSwitch", "reminderChips",
// "suggestButton", "noSlotsText", "slot" buttons, "errorBox", "cancelButton",
// "saveButton".
class AppointmentFormDialog : public SavingDialog
{
    Q_OBJECT
public:
    AppointmentFormDialog(ProviderContainer &container, std::optional<Row> existing,
                          std::optional<QDateTime> selectedDay, QWidget *parent = nullptr);
    ~AppointmentFormDialog() override;

    // Opens the dialog (with open()) over `parent`; it deletes itself when closed.
    static AppointmentFormDialog *openFor(QWidget *parent, ProviderContainer &container,
                                          std::optional<Row> existing, std::optional<QDateTime> selectedDay);

    QDateTime startTime() const { return m_start; }
    QDateTime endTime() const { return m_end; }
    EntryType entryType() const { return m_type; }
    void setEntryType(EntryType type);
    int durationMinutes() const { return m_duration; }
    QString meetingPlatform() const { return m_platform; }
    std::optional<QString> linkedCustomerId() const { return m_linkedId; }
    // The entry the dialog writes: the edited one, or the one it created.
    std::optional<QString> entryId() const { return m_entryId; }
    bool suggestionsShown() const { return m_suggestionsShown; }
    bool suggestionsLoading() const { return m_suggestionsLoading; }
    QList<QDateTime> suggestions() const { return m_suggestions; }

    // What the pickers do with a chosen value (the buttons open the pickers).
    void applyDate(QDate date);
    void applyStartTime(QTime time);
    // False (and the message bar's note) when the end would not follow the start.
    bool applyEndTime(QTime time);
    void applySuggestion(const QDateTime &start);
    QCoro::Task<> loadSuggestions();
    // Validates, then writes the entry, its customer link and its reminder.
    QCoro::Task<> submit();

private:
    void buildTypeSelector(QVBoxLayout *form);
    void restyleTypeTile(QToolButton *tile, const SelectionFade &fade);
    void buildCustomerLink(QVBoxLayout *form);
    void buildSuggestions(QVBoxLayout *form);
    void fillFrom(const Row &row);
    void updateKind();
    void updateTimes();
    void updateLink();
    void updateSuggestions();
    void filterCustomers(const QString &text);
    void showCustomers(const AsyncValue<RowList> &customers);
    bool validate();
    AppointmentValues collect() const;
    QCoro::Task<> write();
    QCoro::Task<> pickDate();
    QCoro::Task<> pickStart();
    QCoro::Task<> pickEnd();
    void showSavedBar(const QString &entryId);

    ProviderContainer &m_container;
    std::shared_ptr<AppointmentRepository> m_repository;
    std::shared_ptr<NotificationService> m_notifications;
    std::shared_ptr<EmailService> m_email;
    Clock &m_clock;
    bool m_editing;

    QDateTime m_start;
    QDateTime m_end;
    EntryType m_type = EntryType::appointment;
    int m_duration = 60;
    QString m_platform;
    bool m_reminderOn = true;
    int m_reminderMinutes = 30;
    std::optional<QString> m_linkedId;
    std::optional<QString> m_linkedName;
    bool m_searching = false;
    QList<Row> m_customers;
    std::optional<QString> m_entryId;
    bool m_suggestionsLoading = false;
    bool m_suggestionsShown = false;
    QList<QDateTime> m_suggestions;

    QList<QToolButton *> m_tiles;
    QList<SelectionFade *> m_tileFades;

    LabeledTextField *m_label;
    LabeledTextField *m_name;
    LabeledTextField *m_title;
    LabeledTextField *m_location;
    QWidget *m_durationBox;
    ChoiceChips *m_durationChips;
    QWidget *m_outcomeBox;
    QPlainTextEdit *m_outcome;
    QWidget *m_platformBox;
    ChoiceChips *m_platformChips;
    LabeledTextField *m_link;
    QPlainTextEdit *m_notes;
    QWidget *m_customerLink = nullptr;
    QWidget *m_linkedBadge = nullptr;
    QLabel *m_linkedText = nullptr;
    QPushButton *m_linkButton = nullptr;
    CustomerPicker *m_picker = nullptr;
    QPushButton *m_dateButton;
    QPushButton *m_startButton;
    QPushButton *m_endButton;
    QCheckBox *m_reminderSwitch;
    ChoiceChips *m_reminderChips;
    BusyButton *m_suggestButton = nullptr;
    QWidget *m_suggestionBox = nullptr;
    QVBoxLayout *m_suggestionList = nullptr;
};

// Asks the backend to e-mail the entry's confirmation and tells how it went in
// `anchor`'s message bar: "Confirmation email sent!" or "Could not send email: "
// and the error's text.
QCoro::Task<> sendConfirmation(std::shared_ptr<EmailService> email, QString entryId, QPointer<QWidget> anchor,
                               Clock *clock);

} // namespace vormeld
