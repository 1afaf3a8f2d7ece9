/*
 * Small widgets for the customer screens: a painted avatar and badge, a label that reports clicks,
 * and a top bar with its buttons. The avatar and the badge keep no colours but read the scheme at
 * each paint, so a theme change needs only a repaint. The bar is put together by its caller, which
 * hands it buttons such as those from appBarButton().
 */
#include "features/customers/customer_widgets.h"

#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace vormeld {

using icons::AppIcon;
using style::currentScheme;

// ---- CustomerAvatar

CustomerAvatar::CustomerAvatar(int radius, bool company, const QString &initial, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_company(company), m_initial(initial)
{
    // A square of fixed size, so that the ellipse drawn into rect() is a circle.
    setFixedSize(2 * radius, 2 * radius);
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, qOverload<>(&QWidget::update));
}

void CustomerAvatar::paintEvent(QPaintEvent *)
{
    const MaterialScheme scheme = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.primaryContainer);
    p.drawEllipse(rect());
    if (m_company) {
        const int side = m_radius; // the icon at half the avatar's width
        // With a radius of 24 the avatar is 48 wide and the icon fills the square from 12 to 36
        // both ways.
        icons::appIcon(AppIcon::Business, scheme.onPrimaryContainer)
            .paint(&p, QRect(m_radius - side / 2, m_radius - side / 2, side, side));
        return;
    }
    p.setFont(style::unitFont(m_radius * 0.75, QFont::Bold));
    // Text is drawn with the pen, which was switched off for the circle; without this line the
    // initial would not show.
    p.setPen(scheme.onPrimaryContainer);
    p.drawText(rect(), Qt::AlignCenter, m_initial);
}

// ---- CompanyBadge

CompanyBadge::CompanyBadge(qreal units, int cornerRadius, QWidget *parent)
    : QWidget(parent), m_font(style::unitFont(units, QFont::Bold)), m_radius(cornerRadius)
{
    setObjectName(QStringLiteral("companyBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, qOverload<>(&QWidget::update));
}

QSize CompanyBadge::sizeHint() const
{
    // Leaves the corner radius plus 2 free on either side of the text and 3 above and below. A
    // text of 50 by 14 with a radius of 8 gives 70 by 20. Painting has to use the same font, or
    // the text would no longer fit.
    const QFontMetrics metrics(m_font);
    return {metrics.horizontalAdvance(text()) + 2 * (m_radius + 2), metrics.height() + 6};
}

void CompanyBadge::paintEvent(QPaintEvent *)
{
    const MaterialScheme scheme = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.primaryContainer);
    p.drawRoundedRect(rect(), m_radius, m_radius);
    p.setFont(m_font);
    p.setPen(scheme.onPrimaryContainer);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- ClickableLabel

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // The release counts only inside the label, so dragging off it before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---- CustomerAppBar

CustomerAppBar::CustomerAppBar(const QString &title, QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_title(new QLabel(title, this))
{
    setObjectName(QStringLiteral("topBar"));
    setSurfaceRole(this, SurfaceRole::TopBar);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setTextFormat(Qt::PlainText);
    setSurfaceRole(m_title, SurfaceRole::TopBarTitle);
    m_layout->setContentsMargins(16, 8, 8, 8);
    m_layout->setSpacing(4);
    // The stretch gives the title all the spare width, which pushes the actions to the far end.
    m_layout->addWidget(m_title, 1);
    setMinimumHeight(56);
}

void CustomerAppBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

// Meant for a single call: a second one would put another button in front of the first, not
// replace it. The left margin shrinks from 16 to 8 because the bar now starts with a button
// instead of text.
void CustomerAppBar::setLeading(QToolButton *button)
{
    m_layout->setContentsMargins(8, 8, 8, 8);
    m_layout->insertWidget(0, button);
    m_layout->insertSpacing(1, 8);
}

void CustomerAppBar::addAction(QToolButton *button)
{
    // Buttons stand from left to right in the order they are added.
    m_layout->addWidget(button);
}

QToolButton *appBarButton(AppIcon icon, const QString &tooltip, const char *objectName)
{
    // Made without a parent; the caller puts it into a bar, whose layout gives it one.
    auto *button = new QToolButton;
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(icons::appIcon(icon, Qt::white));
    icons::setIconSize(button, QSize(22, 22));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    return button;
}

} // namespace vormeld
