#include "features/social/social_image_view.h"

#include "platform/images/image_loader.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/vormeld_loader.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vormeld {

namespace {

const QColor kBoxGrey(0xEE, 0xEE, 0xEE);
const QColor kMidGrey(0x9E, 0x9E, 0x9E);

} // namespace

SocialImageView::SocialImageView(std::shared_ptr<ImageLoader> loader, const QString &url, qreal maxHeight,
                                 QWidget *parent)
    : QWidget(parent), m_url(url), m_maxHeight(maxHeight), m_loader(new VormeldLoader(20, this)),
      m_unavailable(new QWidget(this))
{
    setObjectName(QStringLiteral("socialImageView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_unavailable->setObjectName(QStringLiteral("imageUnavailable"));
    auto *icon = new QLabel(m_unavailable);
    icon->setPixmap(icons::appIconPixmap(icons::AppIcon::BrokenImage, kMidGrey, 24, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(QStringLiteral("Image unavailable"), m_unavailable);
    text->setObjectName(QStringLiteral("unavailableText"));
    text->setAlignment(Qt::AlignCenter);
    QFont small = text->font();
    small.setPointSizeF(11 * 0.75);
    text->setFont(small);
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kMidGrey.name()));
    auto *layout = new QVBoxLayout(m_unavailable);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addStretch();
    layout->addWidget(icon);
    layout->addWidget(text);
    layout->addStretch();
    m_unavailable->hide();
    relayout();
    if (loader)
        loader->load(QUrl(url), this, [this](const std::optional<QImage> &image) { show(image); });
    else
        show(std::nullopt);
}

int SocialImageView::heightAt(int width) const
{
    switch (m_state) {
    case State::Loading:
        return int(std::lround(0.6 * m_maxHeight));
    case State::Failed:
        return int(std::min<qreal>(80, m_maxHeight));
    case State::Loaded:
        break;
    }
    const qreal fitted = m_image.width() > 0 ? qreal(width) * m_image.height() / m_image.width() : 0;
    return int(std::lround(std::min(m_maxHeight, fitted)));
}

void SocialImageView::show(const std::optional<QImage> &image)
{
    m_state = image ? State::Loaded : State::Failed;
    if (image)
        m_image = *image;
    relayout();
    update();
}

void SocialImageView::relayout()
{
    m_loader->setVisible(m_state == State::Loading);
    m_unavailable->setVisible(m_state == State::Failed);
    const int h = heightAt(width());
    if (height() != h || minimumHeight() != h)
        setFixedHeight(h);
    m_loader->move((width() - m_loader->width()) / 2, (h - m_loader->height()) / 2);
    m_unavailable->setGeometry(0, 0, width(), h);
}

void SocialImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SocialImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_state != State::Loaded) {
        p.fillRect(rect(), kBoxGrey);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((width() - fitted.width()) / 2, 0), fitted), m_image);
}

} // namespace vormeld
