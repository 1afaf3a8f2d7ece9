/*
 * Builds the root window around one wrapper widget and keeps the application's look in step with
 * the settings record. The constructor sets the locale and the scroll behaviour, puts the wrapper
 * in a layout without margins, then passes the current settings through follow() and has later
 * changes take the same path. Pages come in through setContent() and are handed to the wrapper,
 * which holds the one on show.
 */
#include "app/vormeld_app.h"

#include "app/app_scroll_behavior.h"
#include "services/settings/settings_providers.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/vormeld_background.h"

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>

namespace vormeld {

namespace {

QWidget *emptyPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("emptyPage"));
    return page;
}

} // namespace

VormeldApp::VormeldApp(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_wrapper(new VormeldAppWrapper(emptyPage()))
{
    setObjectName(QStringLiteral("VormeldApp"));
    setWindowTitle(QStringLiteral("Vormeld AI"));
    resize(kInitialSize);

    // Dates, times and numbers read as in the United States, whatever the
    // system's own locale.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The default reaches QLocale objects made later without arguments; setLocale() below reaches
    // this window and the child widgets that inherit its locale.
    QLocale::setDefault(english);
    setLocale(english);

    installAppScrollBehavior(*qApp);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_wrapper);

    follow(container.watch(settingsProvider, this, [this](const AppSettings &settings) { follow(settings); }));
    connect(&container.notifier(settingsProvider), &SettingsNotifier::saveFailed, this,
            [this](const QString &reason) { showSettingsNotSaved(this, reason); });
}

void VormeldApp::setContent(QWidget *page)
{
    m_wrapper->setChild(page ? page : emptyPage());
}

QWidget *VormeldApp::content() const
{
    return m_wrapper->child();
}

QWidget *VormeldApp::pageParent() const
{
    return m_wrapper->background();
}

void VormeldApp::follow(const AppSettings &settings)
{
    const Look look{settings.themeName, settings.accentColorDark, settings.accentColorLight, settings.textSize};
    // m_applied is empty until the first call, so the first settings apply a theme; after that, a
    // record that differs only in other fields stops here.
    if (m_applied == look)
        return;
    m_applied = look;
    // One theme whatever the system's light or dark mode, and the record's text
    // scale instead of the system's.
    applyTheme(*qApp,
               AppThemeConfig::fromIdWithAccent(look.themeName, look.accentColorDark, look.accentColorLight),
               textScaleFor(look.textSize));
}

} // namespace vormeld
