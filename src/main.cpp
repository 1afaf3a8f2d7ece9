#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vormeld AI"));
    QLabel window(QStringLiteral("Vormeld AI"));
    window.resize(1100, 760);
    window.show();
    return app.exec();
}
