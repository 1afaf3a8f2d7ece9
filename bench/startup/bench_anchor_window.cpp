// The anchor of the start-up benchmark: a bare Qt Widgets window of the
// application's size, built with the same flags. Prints its first frame and
// quits.
#include "first_frame_probe.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vormeld::bench::FirstFrameProbe probe([](qint64 ns) {
        vormeld::bench::report("frame", ns);
        std::_Exit(0);
    });
    QWidget window;
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
