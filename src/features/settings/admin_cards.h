#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vormeld {

class BusyButton;
class DiscardGuard;
class ProviderContainer;

namespace settings {

class SettingsSwitch;

// An administrator's card: the newest published version per platform, and
// "Publish" to make the running build's version the newest of a platform.
class AdminVersionCard : public QWidget
{
    Q_OBJECT
public:
    explicit AdminVersionCard(ProviderContainer &container, QWidget *parent = nullptr);

    struct Platform
    {
        QString id;
        QString label;
    };
    static const QList<Platform> &platforms();

    bool isLoading() const { return m_loading; }
    QVariantMap newest(const QString &platform) const { return m_newest.value(platform); }
    // The "DB: " line of a platform.
    QString databaseLine(const QString &platform) const;

    QCoro::Task<> _loadVersions();

private:
    void showVersions();
    QCoro::Task<> _updatePlatform(QString platform);

    ProviderContainer &m_container;
    QString m_version;
    bool m_loading = true;
    QHash<QString, QVariantMap> m_newest;
    QHash<QString, bool> m_publishing;
    QStackedWidget *m_body;
    QVBoxLayout *m_rows;
};

// The question before publishing: the address behind "Download" and whether
// the update may be skipped. Escape and the window's close button ask before
// they drop an edited address (DiscardGuard); "Cancel" does not.
class PublishVersionDialog : public QDialog
{
    Q_OBJECT
public:
    PublishVersionDialog(const QString &label, const QString &version, const QString &downloadUrl, bool force,
                         QWidget *parent = nullptr);

    // The trimmed address, or none when blank.
    std::optional<QString> downloadUrl() const;
    bool forceUpdate() const;
    QLineEdit *urlField() const { return m_url; }
    SettingsSwitch *forceSwitch() const { return m_force; }
    QPushButton *publishButton() const { return m_publish; }
    QString errorText() const;
    void reject() override;

private:
    void showForce();

    QLineEdit *m_url;
    SettingsSwitch *m_force;
    QLabel *m_forceText;
    QLabel *m_error;
    QPushButton *m_publish;
    DiscardGuard *m_guard;
};

// An administrator's card for a Facebook connection that returns no pages: the
// backend's debug log of the last attempt, clearing it, and revoking the grant
// followed by a fresh connection.
class AdminOAuthDebugCard : public QWidget
{
    Q_OBJECT
public:
    explicit AdminOAuthDebugCard(ProviderContainer &container, QWidget *parent = nullptr);

    std::optional<QString> log() const { return m_log; }
    std::optional<qint64> pagesFound() const { return m_pagesFound; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> details() const { return m_details; }
    bool isLoading() const { return m_loading; }
    bool isRevoking() const { return m_revoking; }

    // The stamp as shown: its first 19 characters, the first "T" a blank, when longer.
    static QString shownStamp(const QString &stamp);

    QCoro::Task<> _fetchLog();
    QCoro::Task<> _clearLog();
    QCoro::Task<> _revokeAndReconnect();

private:
    void showState();

    ProviderContainer &m_container;
    bool m_loading = false;
    bool m_revoking = false;
    std::optional<QString> m_log;
    std::optional<qint64> m_pagesFound;
    std::optional<QString> m_stamp;
    std::optional<QString> m_error;
    std::optional<QString> m_details;
    QToolButton *m_clear;
    BusyButton *m_load;
    BusyButton *m_revoke;
    QVBoxLayout *m_boxes;
};

} // namespace settings
} // namespace vormeld
