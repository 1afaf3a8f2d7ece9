// The application as src/main.cpp starts it, with a probe: prints its first
// frame ("frame ...") and quits. With --customers N it then opens the customer
// list and prints ("customers ...") once N tiles are there and painted, for the
// resident memory with a real business's list on screen. --env gives the
// ".env" file of the backend to use. --grab PATH saves the screen as it is at
// the first frame (PATH.png) and a second later (PATH-settled.png), so a
// change to the start can be checked for what it shows.
#include "app/backend_config.h"
#include "app/start_routine.h"
#include "app/vormeld_application.h"
#include "features/customers/customers_screen.h"
#include "features/customers/customer_list_view.h"
#include "first_frame_probe.h"
#include "platform/secrets/keychain_secret_store.h"
#include "platform/state/providers.h"
#include "router/router_provider.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdlib>

using namespace vormeld;

int main(int argc, char *argv[])
{
    prepareSecretService();
    VormeldApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vormeld AI"));
    QApplication::setOrganizationName(QStringLiteral("Vormeld"));
    QApplication::setApplicationVersion(QString::fromLatin1(kInstalledVersion));

    const QStringList args = QApplication::arguments();
    const qsizetype envAt = args.indexOf(QStringLiteral("--env"));
    const qsizetype customersAt = args.indexOf(QStringLiteral("--customers"));
    const int customers = customersAt > 0 ? args.value(customersAt + 1).toInt() : 0;
    const qsizetype grabAt = args.indexOf(QStringLiteral("--grab"));
    const QString grabPath = grabAt > 0 ? args.value(grabAt + 1) : QString();
    StartOptions options = StartOptions::standard();
    if (envAt > 0)
        options.envFilePath = args.value(envAt + 1);

    StartRoutine routine(AppPlatform::system(), options);
    bench::FirstFrameProbe probe([&](qint64 ns) {
        bench::report("frame", ns);
        if (!grabPath.isEmpty()) {
            // What the display shows, not what the widgets would paint again.
            QGuiApplication::primaryScreen()->grabWindow(0).save(grabPath + QStringLiteral(".png"));
            QTimer::singleShot(1000, &app, [grabPath] {
                QGuiApplication::primaryScreen()->grabWindow(0).save(grabPath + QStringLiteral("-settled.png"));
                std::_Exit(0);
            });
            return;
        }
        if (customers <= 0)
            std::_Exit(0);
        routine.container()->read(routerProvider)->go(QStringLiteral("/customers"));
        auto *poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, [poll, customers] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *screen = window->findChild<CustomersScreen *>();
                if (screen && screen->isVisible() && screen->model()->rowCount() >= customers) {
                    poll->stop();
                    window->repaint();
                    bench::report("customers", bench::monotonicNs());
                    std::_Exit(0);
                }
            }
        });
        poll->start(20);
    });
    routine.start();
    return app.exec();
}
