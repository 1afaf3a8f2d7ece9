#pragma once

#include "services/settings/app_settings.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace vormeld {

class BusyButton;
class ProviderContainer;
class ScreenRegistry;
class SettingsNotifier;

namespace settings {
class SettingsSection;
}

// The Settings tab ("/settings"): one scrolling page of collapsible sections,
// only "Profile" open at first; the others make their cards when first opened.
// The controls of the other sections change the settings record at once
// (SettingsNotifier's setters); the profile card is saved to the signed-in
// user's `profiles` row only when "Save Profile" is pressed.
//
// The page lives while the tab is shown, also under pages pushed from it; each
// change of the settings record refreshes the cards in place, so open sections,
// focus and typed text stay.
class SettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    QList<settings::SettingsSection *> sections() const { return m_sections; }
    settings::SettingsSection *section(const QString &title) const;
    bool profileLoaded() const { return m_profileLoaded; }
    bool profileDirty() const { return m_profileDirty; }

private:
    void build();
    QWidget *profileCard();
    QWidget *appearanceCard();
    void showSettings(const AppSettings &settings);
    void markDirty();
    void showProfileState();
    void showDomainNote();
    QCoro::Task<> loadProfile();
    QCoro::Task<> saveProfile();

    ProviderContainer &m_container;
    SettingsNotifier &m_notifier;
    QList<settings::SettingsSection *> m_sections;
    QList<std::function<void(const AppSettings &)>> m_followers; // cards that show the record
    QLineEdit *m_nameCtrl;
    QLineEdit *m_firstNameCtrl;
    QLineEdit *m_lastNameCtrl;
    QLineEdit *m_domainEmailCtrl;
    QLabel *m_domainNote;
    QStackedWidget *m_profileBody;
    QLabel *m_profileErrorText;
    std::optional<QString> m_profileError; // of the last load, which failed
    QWidget *m_saveRow;
    BusyButton *m_saveButton;
    bool m_profileLoaded = false;
    bool m_profileDirty = false;
    bool m_nameEdited = false; // the user typed in the business name field
    bool m_savingProfile = false;
};

// Registers SettingsScreen for "/settings" and WhatsNewScreen for "/settings/whats-new".
void registerSettingsScreens(ScreenRegistry &registry);

} // namespace vormeld
