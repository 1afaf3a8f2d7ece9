#pragma once

#include <QDialog>

class QPushButton;

namespace vormeld {

// The offer of a newer version. Opened with open(); it deletes itself when
// closed. "Update Now" leaves it open. A forced update has no "Later" and cannot
// be dismissed (Escape and the window's close button do nothing).
class UpdateDialog : public QDialog
{
    Q_OBJECT
public:
    UpdateDialog(const QString &installedVersion, const QString &latestVersion, bool forced,
                 QWidget *parent = nullptr);

    bool isForced() const { return m_forced; }
    QPushButton *updateNowButton() const { return m_updateNow; }
    // Null for a forced update.
    QPushButton *laterButton() const { return m_later; }

    void reject() override;

Q_SIGNALS:
    void updateNowClicked();
    void laterClicked();

private:
    bool m_forced;
    QPushButton *m_updateNow;
    QPushButton *m_later = nullptr;
};

} // namespace vormeld
