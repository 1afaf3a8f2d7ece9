#pragma once

// Helpers of the gallery programs that render screens to PNG files to look at.

#include <QEventLoop>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace vormeld::test {

// Lets the event loop run for `ms`, so animations and replies settle.
inline void galleryPause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// `out`/`name`.png of the window alone, after `settleMs`.
inline void saveWindowShot(QWidget &window, const QString &out, const QString &name, int settleMs)
{
    galleryPause(settleMs);
    window.grab().save(out + u'/' + name + QStringLiteral(".png"));
}

// The same, of the screen area the window covers, so that dialogs over the
// window are in the picture.
inline void saveScreenShot(QWidget &window, const QString &out, const QString &name, int settleMs)
{
    galleryPause(settleMs);
    const QPixmap shot = window.screen()->grabWindow(0, window.x(), window.y(), window.frameGeometry().width(),
                                                     window.frameGeometry().height());
    shot.save(out + u'/' + name + QStringLiteral(".png"));
}

} // namespace vormeld::test
