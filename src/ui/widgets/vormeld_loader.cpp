#include "ui/widgets/vormeld_loader.h"

#include "ui/theme/assets.h"
#include "ui/theme/style_helpers.h"

#include <QConicalGradient>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <cmath>
#include <future>
#include <numbers>

namespace vormeld {

using style::withAlpha;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr auto kLogoAsset = "assets/splash/VormeldVLogo.png";

// The glow is a disc blurred with a normal blur of this sigma.
constexpr double kGlowSigma = 4.0;
constexpr double kGlowOpacity = 0.35;

// The logo's side in device pixels for a loader of `size`.
int logoSide(qreal size, qreal dpr)
{
    return static_cast<int>(std::lround(0.9 * size * dpr));
}

// The logo scaled to `side`, as the raster pixmap of it would scale it.
QImage scaledLogo(int side)
{
    const QImage source = QImage(assetPath(QString::fromLatin1(kLogoAsset)));
    if (source.isNull() || side <= 0)
        return {};
    return source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The logo that prepare() scales on its worker; touched on the GUI thread only.
struct PreparedLogo
{
    int side = 0;
    std::shared_future<QImage> image;
};

PreparedLogo &preparedLogo()
{
    static PreparedLogo logo;
    return logo;
}

double strokeWidth(qreal size) { return 0.1 * size; }
double glowRadius(qreal size) { return 0.9 * strokeWidth(size); }
// Two sigmas beyond the disc the blurred glow is down to 2 % of the disc (under
// 1/100 of full opacity at the glow's 35 %): that is where the gradient ends.
double glowReach(qreal size) { return glowRadius(size) + 2.0 * kGlowSigma; }

// How bright a disc of radius `radius`, blurred with `sigma`, is at distance `rho`
// from its centre (1 = the disc unblurred): the Gaussian integrated over the disc,
//   I(ρ) = ∫₀ᴿ r/σ² · exp(−(r² + ρ²) / 2σ²) · I₀(rρ/σ²) dr,
// by Simpson's rule.
double blurredDisc(double radius, double sigma, double rho)
{
    constexpr int steps = 48; // even
    const double h = radius / steps;
    const double s2 = sigma * sigma;
    const auto f = [&](double r) {
        return r / s2 * std::exp(-(r * r + rho * rho) / (2.0 * s2)) * std::cyl_bessel_i(0.0, r * rho / s2);
    };
    double sum = f(0.0) + f(radius);
    for (int i = 1; i < steps; ++i)
        sum += (i % 2 ? 4.0 : 2.0) * f(i * h);
    return sum * h / 3.0;
}

// Degrees as Qt measures them (counter-clockwise on screen) from radians measured
// clockwise on screen, which is how the ring's geometry is described.
double qtDegrees(double clockwiseRadians) { return -clockwiseRadians * 180.0 / kPi; }

} // namespace

VormeldLoader::VormeldLoader(qreal size, QWidget *parent)
    : QWidget(parent), m_size(size), m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());

    // A radial gradient shaped like the blurred disc stands in for the blur.
    constexpr int stops = 12;
    const double reach = glowReach(size);
    for (int i = 0; i <= stops; ++i) {
        const double rho = reach * i / stops;
        const double intensity = i == stops ? 0.0 : blurredDisc(glowRadius(size), kGlowSigma, rho);
        m_glowStops.append({double(i) / stops, QColor::fromRgbF(0, 0, 0, float(kGlowOpacity * intensity))});
    }
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kCycleMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
}

bool VormeldLoader::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

QSize VormeldLoader::minimumSizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

QSize VormeldLoader::sizeHint() const
{
    // Room for the glow when the ring's head passes the middle of a side.
    const double overflow = std::max(0.0, glowReach(m_size) - strokeWidth(m_size) / 2.0);
    const int side = static_cast<int>(std::ceil(m_size + 2.0 * overflow));
    return {side, side};
}

void VormeldLoader::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!isAnimating())
        m_animation->start();
}

void VormeldLoader::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

void VormeldLoader::prepare(qreal size, qreal devicePixelRatio)
{
    const int side = logoSide(size, devicePixelRatio);
    if (preparedLogo().side == side)
        return;
    preparedLogo() = {side, std::async(std::launch::async, [side] { return scaledLogo(side); }).share()};
}

const QPixmap &VormeldLoader::tintedLogo(const QColor &color)
{
    const qreal dpr = devicePixelRatioF();
    const int side = logoSide(m_size, dpr);
    if (m_logoColor != color || m_logo.width() != side) {
        m_logoColor = color;
        m_logo = {};
        // Read as an image, not a QPixmap by file name: that would keep the
        // full-size logo in the pixmap cache for as long as the program runs.
        const PreparedLogo &prepared = preparedLogo();
        const QImage scaled = prepared.side == side && prepared.image.valid() ? prepared.image.get() : scaledLogo(side);
        if (!scaled.isNull()) {
            // The logo's shape in the one colour: fill, keeping only its alpha.
            QPixmap tinted = QPixmap::fromImage(scaled);
            QPainter p(&tinted);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(tinted.rect(), color);
            p.end();
            tinted.setDevicePixelRatio(dpr);
            m_logo = tinted;
        }
    }
    return m_logo;
}

void VormeldLoader::paintEvent(QPaintEvent *)
{
    const QColor primary = palette().color(QPalette::Highlight);
    const qreal s = m_size;
    const QPointF centre(width() / 2.0, height() / 2.0);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QPixmap &logo = tintedLogo(primary);
    if (!logo.isNull()) {
        const QSizeF logoSize = logo.deviceIndependentSize();
        painter.drawPixmap(QPointF(centre.x() - logoSize.width() / 2, centre.y() - logoSize.height() / 2), logo);
    }

    const qreal w = strokeWidth(s);
    const qreal r = (s - w) / 2.0;
    const QRectF ring(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    const double turn = 2.0 * kPi * m_progress;

    // The track: a faint full circle.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(primary, 0.15), w, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(ring);

    // The arc: three quarters of a turn from 2πp − π/2, shaded by a sweep gradient
    // (0 %, 55 %, 100 % opacity clockwise) that turns with it. Qt's conical
    // gradient runs counter-clockwise, hence the reversed stops.
    QConicalGradient sweep(centre, qtDegrees(turn));
    sweep.setColorAt(0.0, withAlpha(primary, 1.0));
    sweep.setColorAt(0.5, withAlpha(primary, 0.55));
    sweep.setColorAt(1.0, withAlpha(primary, 0.0));
    painter.setPen(QPen(QBrush(sweep), w, Qt::SolidLine, Qt::RoundCap));
    const double start = turn - kPi / 2.0;
    const double span = 3.0 * kPi / 2.0;
    painter.drawArc(ring, static_cast<int>(std::lround(qtDegrees(start) * 16)),
                    static_cast<int>(std::lround(qtDegrees(span) * 16)));

    // The glow at the arc's leading end, then the solid disc over it.
    const double lead = turn + kPi;
    const QPointF tip(centre.x() + r * std::cos(lead), centre.y() + r * std::sin(lead));
    const qreal reach = glowReach(s);
    QRadialGradient glow(tip, reach);
    QGradientStops stops = m_glowStops;
    for (auto &stop : stops)
        stop.second = withAlpha(primary, stop.second.alphaF());
    glow.setStops(stops);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(tip, reach, reach);

    painter.setBrush(primary);
    painter.drawEllipse(tip, 0.55 * w, 0.55 * w);
}

} // namespace vormeld
