#pragma once

#include "platform/backend/json.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QToolButton;

namespace vormeld {

class CustomerPickerModel;

// How a picker lays its entries out: the new-conversation dialog's defaults, or
// the invoice form's denser list of names.
struct CustomerPickerOptions
{
    int maxListHeight = 160;
    int avatarSide = 36;
    bool showEmail = true; // the address below the name
};

// The customer search of the new-conversation dialog: a search field with a
// close button, then the customers it is given (an avatar with the name's first
// letter, the name, the e-mail address below when there is one) at most 160
// high (both as the options say), or a note when there are no customers at all, and a divider. It shows
// what it is given; the dialog decides what that is.
//
// Children by objectName: "customerSearch", "closePickerButton",
// "customerList", "noCustomersText".
class CustomerPicker : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxListHeight = 160;

    explicit CustomerPicker(QWidget *parent = nullptr, CustomerPickerOptions options = {});

    // The entries to offer; `noCustomersAtAll` shows the note instead of the list.
    void setCustomers(const QList<Row> &customers, bool noCustomersAtAll);
    QList<Row> customers() const;

    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }

signals:
    void searchEdited(const QString &text);
    void customerPicked(const Row &customer);
    void closeRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateIcons();

    QLineEdit *m_search;
    QAction *m_searchIcon;
    QToolButton *m_close;
    QListView *m_list;
    CustomerPickerModel *m_model;
    QLabel *m_none;
    CustomerPickerOptions m_options;
};

// The first letter of a customer's name in upper case, "?" for an empty name.
QString customerInitial(const QString &name);

} // namespace vormeld
