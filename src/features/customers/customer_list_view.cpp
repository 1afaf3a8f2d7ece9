/*
 * Shows customers as a searchable list of painted tiles and turns clicks and keys on them into
 * requests to open or edit a customer. The model keeps one entry per customer in the order given,
 * and beside them the ascending indices of those that match the search, so a view row reaches its
 * customer through that second list unless the search is empty. New rows arrive as single steps or
 * as a reset, and both lists must change together between the model's begin and end calls. The
 * delegate sizes and paints a tile from the model's roles, and the view hit-tests with the
 * delegate's own rectangles, so what is drawn and what reacts stay in step.
 */
#include "features/customers/customer_list_view.h"

#include "features/customers/customer_info.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/tappable.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QPainterPath>
#include <QPixmapCache>
#include <QToolTip>
#include <QVarLengthArray>

namespace vormeld {

using icons::AppIcon;

// ---- CustomerListModel

CustomerListModel::CustomerListModel(QObject *parent) : QAbstractListModel(parent) {}

// Derives the name and the company flag once, since the search tests the name of many entries per
// keystroke and painting asks for both. The other roles are worked out from the row in data().
std::unique_ptr<CustomerListModel::Entry> CustomerListModel::entryFor(const Row &row)
{
    auto entry = std::make_unique<Entry>();
    Entry &e = *entry;
    e.row = row;
    e.name = customerinfo::name(row);
    e.company = customerinfo::isCompany(row);
    return entry;
}

void CustomerListModel::setRows(const RowList &rows)
{
    // One change of the table moves, inserts, removes or repaints a tile or two;
    // a reset would throw away the scroll position and lay out every tile. The
    // live rows tell the steps they took; other lists are compared.
    const std::optional<QList<RowChange>> steps =
        m_loaded ? rowSteps(m_rows, rows) : std::optional<QList<RowChange>>();
    // Replaced only after rowSteps has compared the old rows with the new ones.
    m_rows = rows;
    m_loaded = true;
    if (steps) {
        // Applied in sequence, so each step's index is looked up in the entries as the steps
        // before it left them.
        for (const RowChange &step : *steps)
            apply(step);
        return;
    }
    std::vector<std::unique_ptr<Entry>> entries;
    entries.reserve(std::size_t(rows.size()));
    for (const Row &row : rows)
        entries.push_back(entryFor(row));
    beginResetModel();
    m_entries.assign(std::move(entries));
    // The indices in m_shown belonged to the old entries, so they are settled anew before the
    // reset ends and views read the model again.
    refilter();
    endResetModel();
}

// Each keystroke tests every name: a name in Latin-1, as nearly all are, is
// lower-cased a character at a time on the stack (the same characters toLower
// gives there), any other through toLower.
bool CustomerListModel::matches(const Entry &entry) const
{
    if (m_needle.isEmpty())
        return true;
    const QString &name = entry.name;
    // Up to 128 characters stay on the stack; a longer name makes the array allocate.
    QVarLengthArray<char16_t, 128> lower(name.size());
    for (qsizetype k = 0; k < name.size(); ++k) {
        const char16_t c = name.at(k).unicode();
        if (c < 0x80)
            lower[k] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        else if (c <= 0xff)
            lower[k] = char16_t(QChar::toLower(char32_t(c)));
        else
            return name.toLower().contains(m_needle);
    }
    // Both sides are lower case here, because refilter() lower-cases the needle before it is
    // stored.
    return QStringView(lower.constData(), lower.size()).contains(m_needle);
}

// Turns an index into m_entries into a position in m_shown, which is also the view's row. The
// binary search needs m_shown ascending. For a hidden entry it gives the place where it would go:
// with m_shown {1, 4, 6}, entry 4 gives 1, entry 5 gives 2 and entry 9 gives 3, the end.
qsizetype CustomerListModel::shownPosition(qsizetype entry) const
{
    if (m_all)
        return entry;
    return std::lower_bound(m_shown.cbegin(), m_shown.cend(), entry) - m_shown.cbegin();
}

// Renumbers the shown entries behind an insertion or removal in m_entries. With {1, 4, 6},
// inserting at entry 4 shifts from position 1 and leaves {1, 5, 7}; the new entry, if it matches,
// then goes in as {1, 4, 5, 7}.
void CustomerListModel::shiftShown(qsizetype fromPosition, qsizetype delta)
{
    if (m_all)
        return;
    for (qsizetype k = fromPosition; k < m_shown.size(); ++k)
        m_shown[k] += delta;
}

// Carries one step into m_entries and m_shown. Views are told only of what changes among the shown
// rows; a change to a hidden entry still has to renumber m_shown, or later rows would show the
// wrong customer.
void CustomerListModel::apply(const RowChange &step)
{
    const qsizetype i = step.index;
    const qsizetype pos = shownPosition(i);
    // A position alone does not prove that the entry is shown: it may be the end, or belong to the
    // next shown entry.
    const bool shown = m_all || (pos < m_shown.size() && m_shown.at(pos) == i);
    switch (step.kind) {
    case RowChange::Kind::Insert: {
        std::unique_ptr<Entry> entry = entryFor(step.row);
        // Without a search, rows and entries have the same numbers and m_shown stays empty, so
        // there is nothing to renumber.
        if (m_all) {
            beginInsertRows({}, int(pos), int(pos));
            m_entries.insert(i, std::move(entry));
            endInsertRows();
            break;
        }
        const bool show = matches(*entry);
        // Entry and renumbering go in before beginInsertRows: until the index joins m_shown, each
        // existing row still leads to the same customer, so views see the old state unchanged.
        m_entries.insert(i, std::move(entry));
        shiftShown(pos, 1);
        if (show) {
            beginInsertRows({}, int(pos), int(pos));
            m_shown.insert(pos, i);
            endInsertRows();
        }
        break;
    }
    case RowChange::Kind::Remove:
        if (m_all) {
            beginRemoveRows({}, int(pos), int(pos));
            m_entries.erase(i);
            endRemoveRows();
        } else if (shown) {
            beginRemoveRows({}, int(pos), int(pos));
            // The entry's own index leaves first, so that position pos then holds the next shown
            // entry, the first to shift. Removing entry 4 from {1, 4, 6} gives {1, 6}, then {1,
            // 5}.
            m_shown.removeAt(pos);
            m_entries.erase(i);
            shiftShown(pos, -1);
            endRemoveRows();
        } else {
            m_entries.erase(i);
            shiftShown(pos, -1);
        }
        break;
    // A changed name can bring a tile into the search result or take it out, so the four cases
    // pair shown before with matching now. Without a search both are true, and the first case
    // applies, leaving the empty m_shown alone.
    case RowChange::Kind::Update: {
        std::unique_ptr<Entry> entry = entryFor(step.row);
        const bool show = matches(*entry);
        if (shown && show) {
            m_entries.replace(i, std::move(entry));
            const QModelIndex at = index(int(pos));
            emit dataChanged(at, at);
        } else if (shown) {
            beginRemoveRows({}, int(pos), int(pos));
            // Nothing is renumbered here: the entry keeps its place in m_entries and merely stops
            // being shown.
            m_shown.removeAt(pos);
            m_entries.replace(i, std::move(entry));
            endRemoveRows();
        } else if (show) {
            m_entries.replace(i, std::move(entry));
            beginInsertRows({}, int(pos), int(pos));
            m_shown.insert(pos, i);
            endInsertRows();
        } else {
            m_entries.replace(i, std::move(entry));
        }
        break;
    }
    case RowChange::Kind::Move: {
        const qsizetype to = step.to;
        if (m_all) {
            // Qt rejects a move of a row onto itself, so it must not reach beginMoveRows.
            if (i == to)
                break;
            // Qt counts the destination as the row to insert before, with the moved row still in
            // place. Moving row 2 to end at 5 therefore passes 6, while moving row 5 to end at 2
            // passes 2.
            beginMoveRows({}, int(i), int(i), {}, int(to > i ? to + 1 : to));
            m_entries.move(i, to);
            endMoveRows();
            break;
        }
        // The shown entries between the two places shift by one; their order stays.
        QList<qsizetype> next = m_shown;
        if (shown)
            next.removeAt(pos);
        // With {1, 4, 6}, moving entry 1 to 5 first leaves {4, 6}; 4 lies between the places and
        // becomes 3, 6 stays. The moved entry then goes in at position 1, giving {3, 5, 6}.
        for (qsizetype &e : next) {
            if (i < to && e > i && e <= to)
                --e;
            else if (to < i && e >= to && e < i)
                ++e;
        }
        qsizetype toPos = -1;
        if (shown) {
            toPos = std::lower_bound(next.cbegin(), next.cend(), to) - next.cbegin();
            next.insert(toPos, to);
        }
        // A move past hidden entries alone changes indices but not the order of rows: moving 4 to
        // 5 in {1, 4, 6} gives {1, 5, 6} at the same position. Views hear nothing then, yet
        // m_shown must still be replaced.
        const bool visibleMove = shown && toPos != pos;
        if (visibleMove)
            beginMoveRows({}, int(pos), int(pos), {}, int(toPos > pos ? toPos + 1 : toPos));
        m_entries.move(i, to);
        m_shown = std::move(next);
        if (visibleMove)
            endMoveRows();
        break;
    }
    }
}

void CustomerListModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    // A new search may change many rows at once, so it is announced as a reset; refilter() itself
    // sends no row signals and relies on its caller for that.
    beginResetModel();
    m_search = search;
    refilter(Refilter::MayNarrow);
    endResetModel();
}

void CustomerListModel::refilter(Refilter how)
{
    // Stores the new needle and hands back the old one, which decides below whether narrowing is
    // possible.
    const QString previous = std::exchange(m_needle, m_search.toLower());
    // Read before m_all is overwritten. An empty needle is contained in every text, but m_shown is
    // empty in that state, so narrowing from it would find nobody.
    const bool wasAll = m_all;
    m_all = m_needle.isEmpty();
    if (m_all) {
        m_shown.clear();
        return;
    }
    // Typing on: a name holding the longer text holds the shorter one, so only
    // the entries shown can stay.
    if (how == Refilter::MayNarrow && !wasAll && m_needle.contains(previous)) {
        // Going from "an" to "ann" tests only the entries shown for "an". They are visited in
        // order, so the result stays ascending as shownPosition() needs.
        QList<qsizetype> kept;
        kept.reserve(m_shown.size());
        for (const qsizetype i : std::as_const(m_shown)) {
            if (matches(m_entries.at(i)))
                kept.append(i);
        }
        m_shown = std::move(kept);
        return;
    }
    m_shown.clear();
    m_shown.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (matches(m_entries.at(i)))
            m_shown.append(i);
    }
}

// A flat list: a valid parent is a tile, and tiles have no children.
int CustomerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(shownCount());
}

QVariant CustomerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= shownCount())
        return {};
    // A row is an entry index itself without a search, and a position in m_shown with one.
    const Entry &e = m_entries.at(m_all ? index.row() : m_shown.at(index.row()));
    switch (role) {
    case Qt::DisplayRole: return e.name;
    case RowRole: return e.row;
    // A missing value becomes an empty string, which the delegate takes as no line for it, in
    // height as in painting.
    case EmailRole: return customerinfo::present(e.row, "email").value_or(QString());
    case PhoneRole: return customerinfo::present(e.row, "phone").value_or(QString());
    case CompanyRole: return e.company;
    case InitialRole: return customerinfo::initial(e.name);
    default: return {};
    }
}

// ---- CustomerTileDelegate

namespace {

// Part of the item's own height, so the space between cards belongs to a tile's rectangle;
// cardRect() takes it off again for painting and clicks.
constexpr int kGapBelow = 8;
constexpr int kPadH = 16;
constexpr int kPadV = 12;
constexpr int kAvatar = 44; // radius 22
constexpr int kEditSide = 40;
constexpr int kIconSide = 22;
constexpr int kLineGap = 2;

} // namespace

namespace {

// A card's rounded, outlined background, drawn once per size and colours and
// copied after: the antialiased outline costs more than all the rest of a tile.
QPixmap cardPixmap(QSize size, const QColor &fill, const QColor &outline, const QColor &overlay, qreal dpr)
{
    // The key must name everything that varies in the drawing; a new parameter left out of it
    // would bring back a pixmap drawn for another value. No overlay counts as 0, the same as a
    // fully transparent one, which looks the same.
    const QString key = QStringLiteral("vormeld-customer-card:%1x%2:%3:%4:%5:%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(fill.rgba())
                            .arg(outline.rgba())
                            .arg(overlay.isValid() ? overlay.rgba() : 0)
                            .arg(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Allocated in device pixels and then drawn in logical ones: a 300 by 76 card at a ratio of
    // 1.5 takes 450 by 114 pixels.
    pixmap = QPixmap((QSizeF(size) * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel outline wholly inside the pixmap instead of cutting
    // it at the edge.
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawPath(path);
    if (overlay.isValid())
        painter.fillPath(path, overlay);
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

// The fonts and metrics derived from one base font, with the four possible tile heights. Members
// are initialised in the order of declaration, so the fonts must stay declared before the metrics
// built from them.
struct CustomerTileDelegate::TileFonts
{
    QFont base;
    QFont name, badge, email, phone, initial;
    QFontMetrics nameMetrics, badgeMetrics, emailMetrics, phoneMetrics;
    int heights[4]; // by (has e-mail) + 2 * (has phone)
    explicit TileFonts(const QFont &font)
        : base(font),
          name(style::unitFont(font, 15, QFont::DemiBold)),
          badge(style::unitFont(font, 9, QFont::Bold)),
          email(style::unitFont(font, 13)),
          phone(style::unitFont(font, 12)),
          initial(style::unitFont(font, 17, QFont::Bold)),
          nameMetrics(name),
          badgeMetrics(badge),
          emailMetrics(email),
          phoneMetrics(phone)
    {
        // Bit 0 of kind adds the e-mail line, bit 1 the phone line. If the lines were 20, 17 and
        // 16 high, all three would take 20 + 19 + 18 = 57 and the tile 24 + 57 + 8 = 89; with the
        // name alone the avatar's 44 decides, giving 76.
        for (int kind = 0; kind < 4; ++kind) {
            int text = nameMetrics.height();
            if (kind & 1)
                text += kLineGap + emailMetrics.height();
            if (kind & 2)
                text += kLineGap + phoneMetrics.height();
            heights[kind] = 2 * kPadV + std::max(kAvatar, text) + kGapBelow;
        }
    }
};

// Defined here because deleting the held TileFonts needs its full definition, which stands in this
// file.
CustomerTileDelegate::~CustomerTileDelegate() = default;

// The reference lasts until a call with a different font replaces the set.
const CustomerTileDelegate::TileFonts &CustomerTileDelegate::fonts(const QFont &font) const
{
    // A list lays out every tile in one font: build the fonts and metrics once.
    if (!m_fonts || m_fonts->base != font)
        m_fonts = std::make_unique<TileFonts>(font);
    return *m_fonts;
}

CustomerTileDelegate::CustomerTileDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    // The signal reports later changes only, so the first colours are fetched directly.
    updateColours();
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, &CustomerTileDelegate::updateColours);
}

void CustomerTileDelegate::updateColours()
{
    const ThemeController *theme = ThemeController::instance();
    const MaterialScheme scheme = themeData(theme->preset(), theme->textScale()).scheme;
    m_avatarBg = scheme.primaryContainer;
    m_avatarFg = scheme.onPrimaryContainer;
    m_badgeFg = scheme.onPrimaryContainer;
    m_hoverOverlay = style::withAlpha(scheme.onSurface, 0.08);
    // Cached icons carry the old theme's colours; emptied, they are made again when next painted.
    m_icons.clear();
}

const QIcon &CustomerTileDelegate::icon(AppIcon which) const
{
    // Icons in the colours of the current theme, drawn once per theme.
    const int key = int(which);
    auto it = m_icons.find(key);
    if (it == m_icons.end()) {
        const VormeldAdaptive adaptive = VormeldAdaptive::forBrightness(ThemeController::instance()->preset().isDark);
        const QColor color = which == AppIcon::Business ? m_avatarFg
                             : which == AppIcon::Info   ? adaptive.textHint()
                                                             : adaptive.textSecondary();
        it = m_icons.insert(key, icons::appIcon(which, color));
    }
    return *it;
}

QRect CustomerTileDelegate::cardRect(const QRect &itemRect)
{
    return itemRect.adjusted(0, 0, 0, -kGapBelow);
}

// Both paint() and the view's hit test use this rectangle. QRect::right() is the last pixel
// inside, hence the + 1: in a tile 400 wide from x = 0 the button covers 318 to 357 and the
// information icon starts at 362, leaving the 4 pixels between them.
QRect CustomerTileDelegate::editButtonRect(const QRect &itemRect)
{
    const QRect card = cardRect(itemRect);
    const int right = card.right() - kPadH - kIconSide - 4;
    return QRect(right - kEditSide + 1, card.center().y() - kEditSide / 2, kEditSide, kEditSide);
}

QSize CustomerTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The same bits that index TileFonts::heights. Emptiness is judged by the same roles as in
    // paint(), so the height fits the lines drawn.
    const int kind = (index.data(CustomerListModel::EmailRole).toString().isEmpty() ? 0 : 1)
                     | (index.data(CustomerListModel::PhoneRole).toString().isEmpty() ? 0 : 2);
    return QSize(200, fonts(option.font).heights[kind]);
}

void CustomerTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const VormeldAdaptive adaptive(option.widget);
    const TileFonts &fonts = this->fonts(option.font);
    const QRect card = cardRect(option.rect);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString email = index.data(CustomerListModel::EmailRole).toString();
    const QString phone = index.data(CustomerListModel::PhoneRole).toString();
    const bool company = index.data(CustomerListModel::CompanyRole).toBool();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // Taking the ratio from the device being painted on keeps the card sharp there. An invalid
    // colour means no hover overlay.
    painter->drawPixmap(card.topLeft(),
                        cardPixmap(card.size(), adaptive.cardBg(),
                                   style::withAlpha(adaptive.isDark() ? Qt::white : Qt::black, 0.06),
                                   option.state & QStyle::State_MouseOver ? m_hoverOverlay : QColor(),
                                   painter->device()->devicePixelRatioF()));
    if (option.state & QStyle::State_HasFocus) { // the keyboard's place, as the focus ring marks it elsewhere
        painter->setPen(QPen(focusRingColour(), kFocusRingWidth));
        painter->setBrush(Qt::NoBrush);
        // One pixel inside the card with a radius one smaller, so that the ring follows the card's
        // corners.
        painter->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 11, 11);
    }

    // Avatar.
    const QRect avatar(card.left() + kPadH, card.center().y() - kAvatar / 2, kAvatar, kAvatar);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_avatarBg);
    painter->drawEllipse(avatar);
    if (company) {
        icon(AppIcon::Business).paint(painter, avatar.adjusted(12, 12, -12, -12));
    } else {
        painter->setFont(fonts.initial);
        painter->setPen(m_avatarFg);
        painter->drawText(avatar, Qt::AlignCenter, index.data(CustomerListModel::InitialRole).toString());
    }

    // Edit button and information icon at the end.
    const QRect edit = editButtonRect(option.rect);
    if (m_hoveredEdit == index) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_hoverOverlay);
        painter->drawEllipse(edit);
    }
    icon(AppIcon::Edit).paint(painter, edit.adjusted(10, 10, -10, -10));
    // Has no click area of its own: a click here counts as one on the card and opens the customer.
    const QRect info(card.right() - kPadH - kIconSide + 1, card.center().y() - kIconSide / 2, kIconSide, kIconSide);
    icon(AppIcon::Info).paint(painter, info);

    // Name (with the badge), e-mail, phone.
    const int textLeft = avatar.right() + 1 + kPadH;
    const int textRight = edit.left() - 8;
    const QFontMetrics &nameMetrics = fonts.nameMetrics;
    const QFontMetrics &emailMetrics = fonts.emailMetrics;
    const QFontMetrics &phoneMetrics = fonts.phoneMetrics;
    // Adds up the same lines as TileFonts does for the height, then centres the block on the card
    // beside the avatar.
    int textHeight = nameMetrics.height();
    if (!email.isEmpty())
        textHeight += kLineGap + emailMetrics.height();
    if (!phone.isEmpty())
        textHeight += kLineGap + phoneMetrics.height();
    int y = card.center().y() - textHeight / 2;

    const QFontMetrics &badgeMetrics = fonts.badgeMetrics;
    const QString badgeText = QStringLiteral("Company");
    const int badgeWidth = company ? badgeMetrics.horizontalAdvance(badgeText) + 12 : 0;
    // The badge and its gap of 8 are set aside before the name is shortened. With 200 pixels of
    // room and a badge of 50, the name gets 142, so even the longest ends with the badge inside
    // the room.
    const int nameSpace = std::max(0, textRight - textLeft - (company ? badgeWidth + 8 : 0));
    const QString shownName = nameMetrics.elidedText(name, Qt::ElideRight, nameSpace);
    painter->setFont(fonts.name);
    painter->setPen(adaptive.textPrimary());
    const QRect nameRect(textLeft, y, nameSpace, nameMetrics.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, shownName);
    if (company) {
        // Measured from the shortened name as drawn, so the badge follows the text closely instead
        // of standing at the right edge.
        const int badgeLeft = textLeft + nameMetrics.horizontalAdvance(shownName) + 8;
        const int badgeHeight = badgeMetrics.height() + 4;
        const QRect badge(badgeLeft, nameRect.center().y() - badgeHeight / 2, badgeWidth, badgeHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_avatarBg);
        painter->drawRoundedRect(badge, 6, 6);
        painter->setFont(fonts.badge);
        painter->setPen(m_badgeFg);
        painter->drawText(badge, Qt::AlignCenter, badgeText);
    }
    y += nameMetrics.height();
    // Moves y on only for a line that is present, so a phone number without an e-mail comes
    // directly under the name.
    const auto line = [&](const QString &text, const QFont &font, const QFontMetrics &metrics, const QColor &color) {
        if (text.isEmpty())
            return;
        y += kLineGap;
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(QRect(textLeft, y, textRight - textLeft, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, textRight - textLeft));
        y += metrics.height();
    };
    line(email, fonts.email, emailMetrics, adaptive.textSecondary());
    line(phone, fonts.phone, phoneMetrics, adaptive.textCaption());
    painter->restore();
}

// ---- CustomerListView

CustomerListView::CustomerListView(QWidget *parent) : TileListView(parent), m_delegate(new CustomerTileDelegate(this))
{
    setItemDelegate(m_delegate);
    viewport()->setCursor(Qt::PointingHandCursor); // every part of a tile is a button
    // The view's own `activated` is left unused: under a style that activates on
    // a single click it would come on top of the click handled on release.
}

bool CustomerListView::onTile(const QRect &itemRect, const QPoint &pos) const
{
    return CustomerTileDelegate::cardRect(itemRect).contains(pos); // not the gap between two cards
}

// The tile under a viewport position, and whether the position is on its edit button. Presses,
// releases, hovering and the tooltip share it.
std::pair<QModelIndex, bool> CustomerListView::hit(const QPoint &pos) const
{
    const QModelIndex index = tileAt(pos);
    if (!index.isValid())
        return {index, false};
    return {index, CustomerTileDelegate::editButtonRect(visualRect(index)).contains(pos)};
}

void CustomerListView::mousePressEvent(QMouseEvent *event)
{
    const auto [index, onEdit] = hit(event->position().toPoint());
    // A persistent index follows its tile when rows change before the release. Pressing another
    // button clears it, so that its release cannot count as a click.
    m_pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
    m_pressedEdit = onEdit;
    TileListView::mousePressEvent(event);
}

void CustomerListView::mouseReleaseEvent(QMouseEvent *event)
{
    const auto [index, onEdit] = hit(event->position().toPoint());
    // Press and release must fall on the same tile and the same part of it; pressing on the edit
    // button and releasing elsewhere on the card does nothing.
    const bool click = event->button() == Qt::LeftButton && index.isValid() && index == m_pressed
                       && onEdit == m_pressedEdit;
    m_pressed = QPersistentModelIndex();
    TileListView::mouseReleaseEvent(event);
    if (!click)
        return;
    // A copy of the row, so the receiver may change the model while handling the signal.
    const Row row = index.data(CustomerListModel::RowRole).toMap();
    if (onEdit)
        emit editRequested(row);
    else
        emit openRequested(row);
}

void CustomerListView::keyPressEvent(QKeyEvent *event)
{
    // The keyboard opens the current customer; editing has no key here. Other keys go on to the
    // base class.
    const bool open = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (open && currentIndex().isValid()) {
        emit openRequested(currentIndex().data(CustomerListModel::RowRole).toMap());
        event->accept();
        return;
    }
    TileListView::keyPressEvent(event);
}

void CustomerListView::mouseMoveEvent(QMouseEvent *event)
{
    const auto [index, onEdit] = hit(event->position().toPoint());
    setHoveredEdit(onEdit ? index : QModelIndex());
    TileListView::mouseMoveEvent(event);
}

void CustomerListView::leaveEvent(QEvent *event)
{
    setHoveredEdit({});
    TileListView::leaveEvent(event);
}

void CustomerListView::setHoveredEdit(const QModelIndex &index)
{
    if (m_hoveredEdit == index)
        return;
    // Kept before the member is overwritten, because both tiles need repainting: the old one to
    // lose its highlight and the new one to gain it. If the old tile has been removed meanwhile,
    // the persistent index is invalid and is skipped.
    const QPersistentModelIndex previous = m_hoveredEdit;
    m_hoveredEdit = index;
    m_delegate->setHoveredEdit(m_hoveredEdit);
    if (previous.isValid())
        update(previous);
    if (index.isValid())
        update(index);
}

bool CustomerListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (hit(help->pos()).second)
            QToolTip::showText(help->globalPos(), QStringLiteral("Edit"), viewport());
        else
            QToolTip::hideText();
        // Handled in both cases, so the base class does not put up a tooltip of its own.
        return true;
    }
    return TileListView::viewportEvent(event);
}

} // namespace vormeld
