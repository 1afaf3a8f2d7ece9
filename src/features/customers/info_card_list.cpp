/*
 * Keeps a list of rows beside the cards built from them, paints each card by hand and reports
 * which row the user wants to open. The model turns rows into cards once, in setRows; the delegate
 * then reads the finished cards straight from the model, both to measure an item and to paint it.
 * The view owns the model, adds scroll room at the bottom, and turns a press and release on the
 * same card, or a key on the current one, into cardClicked. Measuring and painting use the same
 * fonts and spacing constants and must change together.
 */
#include "features/customers/info_card_list.h"

#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace vormeld {

using icons::AppIcon;

using customercards::AvatarColours;
using customercards::CardLine;
using customercards::InfoCard;
using customercards::toneColour;

// ---- InfoCardModel

InfoCardModel::InfoCardModel(CardFunction card, QObject *parent) : QAbstractListModel(parent), m_cardOf(std::move(card))
{
}

// Replaces the whole content. Row i and card i belong together, so both lists change inside one
// reset. The reset also drops the view's current index and a press still held down.
void InfoCardModel::setRows(const QList<Row> &rows)
{
    // The cards are built before the reset begins, so m_cardOf runs while views still see the old,
    // matching pair of lists.
    QList<InfoCard> cards;
    cards.reserve(rows.size());
    for (const Row &row : rows)
        cards.append(m_cardOf(row));
    beginResetModel();
    m_rows = rows;
    m_cards = std::move(cards);
    endResetModel();
}

int InfoCardModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a card, and cards have no children.
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant InfoCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    switch (role) {
    case Qt::DisplayRole: return m_cards.at(index.row()).title;
    case RowRole: return m_rows.at(index.row());
    default: return {};
    }
}

// ---- InfoCardDelegate

namespace {

// Pixel sizes shared by sizeHint and paint. The gap below belongs to the item but not to the card,
// so it is neither painted nor clickable.
constexpr int kCardGapBelow = 8;
constexpr int kCardPadH = 14;
constexpr int kCardPadV = 12;
constexpr int kCardAvatar = 40;
constexpr int kCardChevron = 20;
constexpr int kCardLineGap = 2;

// The fonts of one card, derived from the view's font. sizeHint and paint both build them from
// option.font, which keeps the measured height equal to the painted one.
struct CardFonts
{
    QFont title, hint, secondary, note, chip, date, initial;
    explicit CardFonts(const QFont &base)
        : title(style::unitFont(base, 15, QFont::Bold)),
          hint(style::unitFont(base, 12)),
          secondary(style::unitFont(base, 13)),
          note(style::unitFont(base, 12)),
          chip(style::unitFont(base, 11, QFont::Bold)),
          date(style::unitFont(base, 11)),
          initial(style::unitFont(base, 16, QFont::Bold))
    {
        note.setItalic(true);
    }

    const QFont &of(CardLine::Look look) const
    {
        switch (look) {
        case CardLine::Look::Secondary: return secondary;
        case CardLine::Look::Note: return note;
        case CardLine::Look::Hint: break;
        }
        // Hint leaves the switch and ends here, which also gives a value outside the enum a font.
        return hint;
    }
};

// The avatar's background and foreground for a card in the current theme.
std::pair<QColor, QColor> avatarColours(const InfoCard &card, const VormeldAdaptive &adaptive)
{
    const MaterialScheme scheme = style::currentScheme();
    switch (card.avatar) {
    case AvatarColours::PrimaryContainer: return {scheme.primaryContainer, scheme.onPrimaryContainer};
    case AvatarColours::SecondaryContainer: return {scheme.secondaryContainer, scheme.onSecondaryContainer};
    case AvatarColours::StatusTint: {
        // The tone at 15% opacity lies behind the same tone at full strength, as on the status
        // chip.
        const QColor tone = toneColour(card.tone);
        return {style::withAlpha(tone, 0.15), tone};
    }
    case AvatarColours::Muted: break;
    }
    return {scheme.surfaceContainerHighest, adaptive.textSecondary()};
}

QColor lineColour(CardLine::Look look, const VormeldAdaptive &adaptive)
{
    return look == CardLine::Look::Secondary ? adaptive.textSecondary() : adaptive.textHint();
}

} // namespace

QRect InfoCardDelegate::cardRect(const QRect &itemRect)
{
    // An item 84 high holds a card 76 high.
    return itemRect.adjusted(0, 0, 0, -kCardGapBelow);
}

QSize InfoCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CardFonts fonts(option.font);
    // The cast needs the view to sit directly on an InfoCardModel; a proxy model in between would
    // break it here and in paint.
    const InfoCard &card = static_cast<const InfoCardModel *>(index.model())->card(index.row());
    int text = QFontMetrics(fonts.title).height();
    for (const CardLine &line : card.lines)
        text += kCardLineGap + QFontMetrics(fonts.of(line.look)).height();
    // The taller of avatar and text decides. A title 20 high with two lines of 16 makes 20 + 2 *
    // 18 = 56, so the item is 24 + 56 + 8 = 88 high; a title alone stays below the avatar's 40 and
    // gives 72.
    return QSize(200, 2 * kCardPadV + std::max(kCardAvatar, text) + kCardGapBelow);
}

void InfoCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const InfoCard &card = static_cast<const InfoCardModel *>(index.model())->card(index.row());
    const VormeldAdaptive adaptive(option.widget);
    const CardFonts fonts(option.font);
    const QRect rect = cardRect(option.rect);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QPainterPath path;
    // The half-pixel inset puts the centre of the 1-pixel outline on whole pixels, so it stays
    // sharp and inside the card.
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter->setPen(QPen(style::withAlpha(adaptive.isDark() ? Qt::white : Qt::black, 0.06), 1));
    painter->setBrush(adaptive.cardBg());
    painter->drawPath(path);
    if (option.state & QStyle::State_MouseOver)
        painter->fillPath(path, style::withAlpha(adaptive.textPrimary(), 0.05));

    // The round icon, or the initial.
    const auto [avatarBg, avatarFg] = avatarColours(card, adaptive);
    // QRect::center() rounds down for an even height, hence the + 1: a card 76 high from y = 0 has
    // its centre at 37, and the avatar starts at 18, leaving 18 above and below.
    const QRect avatar(rect.left() + kCardPadH, rect.center().y() - kCardAvatar / 2 + 1, kCardAvatar, kCardAvatar);
    painter->setPen(Qt::NoPen);
    painter->setBrush(avatarBg);
    painter->drawEllipse(avatar);
    if (card.avatarText.isEmpty()) {
        // The inset of 9 leaves a 22-pixel icon inside the 40-pixel circle.
        icons::appIcon(card.icon, avatarFg).paint(painter, avatar.adjusted(9, 9, -9, -9));
    } else {
        painter->setFont(fonts.initial);
        painter->setPen(avatarFg);
        painter->drawText(avatar, Qt::AlignCenter, card.avatarText);
    }

    // The chevron, and before it the chip or the date.
    const QRect chevron(rect.right() - kCardPadH - kCardChevron + 1, rect.center().y() - kCardChevron / 2 + 1, kCardChevron, kCardChevron);
    icons::appIcon(AppIcon::ChevronRight, adaptive.textHint()).paint(painter, chevron);
    // The right edge still free for content; the chip or date moves it further left. It goes from
    // 258 to 189 for a chip 60 wide.
    int textRight = chevron.left() - 8;
    // The chip goes first: a card with both a chip and a date shows the chip.
    if (card.chip) {
        const QColor tone = toneColour(card.tone);
        const QFontMetrics metrics(fonts.chip);
        const int width = metrics.horizontalAdvance(*card.chip) + 16;
        const int height = metrics.height() + 6;
        const QRect chip(textRight - width + 1, rect.center().y() - height / 2 + 1, width, height);
        painter->setPen(Qt::NoPen);
        painter->setBrush(style::withAlpha(tone, 0.15));
        painter->drawRoundedRect(chip, height / 2.0, height / 2.0);
        painter->setFont(fonts.chip);
        painter->setPen(tone);
        painter->drawText(chip, Qt::AlignCenter, *card.chip);
        textRight = chip.left() - 10;
    } else if (card.date) {
        const QFontMetrics metrics(fonts.date);
        const int width = metrics.horizontalAdvance(*card.date);
        const QRect date(textRight - width + 1, rect.top(), width, rect.height());
        painter->setFont(fonts.date);
        painter->setPen(adaptive.textHint());
        painter->drawText(date, Qt::AlignVCenter | Qt::AlignRight, *card.date);
        textRight = date.left() - 10;
    }

    // The title over its lines.
    const int textLeft = avatar.right() + 1 + kCardPadH;
    // In a very narrow list the chip can reach past the text's start; the width then stops at 0
    // instead of going negative.
    const int width = std::max(0, textRight - textLeft);
    // The same sum as in sizeHint, here used to centre the text block on the card.
    int height = QFontMetrics(fonts.title).height();
    for (const CardLine &line : card.lines)
        height += kCardLineGap + QFontMetrics(fonts.of(line.look)).height();
    int y = rect.center().y() - height / 2 + 1;
    // Draws one line at y and moves y below it, so the order of the calls is the order on the
    // card. Text that is too long ends in an ellipsis.
    const auto draw = [&](const QString &text, const QFont &font, const QColor &colour) {
        const QFontMetrics metrics(font);
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(QRect(textLeft, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, width));
        y += metrics.height() + kCardLineGap;
    };
    draw(card.title, fonts.title, adaptive.textPrimary());
    for (const CardLine &line : card.lines)
        draw(line.text, fonts.of(line.look), lineColour(line.look, adaptive));
    painter->restore();
}

// ---- InfoCardList

InfoCardList::InfoCardList(InfoCardModel *model, QWidget *parent) : QListView(parent), m_model(model)
{
    // The list takes the model over and deletes it with itself, so a model serves one list.
    model->setParent(this);
    setModel(model);
    setItemDelegate(new InfoCardDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // updateGeometries counts the scroll range in pixels and depends on this mode.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Items are laid out in batches between events, so a long list does not hold up the window.
    setLayoutMode(QListView::Batched);
    setFrameShape(QFrame::NoFrame);
    // Hover tracking gives the delegate State_MouseOver, which paints the highlight.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setCursor(Qt::PointingHandCursor); // the whole card answers a click
    // Colours are looked up at each paint, so a repaint is enough after a theme change.
    connect(ThemeController::instance(), &ThemeController::themeChanged, viewport(), qOverload<>(&QWidget::update));
}

QRect InfoCardList::cardRect(int row) const
{
    return InfoCardDelegate::cardRect(visualRect(m_model->index(row)));
}

void InfoCardList::setBottomRoom(int room)
{
    m_bottomRoom = room;
    updateGeometries();
}

void InfoCardList::updateGeometries()
{
    // The base class sets its own range first; the line below then replaces it.
    QListView::updateGeometries();
    if (m_bottomRoom <= 0 || m_model->rowCount() == 0)
        return;
    // The list scrolls by pixels, so the bar's range is the room the cards need.
    verticalScrollBar()->setRange(0, std::max(0, contentsSize().height() + m_bottomRoom - viewport()->height()));
}

QModelIndex InfoCardList::cardAt(const QPoint &pos) const
{
    // indexAt also finds an item by its gap, so the card's own rectangle is checked as well.
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !InfoCardDelegate::cardRect(visualRect(index)).contains(pos))
        return {}; // the gap between two cards
    return index;
}

void InfoCardList::mousePressEvent(QMouseEvent *event)
{
    // A persistent index follows its card when rows move and turns invalid on a model reset, so a
    // release after new rows opens nothing.
    m_pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(cardAt(event->position().toPoint()))
                                                  : QPersistentModelIndex();
    QListView::mousePressEvent(event);
}

void InfoCardList::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = cardAt(event->position().toPoint());
    // Pressing one card and releasing on another, or in a gap, is no click.
    const bool click = event->button() == Qt::LeftButton && index.isValid() && index == m_pressed;
    m_pressed = QPersistentModelIndex();
    QListView::mouseReleaseEvent(event);
    // Emitted last, when the press is cleared and the base class is done with the event, so a slot
    // may replace the rows.
    if (click)
        emit cardClicked(m_model->row(index.row()));
}

void InfoCardList::keyPressEvent(QKeyEvent *event)
{
    const bool open = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Without a current card these keys go on to QListView like the others.
    if (open && currentIndex().isValid()) {
        emit cardClicked(m_model->row(currentIndex().row()));
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace vormeld
