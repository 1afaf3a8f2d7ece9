/*
 * Gets one picture from the ImageLoader and paints it fitted to the widget. show() takes the
 * loader's answer and sets the state, and relayout() derives the widget's fixed height from that
 * state and the width. The loaded picture waits in m_source until a queued fit() has a worker
 * scale it to device pixels; scale() then puts the result in m_image and drops the source. A later
 * resize therefore finds no source and asks the loader again.
 */
#include "features/social/social_image_view.h"

#include "platform/async/fire_and_forget.h"
#include "platform/async/worker.h"
#include "platform/images/image_loader.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/vormeld_loader.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vormeld {

namespace {

const QColor kBoxGrey(0xEE, 0xEE, 0xEE);
const QColor kMidGrey(0x9E, 0x9E, 0x9E);

} // namespace

// m_imageLoader is held weakly, so the view does not keep it alive; m_loader is the spinner.
// Without a loader the view goes straight to the failed state.
SocialImageView::SocialImageView(std::shared_ptr<ImageLoader> loader, const QString &url, qreal maxHeight,
                                 QWidget *parent)
    : QWidget(parent), m_imageLoader(loader), m_url(url), m_maxHeight(maxHeight),
      m_loader(new VormeldLoader(20, this)),
      m_unavailable(new QWidget(this))
{
    setObjectName(QStringLiteral("socialImageView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_unavailable->setObjectName(QStringLiteral("imageUnavailable"));
    auto *icon = new QLabel(m_unavailable);
    icons::setLabelIcon(icon, icons::AppIcon::BrokenImage, kMidGrey, 24);
    icon->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(QStringLiteral("Image unavailable"), m_unavailable);
    text->setObjectName(QStringLiteral("unavailableText"));
    text->setAlignment(Qt::AlignCenter);
    QFont small = text->font();
    // Points from pixels at 96 dpi: 11 px × 0.75 = 8.25 pt.
    small.setPointSizeF(11 * 0.75);
    text->setFont(small);
    style::setTextColour(text, kMidGrey);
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
        loader->load(QUrl(url), this, [this](const std::optional<QImage> &image) { show(image); }, decodeBound());
    else
        show(std::nullopt);
}

// With a maxHeight of 260, loading takes 156 and failed 80. A loaded 1200×800 picture at width 300
// takes 200; an 800×1200 one would need 450 and is held to 260.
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
    const qreal fitted =
        m_sourceSize.width() > 0 ? qreal(width) * m_sourceSize.height() / m_sourceSize.width() : 0;
    return int(std::lround(std::min(m_maxHeight, fitted)));
}

void SocialImageView::show(const std::optional<QImage> &image)
{
    if (m_state == State::Loaded && !image)
        return; // asked again for a new width and gone meanwhile: the picture held stays
    m_state = image ? State::Loaded : State::Failed;
    if (image) {
        // Outlives m_source: heights and fitted sizes are worked out from it after the source is
        // dropped.
        m_sourceSize = image->size();
        m_source = *image;
        fitLater();
    }
    relayout();
    update();
}

QSize SocialImageView::decodeBound() const
{
    return {QWIDGETSIZE_MAX, int(std::ceil(m_maxHeight * devicePixelRatioF()))};
}

QSize SocialImageView::shownSize() const
{
    // A 1200×800 picture in a 300×200 view at ratio 2 gives 600×400. The lower bound of 1×1
    // matters for very thin pictures, where one side could round to 0.
    return (m_sourceSize.scaled(size(), Qt::KeepAspectRatio) * devicePixelRatioF()).expandedTo(QSize(1, 1));
}

void SocialImageView::fitLater()
{
    // A layout resizes a view several times in a row: one scaling for the last.
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before fit(), so that a resize from here on can queue another one.
        m_fitQueued = false;
        fit();
    });
}

void SocialImageView::fit()
{
    if (m_state != State::Loaded || width() <= 0 || height() <= 0)
        return;
    const QSize to = shownSize();
    if (m_image.size() == to) {
        m_source = QImage();
        return;
    }
    if (!m_source.isNull()) {
        fireAndForget(scale(m_source, to), QStringLiteral("Scaling a post image"));
        return;
    }
    // With the loader gone, the last size made stays and paintEvent() stretches it.
    const std::shared_ptr<ImageLoader> loader = m_imageLoader.lock();
    if (!loader)
        return;
    QPointer<SocialImageView> self(this);
    loader->load(
        QUrl(m_url), this,
        [self](const std::optional<QImage> &image) {
            if (self && image) {
                self->m_source = *image;
                self->fitLater();
            }
        },
        decodeBound());
}

QCoro::Task<> SocialImageView::scale(QImage source, QSize to)
{
    QPointer<SocialImageView> self(this);
    const int generation = ++m_scaling;
    auto work = [source, to] { // copies, made before the await (see ImageLoader::decode)
        return source.size() == to ? source : source.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    source = QImage(); // only the work holds it now
    QImage scaled = co_await onWorker(std::move(work));
    // The order matters: m_scaling is a member, so it may be read only once `self` is known to be
    // alive.
    if (!self || generation != m_scaling)
        co_return;
    m_image = std::move(scaled);
    m_image.setDevicePixelRatio(devicePixelRatioF());
    m_source = QImage(); // the card keeps only what it shows
    relayout();
    update();
}

void SocialImageView::relayout()
{
    m_loader->setVisible(m_state == State::Loading || (m_state == State::Loaded && m_image.isNull()));
    m_unavailable->setVisible(m_state == State::Failed);
    const int h = heightAt(width());
    // setFixedHeight() can bring another resizeEvent() and so this method again; the test ends
    // that loop. The minimum is compared too, because a height that matches by chance is not fixed
    // yet.
    if (height() != h || minimumHeight() != h)
        setFixedHeight(h);
    m_loader->move((width() - m_loader->width()) / 2, (h - m_loader->height()) / 2);
    m_unavailable->setGeometry(0, 0, width(), h);
}

void SocialImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
    if (m_state == State::Loaded)
        fitLater();
}

void SocialImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_state != State::Loaded || m_image.isNull()) {
        p.fillRect(rect(), kBoxGrey);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target comes from the widget's size and not from m_image, so an image made for an older
    // width still fills the right place until its successor arrives.
    const QSize fitted = m_sourceSize.scaled(size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((width() - fitted.width()) / 2, 0), fitted), m_image);
}

} // namespace vormeld
