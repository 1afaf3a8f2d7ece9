#include "ui/widgets/vormeld_background.h"

#include "ui/theme/app_theme_config.h"
#include "ui/theme/assets.h"
#include "ui/theme/theme.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QVBoxLayout>

#include <future>

namespace vormeld {
namespace {

QPixmap loadImage(const QString &assetName)
{
    const QString path = assetPath(assetName);
    if (path.isEmpty())
        return {};
    QPixmap pixmap;
    if (!QPixmapCache::find(path, &pixmap) && pixmap.load(path))
        QPixmapCache::insert(path, pixmap);
    return pixmap;
}

// Cover: scale so that both sides fill, then crop the overflow evenly. The
// picture is laid over the preset's colour at its opacity here, once, so that
// a paint only copies opaque pixels in the screen's own format (no conversion,
// no blending over the whole window).
QImage covering(const QImage &image, const QSize &target, const QColor &colour, qreal opacity)
{
    const QImage covered = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage result(target, QImage::Format_RGB32);
    result.fill(colour);
    QPainter painter(&result);
    painter.setOpacity(opacity);
    painter.drawImage(QPoint(0, 0), covered,
                      QRect((covered.width() - target.width()) / 2, (covered.height() - target.height()) / 2,
                            target.width(), target.height()));
    return result;
}

// The picture decoded and scaled ahead of the first paint (see prepare()).
struct Prepared
{
    QString path;
    QSize target;
    QColor colour;
    qreal opacity = 1;
    std::shared_future<QImage> image;
};

Prepared &prepared()
{
    static Prepared instance;
    return instance;
}

// Qt's smooth scaling hands parts of a large picture to a thread pool that the
// application owns: an application that ends while the picture is still being
// scaled must wait for the worker before that pool goes.
void waitForPrepared()
{
    if (prepared().image.valid())
        prepared().image.wait();
}

QVBoxLayout *fillLayout(QWidget *owner)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

VormeldBackground::VormeldBackground(QWidget *child, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // the colour fills every pixel
    fillLayout(this);
    setChild(child);
    connect(ThemeController::instance(), &ThemeController::themeChanged, this,
            &VormeldBackground::themeChanged);
}

void VormeldBackground::setChild(QWidget *child)
{
    if (child == m_child)
        return;
    delete m_child;
    m_child = child;
    if (child)
        layout()->addWidget(child);
}

QString VormeldBackground::themeId() const
{
    return m_ownThemeId.value_or(ThemeController::instance()->preset().id);
}

void VormeldBackground::setThemeId(const QString &themeId)
{
    m_ownThemeId = themeId;
    update();
}

void VormeldBackground::themeChanged()
{
    if (!m_ownThemeId)
        update();
}

void VormeldBackground::prepare(const QString &themeId, const QSize &size, qreal devicePixelRatio)
{
    const AppThemeConfig preset = AppThemeConfig::fromId(themeId);
    const QString path = preset.hasImage() ? assetPath(preset.backgroundImage) : QString();
    if (path.isEmpty() || size.isEmpty())
        return;
    const QSize target = (QSizeF(size) * devicePixelRatio).toSize();
    static const bool waitsAtExit = [] {
        qAddPostRoutine(waitForPrepared);
        return true;
    }();
    Q_UNUSED(waitsAtExit);
    waitForPrepared(); // an earlier picture, never shown
    const QColor colour = preset.backgroundColor;
    const qreal opacity = preset.imageOpacity;
    prepared() = {path, target, colour, opacity,
                  std::async(std::launch::async, [path, target, colour, opacity] {
                      const QImage image(path);
                      return image.isNull() ? QImage() : covering(image, target, colour, opacity);
                  }).share()};
}

void VormeldBackground::paintEvent(QPaintEvent *)
{
    const AppThemeConfig preset = AppThemeConfig::fromId(themeId());
    if (preset.id != m_paintedId) {
        m_paintedId = preset.id;
        m_image = {};
        m_scaled = {};
    }

    QPainter painter(this);
    const qreal dpr = devicePixelRatioF();
    const QSize target = (QSizeF(size()) * dpr).toSize();
    if (preset.hasImage() && !target.isEmpty() && (m_scaled.isNull() || m_scaled.size() != target)) {
        Prepared &ahead = prepared();
        if (ahead.image.valid() && ahead.target == target && ahead.path == assetPath(preset.backgroundImage)
            && ahead.colour == preset.backgroundColor && ahead.opacity == preset.imageOpacity) {
            QImage image = ahead.image.get();
            ahead = {}; // used once: later sizes scale the loaded picture
            m_scaled = QPixmap::fromImage(std::move(image));
        } else {
            if (m_image.isNull())
                m_image = loadImage(preset.backgroundImage);
            if (!m_image.isNull())
                m_scaled = QPixmap::fromImage(
                    covering(m_image.toImage(), target, preset.backgroundColor, preset.imageOpacity));
        }
        if (!m_scaled.isNull())
            m_scaled.setDevicePixelRatio(dpr);
    }
    if (!preset.hasImage() || m_scaled.isNull() || m_scaled.size() != target) {
        painter.fillRect(rect(), preset.backgroundColor);
        return;
    }
    painter.drawPixmap(0, 0, m_scaled); // opaque, and covers every pixel
}

VormeldAppWrapper::VormeldAppWrapper(QWidget *child, QWidget *parent)
    : QWidget(parent), m_background(new VormeldBackground(child, this))
{
    fillLayout(this)->addWidget(m_background);
}

} // namespace vormeld
