/*
 * Draws two round controls on a shared disc routine: a clickable button with a white icon and a
 * translucent disc holding a loader. In both, setDiameter() fixes the widget's size, and the icon
 * or the loader's margins are derived from it. Changing the icon button's look leaves its size
 * alone.
 */
#include "features/messages/circle_buttons.h"

#include "ui/theme/style_helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/vormeld_loader.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vormeld::composer {

namespace {

constexpr qreal kIconShare = 0.48;
constexpr qreal kLoaderInset = 0.22;
constexpr int kLoaderSize = 20;

void paintCircle(QWidget &widget, const QColor &fill)
{
    QPainter p(&widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const int side = std::min(widget.width(), widget.height());
    p.drawEllipse(QRectF((widget.width() - side) / 2.0, (widget.height() - side) / 2.0, side, side));
}

} // namespace

CircleIconButton::CircleIconButton(icons::AppIcon icon, const QString &toolTip, QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setLook(icon, toolTip);
    setDiameter(m_diameter);
}

void CircleIconButton::setLook(icons::AppIcon icon, const QString &toolTip, const QColor &fill)
{
    m_icon = icon;
    m_fill = fill;
    setToolTip(toolTip);
    update();
}

void CircleIconButton::setDiameter(int diameter)
{
    m_diameter = diameter;
    setFixedSize(diameter, diameter);
    update();
}

void CircleIconButton::paintEvent(QPaintEvent *)
{
    // An unset fill falls back to the brand colour, which is read at each paint instead of being
    // stored.
    QColor fill = m_fill.isValid() ? m_fill : style::brandPrimary();
    if (isDown())
        fill = fill.darker(115);
    paintCircle(*this, fill);
    // Opened only after paintCircle() has returned and its painter has ended, as a widget takes
    // one active painter at a time.
    QPainter p(this);
    // A diameter of 40 gives an icon 19 wide, placed 10 from the left and top.
    const int side = int(m_diameter * kIconShare);
    const QRect target((width() - side) / 2, (height() - side) / 2, side, side);
    icons::appIcon(m_icon, Qt::white).paint(&p, target);
}

CircleLoadingButton::CircleLoadingButton(QWidget *parent)
    : QWidget(parent), m_loader(new VormeldLoader(kLoaderSize, this))
{
    // The layout has to exist before setDiameter() runs, which sets the margins through layout().
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_loader, 0, Qt::AlignCenter);
    setDiameter(m_diameter);
}

void CircleLoadingButton::setDiameter(int diameter)
{
    m_diameter = diameter;
    setFixedSize(diameter, diameter);
    const int inset = int(diameter * kLoaderInset);
    layout()->setContentsMargins(inset, inset, inset, inset);
}

void CircleLoadingButton::paintEvent(QPaintEvent *)
{
    paintCircle(*this, style::withAlpha(style::brandPrimary(), 0.60));
}

} // namespace vormeld::composer
