#pragma once

#include <QApplication>

namespace vormeld {

// The application object with the last line of the top-level guard: an exception
// that escapes an event handler or a slot is logged ("Uncaught error: ", the
// error, and the event and receiver) instead of ending the program. Tasks have
// their own guard (fireAndForget).
class VormeldApplication : public QApplication
{
    Q_OBJECT
public:
    // Reads the font configuration (its XML files and the font caches, some
    // 10 ms) on a thread of its own while QApplication's constructor connects
    // to the display, which is mostly waiting on the display server; the first
    // text finds it read.
    VormeldApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace vormeld
