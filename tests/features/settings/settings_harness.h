#pragma once

// The settings page on the page background, with the look of the settings
// record applied to the application as the root view does, over a container of the local backend's
// client, an in-memory preference store and a scripted image picker.

#include "data/core_providers.h"
#include "features/settings/settings_screen.h"
#include "features/settings/settings_section.h"
#include "platform/files/image_picker.h"
#include "platform/prefs/preference_store.h"
#include "services/settings/settings_providers.h"
#include "support/run_task.h"
#include "support/scripted_preference_store.h"
#include "ui/theme/theme.h"
#include "ui/widgets/vormeld_background.h"

#include <QApplication>

#include <QSignalSpy>
#include <QTest>

namespace vormeld::test {

struct SettingsHarness
{
    // First, so that it outlives the page and the watch that reads it.
    QStringList appliedLook;
    ScriptedPreferenceStore preferences;
    ScriptedImagePicker picker;
    ProviderContainer container;
    std::unique_ptr<VormeldAppWrapper> root;
    SettingsScreen *screen = nullptr;

    // `store`, when given, stands in for the in-memory one (a file on disk, say).
    explicit SettingsHarness(BackendClient &client, ImagePicker *imagePicker = nullptr, PreferenceStore *store = nullptr)
        : container({override(backendClientProvider, &client),
                     override(preferenceStoreProvider, store ? store : static_cast<PreferenceStore *>(&preferences)),
                     override(imagePickerProvider, imagePicker ? imagePicker : static_cast<ImagePicker *>(&picker))})
    {
    }

    SettingsNotifier &notifier() { return container.notifier(settingsProvider); }
    AppSettings settings() { return container.read(settingsProvider); }

    // Reads the settings record and waits until its first load has finished.
    void loadSettings()
    {
        QSignalSpy loaded(&notifier(), &SettingsNotifier::loaded);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    }

    // As the root view does, the look is applied again only when one of its
    // fields changed: a new application style sheet polishes every widget.
    void applyLook(const AppSettings &s)
    {
        const QStringList look{s.themeName, QString::number(s.accentColorDark), QString::number(s.accentColorLight),
                               s.textSize};
        if (look == appliedLook)
            return;
        appliedLook = look;
        applyTheme(*qApp, AppThemeConfig::fromIdWithAccent(s.themeName, s.accentColorDark, s.accentColorLight),
                   textScaleFor(s.textSize));
    }

    // Opens `page` (the settings page when null) on the background, following
    // the record's look from then on.
    void open(QSize size = {720, 1000}, QWidget *page = nullptr)
    {
        root = std::make_unique<VormeldAppWrapper>();
        appliedLook.clear();
        applyLook(container.watch(settingsProvider, root.get(), [this](const AppSettings &s) { applyLook(s); }));
        screen = page ? nullptr : new SettingsScreen(container);
        root->setChild(page ? page : screen);
        root->resize(size);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    }

    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        T *child = screen->findChild<T *>(name);
        if (!child)
            qWarning() << "no child" << name;
        return child;
    }

    // The page with voice read-back on and its section open.
    void openVoiceSection()
    {
        loadSettings();
        runTask(notifier().setVoiceReadbackEnabled(true));
        open();
        openSection(QStringLiteral("AI Assist — Voice"));
    }

    void openSection(const QString &title)
    {
        settings::SettingsSection *section = screen->section(title);
        QVERIFY(section);
        if (!section->isExpanded())
            QTest::mouseClick(section->header(), Qt::LeftButton);
        QTRY_COMPARE(section->openness(), 1.0);
    }
};

} // namespace vormeld::test
