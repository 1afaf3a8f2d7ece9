/*
 * Turns an icon value and a colour into pixmaps and icons that are drawn at the size they are
 * shown. A request goes through iconPixels, which looks in the pixmap cache and otherwise has
 * tinted paint the shape, from an SVG or from paintDrawn, and recolour it. PaintedIconEngine puts
 * the same path behind a QIcon, so each size and ratio a view asks for is made on demand. The
 * second half ties widgets to the text size: a follower object under each widget holds one
 * function and runs it again at each theme change.
 */
#include "ui/widgets/icons.h"

#include "ui/theme/theme.h"
#include "ui/widgets/drawn_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>

// The icons' resource is compiled into this library; registering it by name
// keeps it when the library is linked statically.
static void registerIconResource()
{
    // The macro declares a function in the global namespace, so it has to be used outside
    // vormeld::icons; that is why this helper stands apart at the top.
    Q_INIT_RESOURCE(icons);
}

namespace vormeld::icons {

namespace {

// Each icon's file under assets/icons, as "<variant>/<name>"; nullptr for the
// pictures painted by drawn_icons.cpp.
const char *iconFile(AppIcon icon)
{
    // There is no default label, so a compiler that checks switches over enums can report a value
    // left out here. The answer also chooses the way of drawing: a path leads to the SVG renderer,
    // nullptr to paintDrawn and to an empty svgResource.
    switch (icon) {
    case AppIcon::Person: return "outlined/person";
    case AppIcon::PersonFilled: return "filled/person";
    case AppIcon::PersonAdd: return "outlined/person_add";
    case AppIcon::PersonAddFilled: return "filled/person_add";
    case AppIcon::PersonSearch: return "outlined/person_search";
    case AppIcon::Group: return "outlined/group";
    case AppIcon::GroupFilled: return "filled/groups";
    case AppIcon::PeopleFilled: return "filled/people";
    case AppIcon::Business: return "filled/business";
    case AppIcon::Lock: return "outlined/lock";
    case AppIcon::Logout: return "filled/logout";
    case AppIcon::Shield: return "outlined/verified_user";
    case AppIcon::Briefcase: return "outlined/work";
    case AppIcon::Visibility: return "outlined/visibility";
    case AppIcon::VisibilityOff: return "outlined/visibility_off";
    case AppIcon::Envelope: return "outlined/email";
    case AppIcon::EnvelopeBold: return "filled/email";
    case AppIcon::MailUnread: return "filled/mark_email_unread";
    case AppIcon::Inbox: return "outlined/inbox";
    case AppIcon::ChatBubble: return "filled/chat_bubble";
    case AppIcon::Send: return "outlined/send";
    case AppIcon::SendFilled: return "filled/send";
    case AppIcon::Subject: return "filled/subject";
    case AppIcon::Megaphone: return "outlined/campaign";
    case AppIcon::Bell: return "outlined/notifications";
    case AppIcon::Flag: return "outlined/flag";
    case AppIcon::Calendar: return "outlined/calendar_today";
    case AppIcon::CalendarMonth: return "filled/calendar_month";
    case AppIcon::CalendarEvent: return "filled/event";
    case AppIcon::History: return "filled/history";
    case AppIcon::Clock: return "outlined/schedule";
    case AppIcon::Timer: return "outlined/timer";
    case AppIcon::Receipt: return "outlined/receipt";
    case AppIcon::ReceiptFilled: return "filled/receipt";
    case AppIcon::Document: return "outlined/description";
    case AppIcon::Notes: return "filled/notes";
    case AppIcon::EditNote: return "filled/edit_note";
    case AppIcon::Label: return "outlined/label";
    case AppIcon::Search: return "filled/search";
    case AppIcon::SearchBold: return "round/search";
    case AppIcon::SearchShort: return "filled/search";
    case AppIcon::SearchOff: return "filled/search_off";
    case AppIcon::Close: return "filled/close";
    case AppIcon::CloseBold: return "round/close";
    case AppIcon::Add: return "round/add";
    case AppIcon::PlusCircle: return "filled/add_circle";
    case AppIcon::Edit: return "outlined/edit";
    case AppIcon::Delete: return "filled/delete";
    case AppIcon::DeleteForever: return "filled/delete_forever";
    case AppIcon::DeleteOutline: return "outlined/delete";
    case AppIcon::Download: return "filled/download";
    case AppIcon::OpenInNew: return "filled/open_in_new";
    case AppIcon::Copy: return "outlined/content_copy";
    case AppIcon::Save: return "outlined/save";
    case AppIcon::MoreVert: return "filled/more_vert";
    case AppIcon::Refresh: return "filled/refresh";
    case AppIcon::Swap: return "filled/swap_horiz";
    case AppIcon::Reply: return "filled/reply";
    case AppIcon::Link: return "filled/link";
    case AppIcon::LinkTilted: return "filled/add_link";
    case AppIcon::LinkOff: return "filled/link_off";
    case AppIcon::ArrowBack: return "filled/arrow_back";
    case AppIcon::ArrowBackBold: return "round/arrow_back";
    case AppIcon::ArrowForward: return "filled/arrow_forward";
    case AppIcon::ChevronDown: return "filled/expand_more";
    case AppIcon::ChevronUp: return "filled/expand_less";
    case AppIcon::ChevronRight: return "filled/chevron_right";
    case AppIcon::Speaker: return "outlined/volume_up";
    case AppIcon::SpeakerMuted: return "outlined/volume_off";
    case AppIcon::Microphone: return "filled/mic";
    case AppIcon::StopSquare: return "filled/stop";
    case AppIcon::StopCircle: return "outlined/stop_circle";
    case AppIcon::Camera: return "filled/photo_camera";
    case AppIcon::Videocam: return "filled/videocam";
    case AppIcon::PhotoLibrary: return "outlined/photo_library";
    case AppIcon::Info: return "outlined/info";
    case AppIcon::Error: return "outlined/error";
    case AppIcon::Warning: return "filled/warning";
    case AppIcon::WarningWhiteMark: return "filled/warning";
    case AppIcon::CheckCircle: return "filled/check_circle";
    case AppIcon::Check: return "filled/check";
    case AppIcon::EmptyCircle: return "filled/radio_button_unchecked";
    case AppIcon::Cancel: return "filled/block";
    case AppIcon::Target: return "filled/track_changes";
    case AppIcon::Sparkles: return "filled/auto_awesome";
    case AppIcon::SparklePair: return "outlined/auto_awesome";
    case AppIcon::SparklesRound: return "round/auto_awesome";
    case AppIcon::Robot: return "outlined/smart_toy";
    case AppIcon::Gear: return "outlined/settings";
    case AppIcon::Dashboard: return "outlined/dashboard";
    case AppIcon::Compass: return "outlined/explore";
    case AppIcon::Palette: return "outlined/palette";
    case AppIcon::Rocket: return "outlined/rocket_launch";
    case AppIcon::Globe: return "filled/language";
    case AppIcon::LocationPin: return "outlined/location_on";
    case AppIcon::Cake: return "outlined/cake";
    case AppIcon::Phone: return "filled/phone";
    case AppIcon::Smartphone: return "filled/smartphone";
    case AppIcon::SpeakingHead: return "outlined/record_voice_over";
    case AppIcon::AlternateEmail: return "filled/alternate_email";
    case AppIcon::Image: return "outlined/image";
    case AppIcon::AddPhoto: return "outlined/add_photo_alternate";
    case AppIcon::BrokenImage: return "outlined/broken_image";
    case AppIcon::Upload: return "filled/upload";
    case AppIcon::ContactCard: return "outlined/contact_page";
    case AppIcon::Minimize: return "filled/minimize";
    case AppIcon::PaintRoller: return "outlined/format_paint";
    case AppIcon::Sun: return "outlined/light_mode";
    case AppIcon::Moon: return "outlined/dark_mode";
    case AppIcon::Smile: return "outlined/sentiment_satisfied";
    case AppIcon::Compress: return "filled/compress";
    case AppIcon::Speed: return "filled/speed";
    case AppIcon::GraphicEq: return "filled/graphic_eq";
    case AppIcon::TextFields: return "filled/text_fields";
    case AppIcon::ArrowUpward: return "filled/arrow_upward";
    case AppIcon::WrenchCircle: return "outlined/build_circle";
    case AppIcon::MinusCircle: return "outlined/remove_circle_outline";
    case AppIcon::EventAvailable: return "outlined/event_available";
    case AppIcon::Celebration: return "outlined/celebration";
    case AppIcon::MoreHoriz: return "filled/more_horiz";
    case AppIcon::Film: return "outlined/movie";
    case AppIcon::Brush: return "outlined/brush";
    case AppIcon::SquareOutline: return "filled/crop_square";
    case AppIcon::Cube: return "outlined/view_in_ar";
    case AppIcon::Share: return "filled/share";
    case AppIcon::Fullscreen: return "filled/fullscreen";
    case AppIcon::ChevronLeft: return "filled/chevron_left";
    case AppIcon::EventBusy: return "outlined/event_busy";
    case AppIcon::Bolt: return "filled/bolt";
    case AppIcon::DonutChart: return "filled/donut_large";
    case AppIcon::BugReport: return "filled/bug_report";
    case AppIcon::LockReset: return "filled/lock_reset";
    case AppIcon::AttachMoney: return "filled/attach_money";
    case AppIcon::Trophy: return "filled/emoji_events";
    case AppIcon::ThumbUp: return "filled/thumb_up";
    case AppIcon::TrendingUp: return "filled/trending_up";
    case AppIcon::TrendingDown: return "filled/trending_down";
    case AppIcon::LineChart: return "filled/show_chart";
    case AppIcon::Sync: return "filled/sync";
    case AppIcon::Comment: return "filled/comment";
    case AppIcon::SupportAgent: return "filled/support_agent";
    case AppIcon::PersonRemove: return "filled/person_remove";
    case AppIcon::Publish: return "filled/publish";
    case AppIcon::Update: return "filled/update";
    case AppIcon::AdminPanel: return "filled/admin_panel_settings";
    case AppIcon::ManageAccounts: return "filled/manage_accounts";
    case AppIcon::PostAdd: return "filled/post_add";
    case AppIcon::EventNote: return "filled/event_note";
    case AppIcon::ColorLens: return "outlined/color_lens";
    case AppIcon::Facebook:
    case AppIcon::TabDashboard: case AppIcon::TabDashboardFilled:
    case AppIcon::TabRobot: case AppIcon::TabRobotFilled:
    case AppIcon::TabCalendar: case AppIcon::TabCalendarFilled:
    case AppIcon::TabPeople: case AppIcon::TabPeopleFilled:
    case AppIcon::TabReceipt: case AppIcon::TabReceiptFilled:
    case AppIcon::TabSparkles: case AppIcon::TabSparklesFilled:
    case AppIcon::TabBarChart: case AppIcon::TabBarChartFilled:
    case AppIcon::TabMail: case AppIcon::TabMailFilled:
    case AppIcon::TabGear: case AppIcon::TabGearFilled:
        return nullptr;
    }
    return nullptr;
}

// One parsed renderer per icon, made on first use (icons are drawn on the GUI
// thread only).
QSvgRenderer *renderer(AppIcon icon)
{
    // Indexed by the enum's own value, so the array is long enough only while TabGearFilled, from
    // which appIconCount is derived, stays the last value of AppIcon.
    static std::unique_ptr<QSvgRenderer> renderers[appIconCount];
    std::unique_ptr<QSvgRenderer> &slot = renderers[int(icon)];
    // svgResource registers the resource before it returns a path, so the file can be found even
    // when this is the first icon used.
    if (!slot)
        slot = std::make_unique<QSvgRenderer>(svgResource(icon));
    return slot.get();
}

// The icon's shape in opaque black on a transparent square of `pixels`.
void paintShape(QPainter &p, AppIcon icon, int pixels)
{
    // The renderer is asked for only when there is a file, so no slot is ever filled for a painted
    // icon.
    if (QSvgRenderer *svg = iconFile(icon) ? renderer(icon) : nullptr) {
        svg->render(&p, QRectF(0, 0, pixels, pixels));
        return;
    }
    // Painted pictures use 24 units a side: at 48 pixels the scale is 2. The scale is left on the
    // painter, and tinted undoes it with its save and restore.
    p.scale(pixels / 24.0, pixels / 24.0);
    paintDrawn(p, icon, Qt::black);
}

// The mark of the warning triangle, which the set cuts out, shown white.
void backWarningMark(QPainter &p, int pixels)
{
    // DestinationOver paints beneath what is there, so white shows only through transparent or
    // translucent pixels. The bar therefore has to stay within the triangle's outline, or it would
    // show outside it.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    // At 48 pixels the unit is 2, so the bar starts at (21.2, 19.2) and is 5.6 wide and 17.6 high.
    const qreal unit = pixels / 24.0;
    p.fillRect(QRectF(10.6 * unit, 9.6 * unit, 2.8 * unit, 8.8 * unit), Qt::white);
}

// A square of `pixels` device pixels for a screen of `devicePixelRatio`:
// `shape` paints in any opaque colour, and the result takes `color` (its alpha
// too).
QPixmap tinted(const std::function<void(QPainter &, int)> &shape, const QColor &color, int pixels,
               qreal devicePixelRatio, const std::function<void(QPainter &, int)> &after = {})
{
    // An image without pixels cannot be painted on, so a size rounded down to 0 still gives one
    // pixel.
    pixels = std::max(1, pixels);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without the fill, leftover alpha would be tinted as
    // part of the shape.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The shape may scale the painter. Restoring it keeps the colour fill and the later step in
    // plain device pixels.
    p.save();
    shape(p, pixels);
    p.restore();
    // SourceIn keeps the new colour in proportion to the alpha already there, so the shape's own
    // colour is lost and only its coverage counts. An edge pixel half covered, filled with a
    // colour of alpha 128, ends at about 64.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    // Runs after the tint so that its colours survive it. The painter still has SourceIn set, so
    // the function must choose its own composition mode.
    if (after)
        after(p, pixels);
    // The painter has to let go of the image before the image is moved into the pixmap.
    p.end();
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

// The icon as a square of `pixels` device pixels, cached.
QPixmap iconPixels(AppIcon icon, const QColor &color, int pixels, qreal devicePixelRatio)
{
    // The key names everything the result depends on; a new input to the drawing must be added
    // here, or icons would be mixed up. Person in opaque red at 48 pixels and ratio 2 gives
    // "vormeld-icon:0:48:ffff0000:2". The colour includes its alpha, and the ratio counts because
    // the pixmap carries it: the same 48 pixels are 24 logical ones at ratio 2 and 48 at ratio 1.
    const QString key = QStringLiteral("vormeld-icon:%1:%2:%3:%4")
                            .arg(int(icon))
                            .arg(pixels)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    // The cache may drop entries at any time, so a miss is ordinary and just means drawing again.
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    std::function<void(QPainter &, int)> after;
    // This value shares its SVG file with Warning; the white mark added after the tint is the
    // whole difference.
    if (icon == AppIcon::WarningWhiteMark)
        after = backWarningMark;
    pixmap = tinted([icon](QPainter &p, int side) { paintShape(p, icon, side); }, color, pixels, devicePixelRatio,
                    after);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Draws a picture afresh for every size and device pixel ratio a view asks for,
// so that it is never a scaled bitmap.
class PaintedIconEngine : public QIconEngine
{
public:
    // A square of `pixels` device pixels for a screen of `devicePixelRatio`.
    using Maker = std::function<QPixmap(int pixels, qreal devicePixelRatio)>;
    explicit PaintedIconEngine(Maker maker) : m_maker(std::move(maker)) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // A plain size carries no ratio, so it is taken as device pixels at ratio 1.
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels already; `scale` is the ratio they are for.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // Pictures are square, so the shorter side decides: a request for 40 × 24 gives 24 × 24.
        const int pixels = std::min(size.width(), size.height());
        if (pixels <= 0)
            return {};
        QPixmap pixmap = m_maker(pixels, scale);
        // The disabled, active and selected looks come from the widget style, which exists only
        // under a QApplication. Under another kind of application object, or none, the normal
        // picture is returned for every mode.
        if (mode != QIcon::Normal && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QApplication::palette();
            QPixmap styled = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
            if (!styled.isNull()) {
                // The style's pixmap need not carry the ratio over, and without it the icon would
                // be drawn too large on a dense screen.
                styled.setDevicePixelRatio(scale);
                pixmap = styled;
            }
        }
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The rectangle is in logical pixels and scaledPixmap wants device pixels. A 24 × 24
        // rectangle at ratio 1.5 asks for 36 pixels, which measure 24 logical ones again when
        // divided below.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pm = scaledPixmap(rect.size() * ratio, mode, state, ratio);
        const QSizeF logical = QSizeF(pm.size()) / pm.devicePixelRatio();
        // Centres the square in a rectangle that is not: in one of 40 × 24 the 24 wide icon starts
        // 8 to the right.
        const QPointF at(rect.x() + (rect.width() - logical.width()) / 2,
                         rect.y() + (rect.height() - logical.height()) / 2);
        painter->drawPixmap(at, pm);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // Must agree with scaledPixmap, so that views reserve the square they will get.
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    // QIcon clones its engine when a shared icon is detached. The copy gets its own maker along
    // with the values that maker captured.
    QIconEngine *clone() const override { return new PaintedIconEngine(m_maker); }

private:
    Maker m_maker;
};

} // namespace

QString svgResource(AppIcon icon)
{
    // The initialiser of a local static runs once, on the first call, so registration comes before
    // any path is handed out.
    static const bool registered = (registerIconResource(), true);
    Q_UNUSED(registered);
    const char *file = iconFile(icon);
    return file ? QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file)) : QString();
}

QPixmap appIconPixmap(AppIcon icon, const QColor &color, int side, qreal devicePixelRatio)
{
    // Rounds to whole device pixels and passes the ratio on: side 15 at ratio 1.5 is 22.5, drawn
    // as 23 pixels.
    return iconPixels(icon, color, int(std::lround(side * devicePixelRatio)), devicePixelRatio);
}

QIcon appIcon(AppIcon icon, const QColor &color)
{
    // The QIcon takes ownership of the engine. The colour is captured by value, so an icon keeps
    // the one it was made with; after a change of theme the caller has to make a new icon.
    return QIcon(new PaintedIconEngine(
        [icon, color](int pixels, qreal ratio) { return iconPixels(icon, color, pixels, ratio); }));
}

QIcon drawn(const std::function<void(QPainter &)> &paint)
{
    // Unlike appIcon, this neither tints nor caches: the picture keeps the colours it is painted
    // in, and paint runs again for each request. Whatever paint refers to must outlive the icon
    // and its copies.
    return QIcon(new PaintedIconEngine([paint](int pixels, qreal ratio) {
        QPixmap pixmap(pixels, pixels);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(pixels / 24.0, pixels / 24.0);
        paint(p);
        p.end();
        pixmap.setDevicePixelRatio(ratio);
        return pixmap;
    }));
}

namespace {

// What a widget redraws when the text size changes; its child, so that it
// and its connection go with the widget.
class TextSizeFollower final : public QObject
{
public:
    // Serves both as the object name given below and as the key followTextSize searches by.
    static constexpr char kName[] = "vormeldTextSizeFollower";

    explicit TextSizeFollower(QWidget *widget) : QObject(widget)
    {
        setObjectName(QLatin1String(kName));
        // Calls whatever apply holds at the time of the signal, so a replaced function needs no
        // new connection. An empty one would throw, which is why followTextSize fills it right
        // after construction.
        connect(ThemeController::instance(), &ThemeController::themeChanged, this, [this] { apply(); });
    }
    std::function<void()> apply;
};

// Set on the labels of iconLabel(), whose size is the icon's.
constexpr char kFixedToIcon[] = "vormeldFixedToIcon";
// The fixed size a label had before its first icon.
constexpr char kOwnBox[] = "vormeldIconBox";

} // namespace

int scaledSide(int side)
{
    // Side 24 at a factor of 1.25 gives 30. The lower bound of 1 keeps a tiny icon from vanishing.
    return std::max(1, int(std::lround(side * ThemeController::instance()->iconScale())));
}

QSize scaledSize(const QSize &size)
{
    return {scaledSide(size.width()), scaledSide(size.height())};
}

// Each widget has one follower holding one function. setIconSize and setLabelIcon both come
// through here, so on the same widget the last call wins. Only direct children are searched, as a
// deeper search could find the follower of a nested widget. The function must not call
// followTextSize for its own widget, since that would replace it while it runs.
void followTextSize(QWidget *widget, std::function<void()> apply)
{
    // Found by name: without a meta-object of its own, findChild<TextSizeFollower *>
    // would match any child.
    auto *follower = dynamic_cast<TextSizeFollower *>(
        widget->findChild<QObject *>(QLatin1String(TextSizeFollower::kName), Qt::FindDirectChildrenOnly));
    if (!follower)
        follower = new TextSizeFollower(widget);
    follower->apply = std::move(apply);
    follower->apply();
}

void setIconSize(QWidget *widget, const QSize &size)
{
    // The size captured is the one at the medium text size, so every change scales from the
    // original and roundings do not add up. Going through the property by name lets one function
    // serve widget classes with no common base for it. The bare pointer holds because the follower
    // is the widget's child.
    followTextSize(widget, [widget, size] { widget->setProperty("iconSize", scaledSize(size)); });
}

// Equal minimum and maximum sizes are how a fixed size is recognised. The box is recorded only
// once, before the first icon: later the fixed size may already be a grown one, and recording that
// would keep the label from shrinking back. Labels from iconLabel are left out, since their size
// is derived from the icon.
void setLabelIcon(QLabel *label, AppIcon icon, const QColor &color, int side)
{
    // A box of the label's own (its fixed size, say a circle round the icon)
    // stays, and grows where the icon would not fit in it.
    if (!label->property(kFixedToIcon).toBool() && !label->property(kOwnBox).isValid()
        && label->minimumSize() == label->maximumSize())
        label->setProperty(kOwnBox, label->minimumSize());
    followTextSize(label, [label, icon, color, side] {
        const int scaled = scaledSide(side);
        // The side is already scaled for the text size; the ratio is read from the label at each
        // run and turns it into device pixels.
        label->setPixmap(appIconPixmap(icon, color, scaled, label->devicePixelRatioF()));
        if (label->property(kFixedToIcon).toBool()) {
            const QMargins margins = label->contentsMargins();
            // The contents margins hold the padding, so the label must have room for them on top
            // of the icon: a 24 pixel icon with margins of 4 needs 32 × 32.
            label->setFixedSize(scaled + margins.left() + margins.right(), scaled + margins.top() + margins.bottom());
        } else if (const QVariant box = label->property(kOwnBox); box.isValid()) {
            // Always starts from the recorded box: one of 40 × 40 stays so for an icon of 24,
            // becomes 48 × 48 for one of 48, and returns to 40 × 40 when the icon shrinks again.
            label->setFixedSize(box.toSize().expandedTo(QSize(scaled, scaled)));
        }
    });
}

QLabel *iconLabel(AppIcon icon, const QColor &color, int side, int padding)
{
    // The label has no parent, so it belongs to the caller until it is put into a layout or given
    // one.
    auto *label = new QLabel;
    label->setContentsMargins(padding, padding, padding, padding);
    label->setAlignment(Qt::AlignCenter);
    // The margins and this mark have to be set before setLabelIcon, which runs its sizing at once
    // and reads both.
    label->setProperty(kFixedToIcon, true);
    setLabelIcon(label, icon, color, side);
    return label;
}

QIcon visibility(bool visible, const QColor &color)
{
    return appIcon(visible ? AppIcon::Visibility : AppIcon::VisibilityOff, color);
}

} // namespace vormeld::icons
