/*
 * Builds the settings page: an app bar over a scrolling column of collapsible sections. Two kinds
 * of data pass through it. Changes of the settings record arrive at one watch in the constructor
 * and go out through a list of follower functions, which cards join as they are made. The profile
 * fields are instead filled by a coroutine that loads the user's row and are written back by a
 * second one when the user saves; a few flags shared by both decide which profile page, Save row
 * and busy state are shown. Either coroutine may resume after the page has been deleted, so each
 * checks for that before touching members.
 */
#include "features/settings/settings_screen.h"

#include "data/admin_role_provider.h"
#include "data/core_providers.h"
#include "data/repositories/profile_repository.h"
#include "data/repositories/signed_in_user.h"
#include "features/settings/account_cards.h"
#include "features/settings/admin_cards.h"
#include "features/settings/appearance_pickers.h"
#include "features/settings/branding_card.h"
#include "features/settings/preference_cards.h"
#include "features/settings/settings_section.h"
#include "features/settings/whats_new_screen.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "router/screen_registry.h"
#include "services/settings/settings_providers.h"
#include "ui/theme/control_look.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/vormeld_loader.h"
#include "update/update_providers.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;
using settings::Card;
using settings::SettingsSection;

namespace {

const QString kNoteWithAddress = QStringLiteral("Used as the From address when sending emails");
const QString kNoteWithout = QStringLiteral("Leave blank to use the platform default");

// A frameless text field under a small caption, with an icon in front.
QWidget *profileField(const QString &caption, std::optional<AppIcon> icon, const QString &name, QLineEdit *edit,
                      QWidget *context)
{
    // The box has no parent yet; the layout it is added to gives it one. Adding `edit` to the
    // inner layout likewise makes the box its parent, which is how the line edits created in the
    // constructor come to be owned. `context` is used only to look up the icon colour.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 4);
    layout->setSpacing(0);
    auto *label = new QLabel(caption);
    label->setObjectName(name + QStringLiteral("Caption"));
    setTextStyle(label, TextStyle::BodySmall);
    setTextColor(label, TextColor::Secondary);
    layout->addWidget(label);
    edit->setObjectName(name);
    edit->setAccessibleName(caption);
    setControlLook(edit, ControlLook::BareField);
    // Without an icon the field gets no leading action at all, as for "Last Name", which sits
    // beside the "First Name" field that carries the icon.
    if (icon) {
        auto *action = edit->addAction(icons::appIcon(*icon, VormeldAdaptive(context).textSecondary()),
                                       QLineEdit::LeadingPosition);
        action->setObjectName(name + QStringLiteral("Icon"));
    }
    layout->addWidget(edit);
    return box;
}

// The app bar: the title and, at its right end, the installed version.
QWidget *appBar(const QString &version)
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("settingsAppBar"));
    setSurfaceRole(bar, SurfaceRole::TopBar);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 12, 16, 12);
    auto *title = new QLabel(QStringLiteral("Settings"));
    setSurfaceRole(title, SurfaceRole::TopBarTitle);
    // The stretch of 1 gives the title all the spare width, which pushes the version label to the
    // right end.
    layout->addWidget(title, 1);
    auto *versionLabel = new QLabel(QStringLiteral("VormeldAI v") + version);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setTextFormat(Qt::PlainText);
    versionLabel->setFont(style::unitFont(12, QFont::Bold));
    setControlLook(versionLabel, ControlLook::TopBarNote);
    layout->addWidget(versionLabel);
    return bar;
}

} // namespace

// The container is kept by reference, so it must outlive the page. The widgets made here have no
// parent until profileCard() puts them into its layouts.
SettingsScreen::SettingsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_notifier(container.notifier(settingsProvider)),
      m_nameCtrl(new QLineEdit),
      m_firstNameCtrl(new QLineEdit),
      m_lastNameCtrl(new QLineEdit),
      m_domainEmailCtrl(new QLineEdit),
      m_domainNote(new QLabel),
      m_profileBody(new QStackedWidget),
      m_profileErrorText(new QLabel),
      m_saveRow(new QWidget),
      m_saveButton(new BusyButton(QStringLiteral("Save Profile")))
{
    setObjectName(QStringLiteral("SettingsScreen"));
    // The watch hands back the current record and calls showSettings() for later ones. No card has
    // joined m_followers at this point, so each card reads the record itself when it is made.
    const AppSettings settings = container.watch(settingsProvider, this, [this](const AppSettings &s) {
        showSettings(s);
    });
    // The business name field takes the record's name once, when the page opens.
    m_nameCtrl->setText(settings.businessName);
    build();
    // Started after build(), because the task runs at once up to its first suspension and its
    // outcome is shown in the widgets that build() arranges.
    fireAndForget(loadProfile(), QStringLiteral("SettingsScreen._loadProfile"));
}

SettingsScreen::~SettingsScreen() = default;

// Gives the first section whose title matches exactly, including case, or null when there is none.
// The administrator sections are found even while they are hidden.
SettingsSection *SettingsScreen::section(const QString &title) const
{
    for (SettingsSection *s : m_sections) {
        if (s->title() == title)
            return s;
    }
    return nullptr;
}

// The order of the calls below is the order of the sections on the page and in m_sections.
void SettingsScreen::build()
{
    // The callback is empty, so the label keeps the version that was current when the page was
    // built.
    const QString version = m_container.watch(currentVersionProvider, this, [](const QString &) {});

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    // The frame first, the sections into it after: the scroll area shows, and
    // so polishes, the contents it is given, and a polished widget is polished
    // again, with everything it holds, each time it is given a new parent.
    // Given while empty, no widget that holds others is polished before the
    // page is shown in its window, which then polishes each widget once.
    QScrollArea *scroll = settings::transparentScrollArea(content);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The app bar is outside the scroll area, so it stays in place while the sections scroll
    // beneath it.
    layout->addWidget(appBar(version));
    layout->addWidget(scroll, 1);

    // Capturing by reference is enough here, since this helper is called only while build() runs.
    // The `cards` functions it passes on are kept by the sections and can run much later, so they
    // must not refer to locals of build().
    const auto addSection = [&](const QString &title, AppIcon icon, SettingsSection::Content cards, bool open) {
        auto *section = new SettingsSection(title, icon, std::move(cards), open);
        m_sections.append(section);
        column->addWidget(section);
        return section;
    };
    // A closed section whose card shows the settings record: the card takes
    // the record as it stands when the section first opens, and each change
    // after that. `make` makes the card from the record.
    const auto recordSection = [&](const QString &title, AppIcon icon, auto make) {
        // `make` is copied into the closure because the section may first open long after build()
        // has returned. The card reads the record and then joins the followers, so no change falls
        // between the two. The follower holds a plain pointer and is never taken out of the list:
        // a card must live as long as the page receives changes.
        addSection(title, icon, [this, make] {
            auto *card = make(m_container.read(settingsProvider));
            m_followers.append([card](const AppSettings &s) { card->refresh(s); });
            return QList<QWidget *>{card};
        }, false);
    };

    addSection(QStringLiteral("Profile"), AppIcon::Person, [this] { return QList<QWidget *>{profileCard()}; }, true);
    recordSection(QStringLiteral("Business Branding"), AppIcon::Palette,
                  [this](const AppSettings &s) { return new settings::BrandingCard(m_container, s); });
    recordSection(QStringLiteral("Working Hours"), AppIcon::Clock,
                  [this](const AppSettings &s) { return new settings::WorkingHoursCard(m_notifier, s); });
    recordSection(QStringLiteral("AI Reply Tone"), AppIcon::SpeakingHead,
                  [this](const AppSettings &s) { return new settings::ToneCard(m_notifier, s); });
    recordSection(QStringLiteral("AI Assist — Voice"), AppIcon::Speaker,
                  [this](const AppSettings &s) { return new settings::VoiceCard(m_notifier, s); });
    recordSection(QStringLiteral("Notifications"), AppIcon::Bell,
                  [this](const AppSettings &s) { return new settings::RemindersCard(m_notifier, s); });
    addSection(QStringLiteral("Appearance"), AppIcon::ColorLens, [this] { return QList<QWidget *>{appearanceCard()}; },
               false);
    addSection(QStringLiteral("Social Media Accounts"), AppIcon::Share,
               [this] { return QList<QWidget *>{new settings::SocialAccountsCard(m_container)}; }, false);
    // The administrator cards come and go with the account's server-set role.
    const QList<SettingsSection *> adminSections{
        addSection(QStringLiteral("Admin — Version Management"), AppIcon::AdminPanel,
                   [this] { return QList<QWidget *>{new settings::AdminVersionCard(m_container)}; }, false),
        addSection(QStringLiteral("Admin — Facebook OAuth Debug"), AppIcon::BugReport,
                   [this] { return QList<QWidget *>{new settings::AdminOAuthDebugCard(m_container)}; }, false),
    };
    // The list is captured by value because the watch below keeps this function after build() has
    // returned.
    const auto showAdmin = [adminSections](bool admin) {
        for (SettingsSection *section : adminSections)
            section->setVisible(admin);
    };
    // One function serves both cases: the watch returns the present role, which is applied at
    // once, and calls the same function when the role changes. The sections are only hidden, so
    // they keep their place above "Account" and whatever cards they have made.
    showAdmin(m_container.watch(isAdminProvider, this, showAdmin));
    addSection(QStringLiteral("Account"), AppIcon::ManageAccounts,
               [this] { return QList<QWidget *>{new settings::AccountCard(m_container)}; }, false);
    addSection(QStringLiteral("Delete Account"), AppIcon::DeleteForever,
               [this] { return QList<QWidget *>{new settings::DeleteAccountCard(m_container)}; }, false);
    column->addSpacing(40);
    // The stretch takes up the spare height when the sections are shorter than the window, so they
    // stay together at the top.
    column->addStretch(1);
}

QWidget *SettingsScreen::appearanceCard()
{
    // Capturing this reference by reference binds the closures to the notifier itself, not to the
    // local name, so they stay valid after this method returns and do not depend on the page.
    SettingsNotifier &notifier = m_notifier;
    // The three functions are told apart by position: theme, accent for the light look, accent for
    // the dark look. The two accents have the same signature, so swapping them would still
    // compile.
    auto *themes = new settings::ThemePicker({
        [&notifier](const QString &id) { fireAndForget(notifier.setTheme(id), QStringLiteral("SettingsNotifier.setTheme")); },
        [&notifier](quint32 argb) {
            fireAndForget(notifier.setAccentColorLight(argb), QStringLiteral("SettingsNotifier.setAccentColorLight"));
        },
        [&notifier](quint32 argb) {
            fireAndForget(notifier.setAccentColorDark(argb), QStringLiteral("SettingsNotifier.setAccentColorDark"));
        },
    });
    auto *textSize = new settings::TextSizePicker([&notifier](const QString &value) {
        fireAndForget(notifier.setTextSize(value), QStringLiteral("SettingsNotifier.setTextSize"));
    });
    // The same function gives the pickers their first values and then follows the record, so a
    // choice made in a picker comes back to it through showSettings().
    const auto showAppearance = [themes, textSize](const AppSettings &s) {
        themes->refresh(s.themeName, s.accentColorLight, s.accentColorDark);
        textSize->refresh(s.textSize);
    };
    showAppearance(m_container.read(settingsProvider));
    m_followers.append(showAppearance);
    auto *appearance = new QWidget;
    auto *appearanceLayout = new QVBoxLayout(appearance);
    appearanceLayout->setContentsMargins(0, 0, 0, 0);
    appearanceLayout->setSpacing(0);
    appearanceLayout->addWidget(themes);
    appearanceLayout->addSpacing(12);
    appearanceLayout->addWidget(textSize);
    return appearance;
}

// The stack's page order is fixed by the order of the addWidget() calls: 0 loading, 1 fields, 2
// failed. showProfileState() selects pages by these numbers, so both must change together.
QWidget *SettingsScreen::profileCard()
{
    auto *loading = new QWidget;
    loading->setObjectName(QStringLiteral("profileLoading"));
    // In the stack before the loader goes in: the stack shows, and so
    // polishes, the first page it is given (see build()).
    m_profileBody->addWidget(loading);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->setContentsMargins(16, 16, 16, 16);
    loadingLayout->addWidget(new VormeldLoader(80), 0, Qt::AlignCenter);

    // A failed load: its error and a way to try again.
    auto *failed = new QWidget;
    failed->setObjectName(QStringLiteral("profileFailed"));
    auto *failedLayout = new QVBoxLayout(failed);
    failedLayout->setContentsMargins(16, 16, 16, 16);
    failedLayout->setSpacing(10);
    m_profileErrorText->setObjectName(QStringLiteral("profileErrorText"));
    m_profileErrorText->setTextFormat(Qt::PlainText);
    m_profileErrorText->setWordWrap(true);
    m_profileErrorText->setAlignment(Qt::AlignCenter);
    setTextStyle(m_profileErrorText, TextStyle::BodyMedium);
    failedLayout->addWidget(m_profileErrorText);
    auto *retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("profileRetry"));
    setButtonStyle(retry, ButtonStyle::Outlined);
    failedLayout->addWidget(retry, 0, Qt::AlignHCenter);
    // The old error has to go first: with it still set, showProfileState() would stay on the
    // failed page instead of returning to the loader. Once the loader is shown, this button is out
    // of reach until the new load has failed too.
    connect(retry, &QPushButton::clicked, this, [this] {
        m_profileError.reset();
        showProfileState();
        fireAndForget(loadProfile(), QStringLiteral("SettingsScreen._loadProfile"));
    });

    auto *fields = new QWidget;
    fields->setObjectName(QStringLiteral("profileFields"));
    auto *layout = new QVBoxLayout(fields);
    layout->setContentsMargins(0, 4, 0, 12);
    layout->setSpacing(0);
    auto *names = new QHBoxLayout;
    names->setSpacing(12);
    names->addWidget(profileField(QStringLiteral("First Name"), AppIcon::Person, QStringLiteral("firstNameField"),
                                  m_firstNameCtrl, this),
                     1);
    names->addWidget(profileField(QStringLiteral("Last Name"), std::nullopt, QStringLiteral("lastNameField"),
                                  m_lastNameCtrl, this),
                     1);
    layout->addLayout(names);
    layout->addWidget(settings::thinDivider());
    layout->addWidget(profileField(QStringLiteral("Business Name"), AppIcon::Business, QStringLiteral("businessNameField"),
                                   m_nameCtrl, this));
    layout->addWidget(settings::thinDivider());
    m_domainEmailCtrl->setPlaceholderText(QStringLiteral("hello@yourbusiness.com (optional)"));
    m_domainEmailCtrl->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    layout->addWidget(profileField(QStringLiteral("Business Domain Email"), AppIcon::AlternateEmail,
                                   QStringLiteral("domainEmailField"), m_domainEmailCtrl, this));
    m_domainNote->setObjectName(QStringLiteral("domainEmailNote"));
    setTextStyle(m_domainNote, TextStyle::BodySmall);
    setTextColor(m_domainNote, TextColor::Caption);
    layout->addWidget(m_domainNote);

    auto *saveLayout = new QVBoxLayout(m_saveRow);
    saveLayout->setContentsMargins(0, 8, 0, 0);
    m_saveButton->setObjectName(QStringLiteral("saveProfileButton"));
    m_saveButton->setMinimumHeight(40);
    saveLayout->addWidget(m_saveButton);
    layout->addWidget(m_saveRow);
    // saveProfile() sets m_savingProfile before it first suspends, so a second click during a save
    // finds the flag set and starts nothing.
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        if (!m_savingProfile)
            fireAndForget(saveProfile(), QStringLiteral("SettingsScreen._saveProfile"));
    });

    // textEdited is sent for the user's typing but not for setText(), so filling the fields from
    // the loaded row does not bring up the Save row.
    for (QLineEdit *edit : {m_firstNameCtrl, m_lastNameCtrl, m_nameCtrl, m_domainEmailCtrl})
        connect(edit, &QLineEdit::textEdited, this, &SettingsScreen::markDirty);
    connect(m_nameCtrl, &QLineEdit::textEdited, this, [this] { m_nameEdited = true; });
    // textChanged, unlike textEdited, is also sent for setText(), so the note follows an address
    // that comes from the loaded row.
    connect(m_domainEmailCtrl, &QLineEdit::textChanged, this, &SettingsScreen::showDomainNote);

    m_profileBody->addWidget(fields);
    m_profileBody->addWidget(failed);
    // The page grows with the shown page only.
    connect(m_profileBody, &QStackedWidget::currentChanged, m_profileBody, [this] {
        for (int i = 0; i < m_profileBody->count(); ++i)
            m_profileBody->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == m_profileBody->currentIndex()
                                                                                ? QSizePolicy::Preferred
                                                                                : QSizePolicy::Ignored);
        m_profileBody->updateGeometry();
    });
    // The loading page became current when it was added, before the handler above was connected,
    // so the other two pages get their starting policy by hand.
    fields->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    failed->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // The note has no text until the first change of the address field, so it is set once here.
    showDomainNote();
    showProfileState();
    return new Card(m_profileBody);
}

// Runs the followers in the order in which their cards were made. A follower must not cause
// another card to be added, since the list may not grow while it is being walked.
void SettingsScreen::showSettings(const AppSettings &settings)
{
    for (const auto &follow : m_followers)
        follow(settings);
}

// The flag is not a comparison with the stored values: typing a letter and deleting it again still
// leaves the profile dirty. Only a successful save clears it.
void SettingsScreen::markDirty()
{
    m_profileDirty = true;
    showProfileState();
}

// Brings the profile card in line with the flags; call it after changing any of them.
void SettingsScreen::showProfileState()
{
    // A loaded profile wins over an error, and an error over the loader. A failed first load gives
    // 2, pressing Retry clears the error and gives 0, and a successful load gives 1, where it
    // stays because m_profileLoaded is never set back.
    m_profileBody->setCurrentIndex(m_profileLoaded ? 1 : m_profileError ? 2 : 0);
    if (m_profileError)
        m_profileErrorText->setText(QStringLiteral("Your profile could not be loaded: ") + *m_profileError);
    m_saveRow->setVisible(m_profileDirty);
    m_saveButton->setBusy(m_savingProfile);
}

void SettingsScreen::showDomainNote()
{
    // An address of only spaces counts as blank, in step with saveProfile(), which trims the text
    // before deciding whether there is an address.
    m_domainNote->setText(m_domainEmailCtrl->text().trimmed().isEmpty() ? kNoteWithout : kNoteWithAddress);
}

QCoro::Task<> SettingsScreen::loadProfile()
{
    // The user can leave the page while the fetch is under way. The guarded pointer becomes null
    // when the page is deleted, and it is tested after the co_await on both the normal and the
    // error path.
    QPointer self = this;
    // This copy of the shared pointer lives in the coroutine, so the repository stays alive
    // through the fetch even if the page goes.
    const std::shared_ptr<ProfileRepository> profiles = m_container.read(profileRepositoryProvider);
    std::optional<Row> row;
    try {
        QCoro::Task<std::optional<Row>> fetching = profiles->fetchProfile();
        row = co_await std::move(fetching);
    } catch (const std::exception &error) {
        if (self) {
            // m_profileLoaded is still false here, so the error text is enough to bring up the
            // failed page with its Retry button.
            m_profileError = errorText(error);
            showProfileState();
        }
        co_return;
    }
    if (!self)
        co_return;
    // Having no row is not an error: the first name, last name and address stay empty and the
    // fields are shown all the same, so the user can fill them in and save.
    if (row) {
        const auto text = [&row](const char *column) {
            const QVariant value = row->value(QString::fromLatin1(column));
            return value.isNull() ? QString() : value.toString();
        };
        // These fields can be overwritten without losing typed text, because their page is not
        // shown until m_profileLoaded is set below and no load starts after that.
        m_firstNameCtrl->setText(text("first_name"));
        m_lastNameCtrl->setText(text("last_name"));
        m_domainEmailCtrl->setText(text("business_domain_email"));
        // The record's name is empty when the sign-in could not copy it: the
        // row's stands in, so that a save does not blank it.
        if (!m_nameEdited && m_nameCtrl->text().trimmed().isEmpty())
            m_nameCtrl->setText(text("business_name"));
    }
    m_profileLoaded = true;
    showProfileState();
}

// Called only from the Save button, which checks that no other save is running.
QCoro::Task<> SettingsScreen::saveProfile()
{
    QPointer self = this;
    m_savingProfile = true;
    showProfileState();
    // The texts are read once, before the first suspension. The row and the settings record
    // therefore get the same business name, and the fields are not needed after the await, when
    // they may be gone.
    const QString firstName = m_firstNameCtrl->text().trimmed();
    const QString lastName = m_lastNameCtrl->text().trimmed();
    const QString businessName = m_nameCtrl->text().trimmed();
    const QString domainEmail = m_domainEmailCtrl->text().trimmed();
    const std::optional<QString> email = domainEmail.isEmpty() ? std::nullopt : std::optional<QString>(domainEmail);
    const std::shared_ptr<ProfileRepository> profiles = m_container.read(profileRepositoryProvider);
    BackendClient &client = *m_container.read(backendClientProvider);
    Clock &clock = *m_container.read(clockProvider);
    // Taken as a local because it is used after the await and before the check of `self`; reading
    // m_notifier there would touch a page that may have been deleted.
    SettingsNotifier &notifier = m_notifier;
    try {
        // An upsert on the user's id: a user whose row is missing gets one, so
        // "Profile saved" always stands for a stored row. Signed out it writes nothing.
        const QString userId = signedInUserId(client).value_or(QString());
        co_await profiles->createProfile(userId, firstName, lastName, businessName, email);
        // Also when the page has gone meanwhile: the row is saved, and invoices
        // and e-mails take the name from the record. The notifier belongs to
        // the application's root container, which outlives every page.
        fireAndForget(notifier.setBusinessName(businessName), QStringLiteral("SettingsNotifier.setBusinessName"));
        if (!self)
            co_return;
        m_profileDirty = false;
        // The focus widget is the whole application's and may be null or belong to another window,
        // so focus is cleared only when it is inside this page.
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
        MessageBarOptions options;
        options.kind = MessageKind::Success;
        options.duration = std::chrono::seconds(2);
        MessageBar::show(this, QStringLiteral("Profile saved"), options, clock);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // m_profileDirty is left set, so the Save row stays and the user can try again with the
        // text still in the fields.
        MessageBarOptions options;
        options.kind = MessageKind::Error;
        MessageBar::show(this, QStringLiteral("Failed to save: ") + errorText(error), options, clock);
    }
    if (!self)
        co_return;
    // Success and failure meet here. The busy flag is cleared before the refresh, which then frees
    // the button and, after a successful save, hides the Save row.
    m_savingProfile = false;
    showProfileState();
}

// Registers factories, not pages: a page is built when its factory is called. It is returned
// without a parent, so the caller has to take ownership.
void registerSettingsScreens(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("SettingsScreen"), [](const RouteMatch &, ProviderContainer &container) {
        return new SettingsScreen(container);
    });
    registry.registerScreen(QStringLiteral("WhatsNewScreen"), [](const RouteMatch &, ProviderContainer &container) {
        return new WhatsNewScreen(container);
    });
}

} // namespace vormeld
