#pragma once

#include <QIcon>
#include <QPushButton>

namespace vormeld {

class VormeldLoader;

// A form's main button: while busy it is disabled and shows the application
// loader (size 20) in place of its label and icon.
class BusyButton : public QPushButton
{
    Q_OBJECT
public:
    explicit BusyButton(const QString &label, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QString label() const { return m_label; }
    VormeldLoader *loader() const { return m_loader; }

private:
    QString m_label;
    QIcon m_icon;
    VormeldLoader *m_loader;
    bool m_busy = false;
};

} // namespace vormeld
