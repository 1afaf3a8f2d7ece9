/*
 * Builds the Facebook part of the analytics tab from a list of post insights. FbAnalyticsSection
 * watches fbPostInsightsProvider, and showState turns each value into a loading, empty, error or
 * content view. For content, showContent sorts the posts by impressions once and hands that order
 * to the bar chart, the top card and the post list, which treat the first post as the best.
 * Clicking a row opens a detail sheet for a copy of its post. refresh runs the sync and reports
 * its outcome in a message bar; new figures reach the view through the watched provider.
 */
#include "features/analytics/fb_analytics_section.h"

#include "features/analytics/analytics_cards.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "platform/format/date_format.h"
#include "platform/format/money_format.h"
#include "platform/images/image_loader.h"
#include "platform/launcher/url_launcher.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/tappable.h"
#include "ui/widgets/vormeld_loader.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>

#include <algorithm>

namespace vormeld {

using namespace analytics;
using icons::AppIcon;

namespace {

// Two purples with separate uses: this one marks Total Views in the summary row, the next one
// marks Reach in the detail sheet.
const QColor kViewsPurple{0xAB, 0x47, 0xBC};
const QColor kSheetPurple{0x9C, 0x27, 0xB0};
const QColor kTeal{0x00, 0x96, 0x88};
// Fill, border and text of the error card. They are fixed colours, not taken from VormeldAdaptive,
// so the card looks the same under every theme; kDarkRed is also the background of the failed-sync
// bar.
const QColor kPaleRed{0xFF, 0xEB, 0xEE};
const QColor kLightRed{0xEF, 0x9A, 0x9A};
const QColor kDarkRed{0xD3, 0x2F, 0x2F};

QString compact(qint64 n)
{
    return formatCompactNumber(double(n));
}

// The fallback is the caller's choice: the top card and the rows pass "Untitled post", while the
// chart passes a numbered name such as "Post 3" so that several bars without a topic can still be
// told apart.
QString topicOr(const FbPostInsight &post, const QString &fallback)
{
    return post.topic.isEmpty() ? fallback : post.topic;
}

// The layout comes back without a parent. The caller has to add it to another layout, which then
// takes ownership and gives the widgets in it their parent. The zero margins keep it flush with
// its neighbours.
QHBoxLayout *row(int spacing = 6)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// An icon and texts on a tinted, bordered box (chips, badges, notes).
Tinted *tintedBox(const QColor &color, double fill, std::optional<double> border, int radius)
{
    return new Tinted(style::withAlpha(color, fill),
                      border ? std::optional<QColor>(style::withAlpha(color, *border)) : std::nullopt, radius);
}

// The card colour forms the background and the accent appears in the border, icon and number.
// colors is passed in because the chip has no parent yet when it is built.
QWidget *statChip(const QString &label, const QString &value, AppIcon icon, const QColor &color,
                  const VormeldAdaptive &colors)
{
    auto *chip = new Tinted(colors.cardBg(), style::withAlpha(color, 0.25), 12);
    chip->setObjectName(QStringLiteral("fbStatChip"));
    auto *layout = new QVBoxLayout(chip);
    layout->setContentsMargins(8, 10, 8, 10);
    layout->setSpacing(2);
    layout->addWidget(iconLabel(icon, color, 14), 0, Qt::AlignHCenter);
    QLabel *number = textLabel(value, 15, color, QFont::Bold);
    number->setObjectName(QStringLiteral("chipValue"));
    number->setAlignment(Qt::AlignCenter);
    layout->addWidget(number);
    QLabel *caption = textLabel(label, 9, colors.textCaption());
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    return chip;
}

// The value arrives already formatted, so the caller decides between a compact number (views,
// reach) and the plain count (reactions, comments, shares).
QWidget *metricBadge(AppIcon icon, const QString &value, const QString &label)
{
    auto *badge = tintedBox(kFbBlue, 0.08, 0.20, 8);
    auto *layout = new QHBoxLayout(badge);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    layout->addWidget(iconLabel(icon, kFbBlue, 11));
    layout->addWidget(textLabel(value + QLatin1Char(' ') + label, 10, kFbBlue, QFont::DemiBold));
    return badge;
}

// Expects the first post of the sorted list; nothing here checks that it really is the best. If no
// post has impressions yet, it is simply the first one in the incoming order.
QWidget *topPerformerCard(const FbPostInsight &post)
{
    auto *card = new Card(16, style::withAlpha(kFbBlue, 0.30));
    card->setObjectName(QStringLiteral("fbTopPerformer"));
    const VormeldAdaptive colors(card);
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 20);
    layout->setSpacing(12);
    auto *badge = tintedBox(kFbBlue, 0.12, std::nullopt, 20);
    badge->setFixedSize(40, 40);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(10, 10, 10, 10);
    badgeLayout->addWidget(iconLabel(AppIcon::Trophy, kFbBlue, 20));
    layout->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(textLabel(QStringLiteral("Top Performer"), 11, kFbBlue, QFont::DemiBold));
    QLabel *topic =
        elidedTextLabel(topicOr(post, QStringLiteral("Untitled post")), 13, colors.textPrimary(), QFont::Bold, 2);
    topic->setObjectName(QStringLiteral("topTopic"));
    texts->addWidget(topic);
    if (!post.content.isEmpty()) {
        QLabel *content = elidedTextLabel(post.content, 11, colors.textSecondary(), QFont::Normal, 2);
        content->setObjectName(QStringLiteral("topContent"));
        texts->addWidget(content);
    }
    // Either figure is enough to show all five badges, so 0 impressions with a reach of 40 gives
    // "0 views" beside "40 reach". A post that has reactions but neither impressions nor reach
    // still gets the sync hint.
    if (post.impressions >= 1 || post.reach > 0) {
        auto *badges = new QWidget;
        badges->setObjectName(QStringLiteral("topBadges"));
        auto *flow = new FlowLayout(badges, 8, 6);
        flow->addWidget(metricBadge(AppIcon::Visibility, compact(post.impressions), QStringLiteral("views")));
        flow->addWidget(metricBadge(AppIcon::Group, compact(post.reach), QStringLiteral("reach")));
        flow->addWidget(metricBadge(AppIcon::ThumbUp, QString::number(post.reactions), QStringLiteral("reactions")));
        flow->addWidget(metricBadge(AppIcon::ChatBubble, QString::number(post.comments), QStringLiteral("comments")));
        flow->addWidget(metricBadge(AppIcon::Share, QString::number(post.shares), QStringLiteral("shares")));
        texts->addSpacing(4);
        texts->addWidget(badges);
    } else {
        QLabel *hint = textLabel(QStringLiteral("Sync to load metrics"), 11, colors.textHint());
        hint->setObjectName(QStringLiteral("topNoMetrics"));
        texts->addWidget(hint);
    }
    layout->addLayout(texts, 1);
    return card;
}

// A row of the post list; a click opens the post's detail sheet.
class PostRow : public QFrame
{
public:
    // The rank is 1-based and comes from the position in the sorted list. Rank 1 gets the blue
    // badge, later ranks a neutral one. open is moved into makeTappable, so it must not be used
    // after that call.
    PostRow(const FbPostInsight &post, int rank, std::function<void()> open)
    {
        setObjectName(QStringLiteral("fbPostRow"));
        makeTappable(this, std::move(open), TapKeys::EnterAndSpace, 8);
        const VormeldAdaptive colors(this);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 10, 12, 10);
        layout->setSpacing(10);
        const bool first = rank == 1;
        auto *badge = first ? tintedBox(kFbBlue, 0.15, 0.40, 12)
                            : new Tinted(colors.cardBg(), style::withAlpha(colors.textCaption(), 0.30), 12);
        badge->setObjectName(QStringLiteral("rankBadge"));
        badge->setFixedSize(24, 24);
        auto *badgeLayout = new QVBoxLayout(badge);
        badgeLayout->setContentsMargins(0, 0, 0, 0);
        QLabel *number = textLabel(QString::number(rank), 10, first ? kFbBlue : colors.textSecondary(), QFont::Bold);
        number->setAlignment(Qt::AlignCenter);
        badgeLayout->addWidget(number);
        layout->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel *topic = elidedTextLabel(topicOr(post, QStringLiteral("Untitled post")), 12, colors.textPrimary(),
                                        QFont::DemiBold);
        topic->setObjectName(QStringLiteral("rowTopic"));
        texts->addWidget(topic);
        // Posts without a date get no second line, so the topic stands alone in its column.
        if (post.postDate)
            texts->addWidget(textLabel(formatDateTime(*post.postDate, u"MMM d, yyyy"), 10, colors.textCaption()));
        layout->addLayout(texts, 1);
        // With no impressions the whole metrics block is replaced, reactions included: a post with
        // 0 impressions and 5 reactions reads "No data".
        if (post.impressions < 1) {
            QLabel *none = textLabel(QStringLiteral("No data"), 10, colors.textHint());
            none->setObjectName(QStringLiteral("rowNoData"));
            QFont italic = none->font();
            italic.setItalic(true);
            none->setFont(italic);
            layout->addWidget(none);
        } else {
            layout->addWidget(iconLabel(AppIcon::Visibility, colors.textCaption(), 12));
            QLabel *views = textLabel(compact(post.impressions), 11, kFbBlue, QFont::DemiBold);
            views->setObjectName(QStringLiteral("rowViews"));
            layout->addWidget(views);
            layout->addSpacing(8);
            layout->addWidget(iconLabel(AppIcon::ThumbUp, colors.textCaption(), 12));
            layout->addWidget(textLabel(QString::number(post.reactions), 11, colors.textSecondary()));
        }
        layout->addWidget(iconLabel(AppIcon::ChevronRight, colors.textCaption(), 16));
    }
};

// The indent is a style sheet margin inside a full-width frame, so the line starts at the indent
// without a wrapping layout. An indent of 16 lines it up with the left margin of the rows.
QFrame *divider(const VormeldAdaptive &colors, int indent)
{
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("fbDivider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("margin-left: %1px; background: %2;")
                            .arg(indent)
                            .arg(style::css(style::withAlpha(colors.textCaption(), 0.25))));
    return line;
}

QWidget *sheetStatChip(AppIcon icon, const QString &label, const QString &value, const QColor &color)
{
    auto *chip = tintedBox(color, 0.08, 0.20, 10);
    chip->setObjectName(QStringLiteral("sheetStat"));
    auto *layout = new QVBoxLayout(chip);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    auto *top = row(4);
    top->addWidget(iconLabel(icon, color, 13));
    top->addWidget(textLabel(label, 10, color, QFont::Medium), 1);
    layout->addLayout(top);
    QLabel *number = textLabel(value, 18, color, QFont::Bold);
    number->setObjectName(QStringLiteral("sheetStatValue"));
    layout->addWidget(number);
    return chip;
}

// border is optional because the "no data" note goes without one while the comments note has one.
// The label wraps, so the box grows in height with its text instead of widening the sheet.
QWidget *noteBox(AppIcon icon, const QString &text, const QColor &color, std::optional<double> border,
                 const QColor &textColor)
{
    auto *box = tintedBox(color, 0.08, border, 10);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    layout->addWidget(iconLabel(icon, color, 16), 0, Qt::AlignTop);
    QLabel *label = textLabel(text, 12, textColor);
    label->setObjectName(QStringLiteral("sheetNote"));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return box;
}

// Scales to the given width and derives the height from the image's proportions, truncated: 1200 x
// 800 at width 400 gives 800 x 400 / 1200 = 266. Both max calls guard degenerate images: a width
// of 0 does not divide by zero, and a very flat image keeps a height of 1.
QPixmap roundedWidth(const QImage &image, int width, qreal dpr)
{
    const int height = std::max(1, int(double(image.height()) * width / std::max(1, image.width())));
    // The pixmap is allocated in device pixels and then told its ratio, which must happen before
    // the painter starts. From there on all drawing is in logical units: at ratio 2 a width of 400
    // is backed by 800 pixels and stays sharp.
    QPixmap out(QSize(width, height) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The clip must be set before the image is drawn. The corners outside it keep the transparent
    // fill from above, which shows as rounding on any background.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, width, height), 12, 12);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(0, 0, width, height), image);
    return out;
}

} // namespace

// Units are truncated, never rounded up: 119 seconds is 1 minute and reads "just now", 59 minutes
// reads "59m ago", 23 h 59 min reads "23h ago" and 47 hours reads "1d ago". A date after now gives
// a negative or zero count and also reads "just now", so small clock differences do no harm.
QString fbTimeAgo(const QDateTime &date, const QDateTime &now)
{
    const qint64 minutes = date.secsTo(now) / 60;
    if (minutes < 2)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    const qint64 hours = minutes / 60;
    if (hours > 23)
        return QString::number(hours / 24) + QStringLiteral("d ago");
    return QString::number(hours) + QStringLiteral("h ago");
}

// Missing or non-numeric entries convert to 0. A reply without "total" is therefore reported as
// having no posts to sync, not as an error.
QString fbSyncMessage(const QVariantMap &reply)
{
    const qint64 total = reply.value(QStringLiteral("total")).toLongLong();
    if (total == 0)
        return QStringLiteral("No published Facebook posts found to sync.");
    return QStringLiteral("Synced %1 of %2 posts from Facebook.")
        .arg(reply.value(QStringLiteral("updated")).toLongLong())
        .arg(total);
}

// Drops the first "Exception: " wherever it stands and keeps what comes before and after:
// "Exception: timed out" becomes "timed out". The 11 is the length of that marker with its
// trailing space, so the two must change together.
QString fbSyncFailureText(QString text)
{
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

// ---- FbBarChart

namespace {
// Pixel measures shared by sizeHint and paintEvent. The height is fixed from the former and the
// bars are placed by the latter, so a size written directly into only one of them would clip rows
// or leave a gap.
constexpr int kBarRow = 18;
constexpr int kBarGap = 10;
constexpr int kBarLabel = 80;
constexpr int kBarValue = 36;
constexpr int kBarTitle = 28;
} // namespace

FbBarChart::FbBarChart(QWidget *parent) : QWidget(parent), m_anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("fbBarChart"));
    // A single cubic segment from (0, 0) to (1, 1) that starts fast and settles slowly.
    // QEasingCurve needs the last point to be (1, 1) for a valid curve.
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_anim->setEasingCurve(easeOut);
    m_anim->setDuration(800);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    // paintEvent reads m_progress as a common factor for every bar, so all bars grow together and
    // reach their full length at the same moment.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Expects the posts sorted by impressions, highest first: the first 8 are taken as they stand, and
// the first is drawn as the best. New posts do not restart the growth animation; they are drawn at
// whatever progress has been reached.
void FbBarChart::setPosts(const QList<FbPostInsight> &sorted)
{
    m_posts = sorted.mid(0, 8);
    // The scale comes from the posts shown, not the full list. It stays 0 when none of them has
    // impressions, and sizeHint and paintEvent use that as the sign for the empty message.
    m_max = 0;
    for (const FbPostInsight &post : m_posts)
        m_max = std::max(m_max, post.impressions);
    // Has to follow the update of m_posts and m_max, since sizeHint computes the height from both.
    setFixedHeight(sizeHint().height());
    update();
}

// Freezes the chart at t. Marking it as started as well keeps a later first show from launching
// the animation over the value set here.
void FbBarChart::setProgress(double t)
{
    m_started = true;
    m_anim->stop();
    m_progress = t;
    update();
}

// Mirrors the vertical layout of paintEvent: padding, title, then rows with gaps between them but
// none after the last. Three posts give 3 x 18 + 2 x 10 = 74 for the body and 16 + 28 + 74 + 20 =
// 138 in total; the empty message gives 16 + 28 + 40 + 20 = 104.
QSize FbBarChart::sizeHint() const
{
    const int rows = m_max == 0 ? 1 : int(m_posts.size());
    const int body = m_max == 0 ? 40 : rows * kBarRow + (rows - 1) * kBarGap;
    return {300, 16 + kBarTitle + body + 20};
}

// The animation waits for the first show so that it is not spent while the widget is still hidden.
// m_started then keeps it from replaying whenever the widget is hidden and shown again.
void FbBarChart::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_anim->start();
    }
}

void FbBarChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const VormeldAdaptive colors(this);
    const QRectF card = paintCard(painter, this, 16);

    const QRectF inner = card.adjusted(16, 16, -16, -16);
    painter.setFont(style::unitFont(12, QFont::DemiBold));
    painter.setPen(colors.textSecondary());
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Impressions per Post"));
    const double top = inner.top() + kBarTitle;
    // Returning here also protects the division by m_max in the loop below.
    if (m_max == 0) {
        painter.setFont(style::unitFont(12));
        painter.setPen(colors.textHint());
        painter.drawText(QRectF(inner.left(), top, inner.width(), 40), Qt::AlignCenter,
                         QStringLiteral("Hit Sync below to pull in your Facebook data"));
        return;
    }
    for (int i = 0; i < m_posts.size(); ++i) {
        const FbPostInsight &post = m_posts.at(i);
        const bool best = i == 0;
        const double y = top + i * (kBarRow + kBarGap);
        painter.setFont(style::unitFont(10, best ? QFont::Bold : QFont::Normal));
        painter.setPen(colors.textSecondary());
        const QString name = topicOr(post, QStringLiteral("Post %1").arg(i + 1));
        // The text is cut to 6 pixels less than the label column, which leaves a gap before the
        // bar. Its width is measured with the painter's current font, so the font must be set
        // first; the best post's bold name is wider and may be cut earlier.
        painter.drawText(QRectF(inner.left(), y, kBarLabel - 6, kBarRow), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(name, Qt::ElideRight, kBarLabel - 6));
        // The bar gets what the label, the value and a 6 pixel gap leave over. An inner width of
        // 268 gives 268 - 80 - 36 - 6 = 146, and the value box starting 6 pixels after the bar
        // then ends exactly at the inner right edge.
        const QRectF track(inner.left() + kBarLabel, y, inner.width() - kBarLabel - kBarValue - 6, kBarRow);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style::withAlpha(kFbBlue, 0.08));
        painter.drawRoundedRect(track, 4, 4);
        // 300 impressions against a maximum of 1200 at half progress fill 0.25 x 0.5 = 0.125 of
        // the track. The clamp keeps the bar inside its track even if setProgress was given a
        // value outside 0 to 1.
        const double fraction = std::clamp(double(post.impressions) / double(m_max) * m_progress, 0.0, 1.0);
        if (fraction > 0) {
            painter.setBrush(best ? kFbBlue : style::withAlpha(kFbBlue, 0.55));
            painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction, kBarRow), 4, 4);
        }
        painter.setFont(style::unitFont(10, best ? QFont::Bold : QFont::Normal));
        painter.setPen(best ? kFbBlue : colors.textSecondary());
        painter.drawText(QRectF(track.right() + 6, y, kBarValue, kBarRow), Qt::AlignRight | Qt::AlignVCenter,
                         compact(post.impressions));
    }
}

// ---- FbPostList

FbPostList::FbPostList(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("fbPostList"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new Card(16);
    outer->addWidget(card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 14, 0, 8);
    layout->setSpacing(0);
    const VormeldAdaptive colors(this);
    QLabel *title = textLabel(QStringLiteral("All Posts"), 12, colors.textSecondary(), QFont::DemiBold);
    title->setContentsMargins(16, 0, 16, 10);
    layout->addWidget(title);
    layout->addWidget(divider(colors, 0));
    // Rows live in a layout of their own so that rebuild can empty it completely while the title
    // and the divider above stay.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    layout->addLayout(m_rows);
}

// m_shown is left alone, so a list the user has expanded stays expanded when fresh figures arrive.
void FbPostList::setPosts(const QList<FbPostInsight> &sorted)
{
    m_posts = sorted;
    rebuild();
}

void FbPostList::rebuild()
{
    // takeAt hands the item over to the caller, so both the widget and its layout item have to be
    // deleted here; otherwise the old rows would stay visible under the new ones.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const VormeldAdaptive colors(this);
    // Clamped because the list can be shorter than m_shown. With 13 posts and m_shown at 10, 10
    // rows appear and the button offers the remaining 3.
    const int shown = std::min<int>(m_shown, int(m_posts.size()));
    const int remaining = int(m_posts.size()) - shown;
    for (int i = 0; i < shown; ++i) {
        // The post is copied into the click handler, so the handler does not depend on m_posts,
        // which setPosts replaces. The guarded pointer turns the click into a no-op if the list
        // itself is gone.
        const FbPostInsight post = m_posts.at(i);
        QPointer<FbPostList> self = this;
        m_rows->addWidget(new PostRow(post, i + 1, [self, post] {
            if (self)
                openFbPostDetail(self, self->m_container, post);
        }));
        // The last row drops its divider only when no button follows it; above the button the line
        // is kept.
        const bool last = i == shown - 1 && remaining == 0;
        if (!last)
            m_rows->addWidget(divider(colors, 16));
    }
    if (remaining > 0) {
        auto *more = new QPushButton(QStringLiteral("Show more (%1 remaining)").arg(remaining));
        more->setObjectName(QStringLiteral("showMore"));
        more->setFlat(true);
        more->setCursor(Qt::PointingHandCursor);
        more->setFont(style::unitFont(13));
        more->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 8px; }").arg(style::css(kFbBlue)));
        connect(more, &QPushButton::clicked, this, [this] {
            // Capped at the list size: 10 of 13 goes to 13, not 20. If a later sync brings more
            // posts, the list therefore still shows 13 and offers the rest behind the button.
            m_shown = std::min<int>(m_shown + 10, int(m_posts.size()));
            // Rebuilt from the event loop: the button itself goes.
            QMetaObject::invokeMethod(this, &FbPostList::rebuild, Qt::QueuedConnection);
        });
        m_rows->addWidget(more, 0, Qt::AlignHCenter);
    }
}

// ---- the detail sheet

void openFbPostDetail(QWidget *anchor, ProviderContainer &container, const FbPostInsight &post)
{
    auto *sheet = new BottomSheet(anchor);
    sheet->setObjectName(QStringLiteral("fbPostDetailSheet"));
    sheet->setHeightFractions(0.75, 0.5, 0.95);
    const VormeldAdaptive colors(anchor);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("fbPostDetail"));
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *outer = new QVBoxLayout(body);
    outer->setContentsMargins(20, 4, 20, 0);
    outer->setSpacing(10);
    auto *header = row(8);
    auto *badge = tintedBox(kFbBlue, 0.12, std::nullopt, 6);
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(8, 4, 8, 4);
    badgeLayout->setSpacing(4);
    badgeLayout->addWidget(iconLabel(AppIcon::Facebook, kFbBlue, 14));
    badgeLayout->addWidget(textLabel(QStringLiteral("Facebook Post"), 11, kFbBlue, QFont::DemiBold));
    header->addWidget(badge);
    header->addStretch(1);
    if (post.postDate)
        header->addWidget(textLabel(formatDateTime(*post.postDate, u"MMM d, yyyy"), 12, colors.textCaption()));
    outer->addLayout(header);
    outer->addWidget(divider(colors, 0));

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 6, 0, 24);
    layout->setSpacing(14);

    if (post.imageUrl && !post.imageUrl->isEmpty()) {
        auto *image = new QLabel;
        image->setObjectName(QStringLiteral("sheetImage"));
        // A hidden label takes no room in the layout, so a slow or failed download leaves no blank
        // area. It appears once a usable image has been set.
        image->hide();
        layout->addWidget(image);
        // The image may arrive after the sheet has been closed and its label destroyed; the
        // guarded pointer lets the callback notice that.
        QPointer<QLabel> target = image;
        container.read(imageLoaderProvider)->load(QUrl(*post.imageUrl), image, [target](const std::optional<QImage> &img) {
            if (!target || !img || img->isNull())
                return;
            // The width is read when the image arrives, because the parent has no meaningful width
            // while the sheet is still being built. The lower bound of 100 covers a layout that
            // has not run yet. The picture is not rescaled if the sheet changes width later.
            target->setPixmap(roundedWidth(*img, std::max(100, target->parentWidget()->width()),
                                           target->devicePixelRatioF()));
            target->show();
        });
    }
    if (!post.content.isEmpty()) {
        auto *content = textLabel(post.content, 14, colors.textPrimary());
        content->setObjectName(QStringLiteral("sheetContent"));
        content->setWordWrap(true);
        content->setText(post.content);
        // Plain text makes markup-like characters in a post appear as typed instead of being
        // interpreted as rich text.
        content->setTextFormat(Qt::PlainText);
        layout->addWidget(content);
    }
    // Impressions alone decide here, whereas topPerformerCard also accepts reach. A post with
    // reach but no impressions gets the note below instead of the figures.
    if (post.impressions > 0) {
        layout->addWidget(textLabel(QStringLiteral("Performance"), 13, colors.textSecondary(), QFont::Bold));
        // Each pair becomes one line of two chips with equal stretch, which gives a grid of three
        // lines and two columns. A reach below 1 is shown as a dash, so an absent figure does not
        // read as a measured zero.
        const QList<std::array<QWidget *, 2>> pairs{
            {sheetStatChip(AppIcon::Visibility, QStringLiteral("Impressions"), compact(post.impressions), kFbBlue),
             sheetStatChip(AppIcon::Group, QStringLiteral("Reach"),
                           post.reach < 1 ? QStringLiteral("—") : compact(post.reach), kSheetPurple)},
            {sheetStatChip(AppIcon::ThumbUp, QStringLiteral("Reactions"), QString::number(post.reactions), kOrange),
             sheetStatChip(AppIcon::Comment, QStringLiteral("Comments"), QString::number(post.comments), kGreen)},
            {sheetStatChip(AppIcon::Share, QStringLiteral("Shares"), QString::number(post.shares), kTeal),
             sheetStatChip(AppIcon::TrendingUp, QStringLiteral("Engagement"),
                           formatFixed(post.engagementRate(), 1) + QStringLiteral("%"), kRed)}};
        for (const auto &pair : pairs) {
            auto *line = row(10);
            line->addWidget(pair[0], 1);
            line->addWidget(pair[1], 1);
            layout->addLayout(line);
        }
    } else {
        layout->addWidget(noteBox(AppIcon::Info,
                                  QStringLiteral("No analytics data yet. Tap Sync from Facebook to pull insights."),
                                  colors.textHint(), std::nullopt, colors.textHint()));
    }
    // Independent of the impressions, so it can also follow the "no data" note. The second
    // placeholder carries the plural: "1 comment", "2 comments".
    if (post.comments > 0) {
        const QString text = QStringLiteral("This post has %1 comment%2. Tap \"View on Facebook\" below to read and "
                                            "reply to them.")
                                 .arg(post.comments)
                                 .arg(post.comments == 1 ? QString() : QStringLiteral("s"));
        layout->addWidget(noteBox(AppIcon::ChatBubble, text, kGreen, 0.20, kGreen));
    }
    // Without a Facebook post id no address can be built, so the button is left out altogether.
    if (post.fbPostId) {
        auto *view = new QPushButton(QStringLiteral("View on Facebook"));
        view->setObjectName(QStringLiteral("viewOnFacebook"));
        view->setIcon(icons::appIcon(AppIcon::OpenInNew, kFbBlue));
        view->setCursor(Qt::PointingHandCursor);
        view->setMinimumHeight(44);
        view->setFont(style::unitFont(14, QFont::DemiBold));
        view->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                                           "border-radius: 10px; padding: 8px; }")
                                .arg(style::css(kFbBlue), style::css(style::withAlpha(kFbBlue, 0.40))));
        // The address and the launcher are resolved while the sheet is built, so the click handler
        // does not need the container.
        const QUrl url = facebookPostUrl(container.read(facebookWebUrlProvider), *post.fbPostId);
        UrlLauncher *launcher = container.read(urlLauncherProvider);
        // A click has no effect if the launcher reports that it cannot open the address.
        QObject::connect(view, &QPushButton::clicked, view, [launcher, url] {
            if (launcher->canOpen(url))
                launcher->open(url);
        });
        layout->addWidget(view);
    }
    // Takes up the spare height so that a short post stays at the top of the sheet instead of
    // being spread over it.
    layout->addStretch(1);
    // QScrollArea expects the widget to have its layout before setWidget, so this comes after the
    // content is in place. The scroll area owns the widget from here on.
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);
    sheet->setContent(body);
    sheet->open();
}

// ---- FbAnalyticsSection

FbAnalyticsSection::FbAnalyticsSection(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("fbAnalyticsSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // watch returns the current value, which is shown at once, and the callback delivers the later
    // ones. m_layout must exist by then, because showState adds its view to it.
    showState(m_container.watch(fbPostInsightsProvider, this,
                           [this](const AsyncValue<QList<FbPostInsight>> &v) { showState(v); }));
}

// Builds the button with an icon and a loader side by side, of which setSyncing shows one at a
// time. setSyncing finds the parts by their object names and uses the results unchecked, so the
// names "syncText", "syncIcon" and "syncLoader" must match in both methods.
QWidget *FbAnalyticsSection::syncButton()
{
    auto *button = new QPushButton;
    button->setObjectName(QStringLiteral("syncFromFacebook"));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; }"
                                         "QPushButton:disabled { background: %2; }")
                              .arg(style::css(kFbBlue), style::css(style::withAlpha(kFbBlue, 0.5))));
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto *icon = iconLabel(AppIcon::Sync, Qt::white, 16);
    icon->setObjectName(QStringLiteral("syncIcon"));
    layout->addWidget(icon);
    auto *loaderBox = new QWidget;
    loaderBox->setObjectName(QStringLiteral("syncLoader"));
    loaderBox->setFixedSize(16, 16);
    auto *loaderLayout = new QVBoxLayout(loaderBox);
    loaderLayout->setContentsMargins(0, 0, 0, 0);
    auto *loader = new VormeldLoader(20);
    loader->setFixedSize(16, 16);
    loaderLayout->addWidget(loader);
    layout->addWidget(loaderBox);
    QLabel *text = textLabel(QString(), 14, Qt::white, QFont::DemiBold);
    text->setObjectName(QStringLiteral("syncText"));
    // Presses on the text or the icon pass through to the button beneath them.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(text);
    layout->addStretch(1);
    // A button's own size hint knows nothing of its layout: room for the longer text.
    text->setText(QStringLiteral("Sync from Facebook"));
    // Measured before setSyncing below hides the icon or the loader, so both are counted and the
    // button keeps its size when they swap. The 24 is added after the lower bound is applied,
    // which makes the smallest result 234 x 42.
    button->setMinimumSize(layout->sizeHint().expandedTo(QSize(210, 42)) + QSize(24, 0));
    connect(button, &QPushButton::clicked, this, [this] { fireAndForget(refresh(), QStringLiteral("Facebook sync")); });
    // Registered before the state is applied, so that setSyncing reaches the new button too. A
    // button created in the middle of a sync thus starts out disabled with its loader visible.
    m_syncButtons.append(button);
    setSyncing(m_syncing);
    return button;
}

// Stores the state and brings the registered buttons in line with it. Buttons are destroyed
// whenever the view is rebuilt, possibly during a sync, so entries whose button is gone are
// skipped.
void FbAnalyticsSection::setSyncing(bool syncing)
{
    m_syncing = syncing;
    for (const QPointer<QPushButton> &button : std::as_const(m_syncButtons)) {
        if (!button)
            continue;
        button->setEnabled(!syncing);
        button->findChild<QLabel *>(QStringLiteral("syncText"))
            ->setText(syncing ? QStringLiteral("Syncing…") : QStringLiteral("Sync from Facebook"));
        button->findChild<QLabel *>(QStringLiteral("syncIcon"))->setVisible(!syncing);
        button->findChild<QWidget *>(QStringLiteral("syncLoader"))->setVisible(syncing);
    }
}

// Runs one sync at a time: a call during a running sync returns at once without a message. The
// list is not touched here; it changes when the provider delivers a new value to showState.
QCoro::Task<> FbAnalyticsSection::refresh()
{
    if (m_syncing)
        co_return;
    // The section can be destroyed while the coroutine is suspended. The guarded pointer reveals
    // that afterwards, and the shared repository pointer and the clock are fetched now so that no
    // member is needed until the check has passed.
    QPointer self = this;
    setSyncing(true);
    const std::shared_ptr<FbInsightsRepository> repository = m_container.read(fbInsightsRepoProvider);
    Clock *clock = m_container.read(clockProvider);
    std::optional<QVariantMap> reply;
    QString failure;
    // Any exception ends up as text in failure, and reply stays empty. That empty reply, not the
    // text, is what marks the failure below.
    try {
        reply = co_await repository->refreshInsights();
    } catch (...) {
        failure = fbSyncFailureText(errorText(std::current_exception()));
    }
    // Must come before anything that uses a member or this, as both the message bar and setSyncing
    // do.
    if (!self)
        co_return;
    if (reply) {
        MessageBarOptions options;
        // The "no posts" message stays for 4 seconds, the ordinary success message for 3.
        options.duration = reply->value(QStringLiteral("total")).toLongLong() == 0 ? std::chrono::seconds(4)
                                                                                  : std::chrono::seconds(3);
        MessageBar::show(this, fbSyncMessage(*reply), options, *clock);
    } else {
        MessageBarOptions options;
        options.kind = MessageKind::Error;
        options.background = kDarkRed;
        // A bar with an action stays until it is dismissed.
        options.duration = MessageBarOptions::kUntilClosed;
        options.action = MessageBarOptions::Action{QStringLiteral("Dismiss"), {}};
        MessageBar::show(this, failure, options, *clock);
    }
    // Reached after success and after failure alike, so a failed sync can be tried again straight
    // away.
    setSyncing(false);
}

// Content needs a value, no error and at least one post. An error wins over a value that is also
// present, and a state with neither shows the loader. showContent relies on the check for an empty
// list made here.
void FbAnalyticsSection::showState(const AsyncValue<QList<FbPostInsight>> &value)
{
    const VormeldAdaptive colors(this);
    if (value.hasValue() && !value.hasError() && !value.value().isEmpty()) {
        // Leaves m_content in place. When one set of posts follows another, the chart does not
        // animate again and the list keeps its expanded rows.
        delete m_state;
        m_state = nullptr;
        showContent(value.value());
        return;
    }
    // Deleting the content also destroys the chart and the list inside it, so their pointers are
    // reset together. showContent then sees no content and builds everything anew, with a fresh
    // chart animation and the list back at its initial length.
    delete m_content;
    m_content = nullptr;
    m_chart = nullptr;
    m_list = nullptr;
    delete m_state;
    m_syncButtons.clear();
    if (value.hasError()) {
        auto *box = new Tinted(kPaleRed, kLightRed, 12);
        box->setObjectName(QStringLiteral("fbErrorCard"));
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(14, 12, 14, 12);
        QLabel *text = textLabel(QStringLiteral("Error loading Facebook analytics: ") + value.errorText(), 12, kDarkRed);
        text->setWordWrap(true);
        layout->addWidget(text);
        m_state = box;
    } else if (value.hasValue()) {
        auto *card = new Card(16);
        card->setObjectName(QStringLiteral("fbEmptyCard"));
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(16, 24, 16, 28);
        layout->setSpacing(10);
        layout->addWidget(iconLabel(AppIcon::TabBarChart, colors.textCaption(), 40), 0, Qt::AlignHCenter);
        QLabel *text = textLabel(QStringLiteral("No published Facebook posts yet"), 13, colors.textHint());
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        layout->addWidget(syncButton(), 0, Qt::AlignHCenter);
        m_state = card;
    } else {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("fbLoading"));
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 32, 0, 32);
        layout->addWidget(new VormeldLoader(80), 0, Qt::AlignCenter);
        m_state = box;
    }
    m_layout->addWidget(m_state);
}

// Requires a non-empty list: the average divides by its size and the top card takes its first
// element. The frame with chart and list is built once; the button, the summary and the top card
// are replaced on every call.
void FbAnalyticsSection::showContent(const QList<FbPostInsight> &posts)
{
    QList<FbPostInsight> sorted = posts;
    // A stable sort keeps posts with equal impressions in their incoming order, so ranks among
    // ties, such as posts that all have 0, do not change between refreshes for the same input
    // order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FbPostInsight &a, const FbPostInsight &b) { return a.impressions > b.impressions; });
    if (!m_content) {
        m_content = new QWidget;
        m_content->setObjectName(QStringLiteral("fbContent"));
        auto *layout = new QVBoxLayout(m_content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_contentTop = new QVBoxLayout;
        m_contentTop->setSpacing(0);
        layout->addLayout(m_contentTop);
        layout->addSpacing(16);
        m_chart = new FbBarChart;
        layout->addWidget(m_chart);
        m_topSlot = new QVBoxLayout;
        layout->addLayout(m_topSlot);
        layout->addSpacing(16);
        m_list = new FbPostList(m_container);
        layout->addWidget(m_list);
        m_layout->addWidget(m_content);
    }
    const VormeldAdaptive colors(this);
    // These slots also hold spacing items, which have no widget; deleting the null pointer they
    // return is harmless.
    while (QLayoutItem *item = m_contentTop->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    while (QLayoutItem *item = m_topSlot->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Drops the entry of the button just deleted, before syncButton below registers its
    // replacement. Otherwise the list would grow by one dead entry with each update.
    m_syncButtons.clear();

    qint64 impressions = 0;
    double engagement = 0;
    std::optional<QDateTime> lastSynced;
    for (const FbPostInsight &post : sorted) {
        impressions += post.impressions;
        engagement += post.engagementRate();
        // Keeps the newest fetch time over all posts and ignores posts that were never fetched. If
        // there is none at all, the "Last synced" line is left out.
        if (post.insightsFetchedAt && (!lastSynced || *post.insightsFetchedAt > *lastSynced))
            lastSynced = post.insightsFetchedAt;
    }
    // A plain mean of the posts' rates, not weighted by views: rates of 2 % and 6 % average to 4 %
    // however many people saw each post.
    engagement /= double(sorted.size());

    m_contentTop->addWidget(syncButton(), 0, Qt::AlignHCenter);
    if (lastSynced) {
        m_contentTop->addSpacing(4);
        // The age is worked out once, when the content is built, and does not tick on; it is
        // brought up to date by the next value from the provider.
        QLabel *synced = textLabel(QStringLiteral("Last synced ")
                                       + fbTimeAgo(*lastSynced, m_container.read(clockProvider)->now()),
                                   10, colors.textCaption());
        synced->setObjectName(QStringLiteral("lastSynced"));
        synced->setAlignment(Qt::AlignCenter);
        m_contentTop->addWidget(synced);
    }
    m_contentTop->addSpacing(12);
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("fbSummaryRow"));
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    chipRow->addWidget(statChip(QStringLiteral("Posts"), QString::number(sorted.size()), AppIcon::PostAdd, kFbBlue,
                                colors), 1);
    chipRow->addWidget(statChip(QStringLiteral("Total Views"), compact(impressions), AppIcon::Visibility, kViewsPurple,
                                colors), 1);
    chipRow->addWidget(statChip(QStringLiteral("Avg Engage"), formatFixed(engagement, 1) + QStringLiteral("%"),
                                AppIcon::ThumbUp, kGreen, colors), 1);
    m_contentTop->addWidget(chips);

    m_chart->setPosts(sorted);
    m_topSlot->addSpacing(16);
    m_topSlot->addWidget(topPerformerCard(sorted.first()));
    m_list->setPosts(sorted);
    setSyncing(m_syncing);
}

} // namespace vormeld
