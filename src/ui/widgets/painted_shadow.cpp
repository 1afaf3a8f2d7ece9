/*
 * Draws soft shadows from a small blurred patch that is cached and stretched to the size needed.
 * castShadow() puts an underlay widget behind a target, and the underlay follows the target
 * through an event filter. Its paint event calls paintShadow(), which fetches the patch from
 * shadowPatch() and draws it as a nine-part border pixmap. shadowReach() gives the margin around
 * the shape, and the patch, the drawing and the underlay's geometry must all use the same value
 * for the shadow to line up.
 */
#include "ui/widgets/painted_shadow.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QWidget>
#include <qdrawutil.h>

#include <cmath>

namespace vormeld {

namespace {

// Three box blurs of the alpha channel, across and down: close to a Gaussian.
void blurAlpha(QImage &image, int radius, const QColor &color)
{
    const int w = image.width();
    const int h = image.height();
    // Holds a copy of the alphas of one row or column, because the loop overwrites the pixels
    // while the window still needs their old values.
    QList<int> line(std::max(w, h));
    for (int pass = 0; pass < 3; ++pass) {
        for (int vertical = 0; vertical < 2; ++vertical) {
            const int length = vertical ? h : w;
            const int lines = vertical ? w : h;
            for (int l = 0; l < lines; ++l) {
                const auto pixel = [&](int i) -> QRgb & {
                    return reinterpret_cast<QRgb *>(image.scanLine(vertical ? i : l))[vertical ? l : i];
                };
                for (int i = 0; i < length; ++i)
                    line[i] = qAlpha(pixel(i));
                int sum = 0;
                // The sum for the window centred on pixel 0; positions outside the line count as
                // transparent.
                for (int i = -radius; i <= radius; ++i)
                    sum += i >= 0 && i < length ? line[i] : 0;
                for (int i = 0; i < length; ++i) {
                    // Sliding the window costs one addition and one subtraction per pixel,
                    // whatever the radius. With radius 1 the alphas 0, 255, 0 become 85, 85, 85.
                    // The colour stays black until the last loop.
                    pixel(i) = qRgba(0, 0, 0, sum / (2 * radius + 1));
                    const int out = i - radius, in = i + radius + 1;
                    sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
                }
            }
        }
    }
    // Premultiplied: each pixel the colour at its alpha.
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = qAlpha(row[x]);
            // The format stores colours multiplied by alpha: a red of 200 at alpha 51 is written
            // as 40.
            row[x] = qRgba(color.red() * a / 255, color.green() * a / 255, color.blue() * a / 255, a);
        }
    }
}

// The patch: corners of the radius plus the reach, one stretched pixel between.
QPixmap shadowPatch(int radius, int fade, const QColor &color, qreal ratio)
{
    // The key names each input that changes the pixels, including the pixel ratio, so screens of
    // different density do not share a patch.
    const QString key = QStringLiteral("vormeld-shadow:%1:%2:%3:%4").arg(radius).arg(fade).arg(color.rgba()).arg(ratio);
    QPixmap patch;
    if (QPixmapCache::find(key, &patch))
        return patch;
    const int edge = radius + shadowReach(fade);
    // With a radius of 8 and a reach of 12, edge is 20 and side 41: two borders of 20 and one
    // middle pixel to stretch.
    const int side = 2 * edge + 1;
    QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before blurAlpha() works on the image directly.
        QPainter painter(&image);
        painter.scale(ratio, ratio);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Only the alpha matters here; blurAlpha() puts in the colour afterwards.
        painter.setBrush(QColor(0, 0, 0, color.alpha()));
        const qreal inset = shadowReach(fade);
        painter.drawRoundedRect(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), radius, radius);
    }
    // The blur works in device pixels: a fade of 12 at ratio 2 gives a radius of 8. The minimum of
    // 1 keeps a small fade from rounding to no blur.
    blurAlpha(image, std::max(1, int(std::lround(fade * ratio / 3.0))), color);
    patch = QPixmap::fromImage(image);
    patch.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, patch);
    return patch;
}

// The shadow of one target, as its sibling: a child would be clipped to the target's own
// rectangle. It is larger than the target by the reach on each side and lets mouse events through
// to what lies below.
class ShadowUnderlay : public QWidget
{
public:
    ShadowUnderlay(QWidget *target, const QColor &color, int radius, int fade, QPoint offset)
        : QWidget(target->parentWidget()), m_target(target), m_color(color), m_radius(radius), m_fade(fade),
          m_offset(offset)
    {
        setObjectName(QStringLiteral("paintedShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        target->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_target) {
            switch (event->type()) {
            case QEvent::ParentChange:
                // stackUnder() works only between siblings, so the underlay moves to the new
                // parent first. setParent() hides the widget, and follow() shows it again if the
                // target is shown.
                setParent(m_target->parentWidget());
                follow();
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ZOrderChange: follow(); break;
            default: break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int reach = shadowReach(m_fade);
        // Taking the reach off again gives a rectangle of the target's size, which paintShadow()
        // expects as the shape.
        paintShadow(painter, rect().adjusted(reach, reach, -reach, -reach), m_radius, m_fade, m_color);
    }

private:
    void follow()
    {
        // A target without a parent has no sibling to draw on, so its underlay stays hidden.
        if (!m_target || !parentWidget())
            return;
        const int reach = shadowReach(m_fade);
        // A target at (50, 40) of 100 by 60, with offset (0, 4) and reach 12, gives an underlay at
        // (38, 32) of 124 by 84.
        setGeometry(m_target->geometry().translated(m_offset).adjusted(-reach, -reach, reach, reach));
        stackUnder(m_target);
        // Asks about visibility relative to the parent, so the answer is right even before the
        // parent itself is on screen.
        setVisible(m_target->isVisibleTo(parentWidget()));
    }

    QPointer<QWidget> m_target;
    QColor m_color;
    int m_radius, m_fade;
    QPoint m_offset;
};

} // namespace

void paintShadow(QPainter &painter, const QRect &shape, int radius, int fade, const QColor &color)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap patch = shadowPatch(radius, fade, color, ratio);
    const int edge = radius + shadowReach(fade);
    const int grow = shadowReach(fade);
    // Corners keep their size and the middle pixel is stretched, so one patch serves shapes of
    // different sizes.
    qDrawBorderPixmap(&painter, shape.adjusted(-grow, -grow, grow, grow), QMargins(edge, edge, edge, edge), patch);
}

QWidget *castShadow(QWidget *target, const QColor &color, int radius, int fade, QPoint offset)
{
    // A widget casts one shadow: styling it again replaces the one it had.
    static const char *const kShadow = "vormeldPaintedShadow";
    // On the first call, or when the old underlay is already gone, the pointer is null and the
    // delete does nothing.
    delete target->property(kShadow).value<QPointer<QObject>>().data();
    auto *underlay = new ShadowUnderlay(target, color, radius, fade, offset);
    // The underlay belongs to the target's parent, so it would outlive the target without this
    // connection.
    QObject::connect(target, &QObject::destroyed, underlay, &QObject::deleteLater);
    target->setProperty(kShadow, QVariant::fromValue(QPointer<QObject>(underlay)));
    return underlay;
}

} // namespace vormeld
