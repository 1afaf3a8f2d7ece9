#include "app/vormeld_application.h"

#include "platform/async/fire_and_forget.h"

#include <QEvent>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vormeld {

VormeldApplication::VormeldApplication(int &argc, char **argv) : QApplication(argc, argv)
{
#ifdef __GLIBC__
    // Fixed thresholds instead of the C library's sliding ones: once a large
    // reply buffer was freed, those rise to its size, and the megabytes a
    // network thread then frees stay resident at the top of its heap, where
    // malloc_trim never looks. Blocks of a megabyte or more get their own
    // mapping and go back to the system as soon as they are freed.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
}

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
