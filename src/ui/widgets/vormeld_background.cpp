#include "ui/widgets/vormeld_background.h"

#include "ui/theme/app_theme_config.h"
#include "ui/theme/assets.h"
#include "ui/theme/theme.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QStandardPaths>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <future>
#include <vector>

namespace vormeld {
namespace {

// The picture in the format a pixmap holds it in, so that it scales as it
// always did. Not through QPixmap::load, which keeps it in QPixmapCache: the
// full-size picture is several megabytes, and once the picture for the current
// size is made only a resize needs it again.
QImage loadImage(const QString &assetName)
{
    const QString path = assetPath(assetName);
    QImage image(path);
    if (path.isEmpty() || image.isNull())
        return {};
    return QPixmap::fromImage(std::move(image)).toImage();
}

// How long the full-size picture stays after the last size was made from it: a
// resize by dragging makes many sizes in a row.
constexpr int kKeepPictureMs = 2000;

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

// The composed picture of an earlier start, kept in the cache folder under the
// look and size it was made for: a start of the same look reads its pixels
// instead of decoding and scaling the picture again.
QString cachedPath(const QString &path, const QSize &target, const QColor &colour, qreal opacity)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (dir.isEmpty())
        return {};
    const QString key = QStringLiteral("%1|%2|%3x%4|%5|%6")
                            .arg(path)
                            .arg(QFileInfo(path).lastModified().toMSecsSinceEpoch())
                            .arg(target.width())
                            .arg(target.height())
                            .arg(colour.name(QColor::HexArgb))
                            .arg(opacity);
    return dir + QStringLiteral("/background-")
           + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24))
           + QStringLiteral(".rgb32");
}

QImage readCached(const QString &file, const QSize &target)
{
    QFile in(file);
    QImage image(target, QImage::Format_RGB32);
    if (file.isEmpty() || image.isNull() || !in.open(QIODevice::ReadOnly) || in.size() != image.sizeInBytes()
        || in.read(reinterpret_cast<char *>(image.bits()), image.sizeInBytes()) != image.sizeInBytes())
        return {};
    return image;
}

void writeCached(const QString &file, const QImage &image)
{
    if (file.isEmpty() || image.format() != QImage::Format_RGB32)
        return;
    QFileInfo(file).dir().mkpath(QStringLiteral("."));
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly)
        && out.write(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()) == image.sizeInBytes())
        out.commit();
}

// A picture decoded and scaled ahead of a first paint (see prepare()).
struct Prepared
{
    QString path;
    QSize target;
    QColor colour;
    qreal opacity = 1;
    std::shared_future<QImage> image;

    bool isFor(const QString &p, const QSize &t, const QColor &c, qreal o) const
    {
        return path == p && target == t && colour == c && opacity == o;
    }
};

// One picture per size a start will show at first (the window's, a page's own
// under the shell's bars); each is used once. Touched on the GUI thread only.
std::vector<Prepared> &prepared()
{
    static std::vector<Prepared> instance;
    return instance;
}

// Qt's smooth scaling hands parts of a large picture to a thread pool that the
// application owns: an application that ends while a picture is still being
// scaled must wait for the worker before that pool goes.
void waitForPrepared()
{
    for (const Prepared &ahead : prepared())
        if (ahead.image.valid())
            ahead.image.wait();
}

// The pictures prepared for sizes that were never painted (another look was
// applied first) go a while after the first one was used, as the full-size
// picture does.
void dropUnusedPreparedLater()
{
    QTimer::singleShot(kKeepPictureMs, qApp, [] {
        waitForPrepared();
        prepared().clear();
    });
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
    m_releasePicture.setSingleShot(true);
    m_releasePicture.setInterval(kKeepPictureMs);
    connect(&m_releasePicture, &QTimer::timeout, this, [this] { m_image = {}; });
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
    const QColor colour = preset.backgroundColor;
    const qreal opacity = preset.imageOpacity;
    for (const Prepared &ahead : prepared())
        if (ahead.isFor(path, target, colour, opacity))
            return;
    const QString cache = cachedPath(path, target, colour, opacity);
    const QString assetName = preset.backgroundImage;
    prepared().push_back({path, target, colour, opacity,
                          std::async(std::launch::async, [assetName, target, colour, opacity, cache] {
                              if (QImage cached = readCached(cache, target); !cached.isNull())
                                  return cached;
                              // As a paint loads it, so that a prepared size
                              // shows the pixels an unprepared one does.
                              const QImage image = loadImage(assetName);
                              if (image.isNull())
                                  return QImage();
                              QImage composed = covering(image, target, colour, opacity);
                              writeCached(cache, composed);
                              return composed;
                          }).share()});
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
        std::vector<Prepared> &ready = prepared();
        const QString path = assetPath(preset.backgroundImage);
        const auto ahead = std::find_if(ready.begin(), ready.end(), [&](const Prepared &p) {
            return p.image.valid() && p.isFor(path, target, preset.backgroundColor, preset.imageOpacity);
        });
        if (ahead != ready.end()) {
            QImage image = ahead->image.get();
            ready.erase(ahead); // used once: later sizes scale the loaded picture
            if (!ready.empty())
                dropUnusedPreparedLater();
            m_scaled = QPixmap::fromImage(std::move(image));
        } else {
            // A first paint at another size than the one prepared (a page's own
            // background under the shell's bars) reads what an earlier start
            // composed for it; later sizes (a resize) are only scaled.
            const bool first = m_scaled.isNull() && m_image.isNull();
            const QString cache = first ? cachedPath(assetPath(preset.backgroundImage), target,
                                                     preset.backgroundColor, preset.imageOpacity)
                                        : QString();
            QImage image = readCached(cache, target);
            if (image.isNull()) {
                if (m_image.isNull())
                    m_image = loadImage(preset.backgroundImage);
                if (!m_image.isNull()) {
                    image = covering(m_image, target, preset.backgroundColor, preset.imageOpacity);
                    writeCached(cache, image);
                    m_releasePicture.start();
                }
            }
            if (!image.isNull())
                m_scaled = QPixmap::fromImage(std::move(image));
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
