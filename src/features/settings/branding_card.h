#pragma once

#include "services/settings/app_settings.h"

#include <QCoroTask>
#include <QFrame>
#include <QList>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vormeld {

class ProviderContainer;
class SettingsNotifier;

namespace settings {

class LogoBox;
class DesignTile;

// The card of "Business Branding": the business logo (picked through the
// image picker, stored as base64 in the settings record), the contact phone and
// e-mail used in mail signatures, and the invoice PDF design. Everything is
// stored in the local settings record only.
class BrandingCard : public QFrame
{
    Q_OBJECT
public:
    BrandingCard(ProviderContainer &container, const AppSettings &settings, QWidget *parent = nullptr);

    // The record the card was made with, or a newer one (refresh): the logo and the
    // design are shown from it at once.
    void showRecord(const AppSettings &settings);
    // A newer record: showRecord() it, and take its contact details over into the
    // fields once, when it is the first with a phone number or an e-mail (a late
    // first load), except into a field that has the focus.
    void refresh(const AppSettings &settings)
    {
        showRecord(settings);
        takeLateRecord(settings);
    }

    bool isPickingLogo() const { return m_pickingLogo > 0; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeLateRecord(const AppSettings &settings);
    QWidget *logoBlock();
    QWidget *contactBlock();
    QWidget *designBlock();
    void showLogo();
    void savePhone();
    void saveEmail();
    QCoro::Task<> pickLogo();
    QCoro::Task<> removeLogo();

    ProviderContainer &m_container;
    SettingsNotifier &m_notifier;
    AppSettings m_settings;
    int m_pickingLogo = 0; // picks under way (the box stays enabled while one runs)
    bool m_contactSynced = false;
    LogoBox *m_logoBox;
    QLabel *m_logoStatus;
    QPushButton *m_uploadButton;
    QPushButton *m_removeButton;
    QLineEdit *m_phoneCtrl;
    QLineEdit *m_emailCtrl;
    QList<DesignTile *> m_designTiles;
};

} // namespace settings
} // namespace vormeld
