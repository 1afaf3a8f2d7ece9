#include "app/vormeld_application.h"

#include "platform/async/fire_and_forget.h"

#include <QEvent>

namespace vormeld {

VormeldApplication::VormeldApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool VormeldApplication::notify(QObject *receiver, QEvent *event)
{
    // Both are read before delivery: the handler may delete the receiver.
    const QEvent::Type type = event->type();
    const char *className = receiver->metaObject()->className();
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        logUncaughtError(std::current_exception(),
                         QStringLiteral("While delivering event %1 to %2").arg(int(type)).arg(QLatin1String(className)));
    }
    return false;
}

} // namespace vormeld
