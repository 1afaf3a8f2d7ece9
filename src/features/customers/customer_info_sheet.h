#pragma once

#include "platform/backend/json.h"

#include <QCoroTask>
#include <QWidget>

class QVBoxLayout;

namespace vormeld {

namespace icons {
enum class AppIcon;
}

class ProviderContainer;
class UrlLauncher;

// How the info sheet was left.
enum class CustomerInfoAction { Closed, Edit, ViewProfile };

// The quick view of one customer, a page over the whole window: the name in the
// top bar with close and edit buttons, the avatar and name, "Email" and "Call"
// for the stored address and number, "View Full Profile", and the sections
// Contact, Address, Other and Notes with what is present (values as stored). It
// shows the row as it was given and does not follow later changes.
//
// Close, Escape, "Edit" and "View Full Profile" close it; the opener carries
// out the action (see showCustomerInfoSheet). A closed sheet deletes itself.
class CustomerInfoSheet : public QWidget
{
    Q_OBJECT
public:
    // The sheet covers `anchor`'s window.
    CustomerInfoSheet(Row customer, UrlLauncher &launcher, QWidget *anchor);

    void open();
    void finish(CustomerInfoAction action);
    QCoro::Task<CustomerInfoAction> closed();

signals:
    void finished(int action);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildBody();
    void addSection(QVBoxLayout *layout, const QString &title);
    void addRow(QVBoxLayout *layout, icons::AppIcon icon, const QString &label, const QString &value, bool tappable = false);
    void openWebsite(const QString &stored);

    const Row m_customer;
    UrlLauncher &m_launcher;
    bool m_finished = false;
};

// Opens the sheet over `anchor`'s window and completes with how it was left,
// after it has closed. The launcher is urlLauncherProvider's.
QCoro::Task<CustomerInfoAction> showCustomerInfoSheet(QWidget *anchor, ProviderContainer &container, Row customer);

} // namespace vormeld
