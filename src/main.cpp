/*
 * Sets up the application object and its names, starts the start routine and runs the event loop,
 * whose exit code the process returns.
 */
#include "app/start_routine.h"
#include "app/vormeld_application.h"
#include "platform/secrets/keychain_secret_store.h"

int main(int argc, char *argv[])
{
    vormeld::prepareSecretService();
    vormeld::VormeldApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vormeld AI"));
    QApplication::setOrganizationName(QStringLiteral("Vormeld"));
    QApplication::setApplicationVersion(QString::fromLatin1(vormeld::kInstalledVersion));

    // Lives on main's stack, so it outlasts the event loop.
    vormeld::StartRoutine routine(vormeld::AppPlatform::system(), vormeld::StartOptions::standard());
    routine.start();
    return app.exec();
}
