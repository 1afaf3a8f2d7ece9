#pragma once

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace vormeld {

// The page background: the preset's background colour, and for the image
// presets the picture scaled to cover the area (cropping what overflows) at the
// preset's image opacity. A picture that cannot be loaded leaves the plain colour.
//
// It follows the theme last applied (applyTheme) until setThemeId() names a
// preset of its own; accents play no part here.
class VormeldBackground : public QWidget
{
    Q_OBJECT
public:
    explicit VormeldBackground(QWidget *child = nullptr, QWidget *parent = nullptr);

    // Puts `child` on top of the background (filling it); a previous child is deleted.
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    QString themeId() const;
    void setThemeId(const QString &themeId);

    // Decodes and scales the preset's picture for an area of `size` on a worker
    // thread, so that the first paint of a background of that size finds it
    // ready instead of decoding it then. The start routine calls it while it
    // waits on the network.
    static void prepare(const QString &themeId, const QSize &size, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void themeChanged();

    QWidget *m_child = nullptr;
    std::optional<QString> m_ownThemeId;
    QString m_paintedId;
    QImage m_image;   // the preset's picture as loaded, until m_releasePicture fires
    QPixmap m_scaled; // m_image covering the current size
    QTimer m_releasePicture;
};

// The application wrapper: the child on the page background. The root view puts
// it around everything the router shows.
class VormeldAppWrapper : public QWidget
{
    Q_OBJECT
public:
    explicit VormeldAppWrapper(QWidget *child = nullptr, QWidget *parent = nullptr);

    void setChild(QWidget *child) { m_background->setChild(child); }
    QWidget *child() const { return m_background->child(); }
    VormeldBackground *background() const { return m_background; }

private:
    VormeldBackground *m_background;
};

} // namespace vormeld
