#include "app/vormeld_application.h"

#include "platform/async/fire_and_forget.h"

#include <QEvent>

#include <fontconfig/fontconfig.h>

#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vormeld {

namespace {

std::thread &fontConfigReader()
{
    static std::thread reader;
    return reader;
}

// Starts the reader before QApplication's constructor runs. FcInit makes the
// process's current configuration once; Qt's font database (FcInit too) then
// finds it made. Should the GUI thread ask before it is done, that caller reads
// the files itself and the first configuration made stays.
int &startFontConfigReader(int &argc)
{
    fontConfigReader() = std::thread([] { FcInit(); });
    return argc;
}

} // namespace

VormeldApplication::VormeldApplication(int &argc, char **argv) : QApplication(startFontConfigReader(argc), argv)
{
    // Done by now on a desktop (the display takes longer); no thread outlives
    // the constructor.
    fontConfigReader().join();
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
