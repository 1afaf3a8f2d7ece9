// Renders the settings page (every section open) in a light and a dark preset,
// the branding card with a logo, and What's New to PNG files, to look at:
//   xvfb-run -s "-screen 0 1400x4400x24" vormeld-settings-gallery [output folder, default /tmp/settings-shots]

#include "data/repositories/profile_repository.h"
#include "features/settings/whats_new_screen.h"
#include "settings_harness.h"
#include "support/backend_fixture.h"
#include "support/gallery.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Draws a small logo in memory, saves it in the settings with other branding values and renders
// the settings page to PNG files in a light and a dark theme. A profile is created before the
// pages load it. Two later rounds stop the backend between loading the settings and opening the
// page, so that the profile load fails, and restart it afterwards. The What's New page comes last,
// with the backend running again.
QString sampleLogo()
{
    QImage logo(300, 150, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so without this the area around the rounded box could
    // be noise.
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 300, 150);
    gradient.setColorAt(0, QColor(0x1565C0));
    gradient.setColorAt(1, QColor(0x26C6DA));
    p.setBrush(gradient);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(10, 10, 280, 130), 30, 30);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(64);
    font.setBold(true);
    p.setFont(font);
    p.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("LEE"));
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "png");
    return QString::fromLatin1(bytes.toBase64());
}

// A click on a header toggles the section, so open ones are skipped; a click would close them. The
// page must have been opened first.
void openAll(SettingsHarness &h)
{
    for (settings::SettingsSection *section : h.screen->sections()) {
        if (!section->isExpanded())
            QTest::mouseClick(section->header(), Qt::LeftButton);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/settings-shots");
    QDir().mkpath(out);

    BackendFixture f;
    BackendFixture::User &user = f.user();
    runTask(ProfileRepository(*user.client)
                .createProfile(user.id, "Ann", "Lee", "Lee Roofing", QStringLiteral("ops@leeroofing.example")));

    for (const char *theme : {"plain_light", "blue_ice_dark"}) {
        SettingsHarness h(*user.client);
        h.loadSettings();
        AppSettings s = h.settings()
                            .copyWith(&AppSettings::themeName, QString::fromLatin1(theme))
                            .copyWith(&AppSettings::businessName, QStringLiteral("Lee Roofing"))
                            .copyWith(&AppSettings::logoBase64, sampleLogo())
                            .copyWith(&AppSettings::phoneNumber, QStringLiteral("(555) 123-4567"))
                            .copyWith(&AppSettings::voiceReadbackEnabled, true)
                            .copyWith(&AppSettings::voiceRate, 1.3);
        // The changed copy is saved in one go, before open() shows the page.
        runTask(h.notifier().update(s));
        // Leaves room for the opened sections. At this height the slices below start at 0, 1100,
        // 2200 and 3300, which makes four parts.
        h.open({760, 4300});
        openAll(h);
        galleryPause(600);
        saveWindowShot(*h.root, out, QStringLiteral("settings-all-open-") + QLatin1String(theme), 200);
        // The same in slices, to look at closely.
        for (int y = 0, i = 1; y < h.root->height(); y += 1100, ++i)
            h.root->grab(QRect(0, y, h.root->width(), 1100))
                .save(out + QStringLiteral("/settings-%1-part%2.png").arg(QLatin1String(theme)).arg(i));
        if (QLatin1String(theme) == QLatin1String("plain_light")) {
            // Resized after the tall shot and the slices, which depend on the full height.
            h.root->resize(760, 900);
            h.screen->section(QStringLiteral("Business Branding"))->grab().save(out + "/branding-card.png");
            saveWindowShot(*h.root, out, QStringLiteral("settings-top"), 300);
        }
    }

    // The profile card when its load failed: the error and "Retry".
    for (const char *theme : {"plain_light", "blue_ice_dark"}) {
        SettingsHarness h(*user.client);
        h.loadSettings();
        runTask(h.notifier().setTheme(QString::fromLatin1(theme)));
        // Stopped after the settings and the theme are done with the backend, and before the page
        // asks for the profile.
        f.backend().stop();
        h.open({760, 700});
        if (!QTest::qWaitFor([&] { return h.find(QStringLiteral("profileRetry"))->isVisible(); }, 10000))
            qFatal("The failed profile load never showed its Retry");
        saveWindowShot(*h.root, out, QStringLiteral("profile-failed-") + QLatin1String(theme), 300);
        // The next round and the What's New page load their settings from the backend again.
        f.restart();
    }

    {
        SettingsHarness h(*user.client);
        h.loadSettings();
        runTask(h.notifier().setTheme(QStringLiteral("green_ice")));
        h.open({760, 1100}, new WhatsNewScreen(h.container));
        saveWindowShot(*h.root, out, QStringLiteral("whats-new"), 500);
    }
    return 0;
}
