/*
 * Shows invoices as a scrolling list of cards and asks to open the one that is clicked or chosen
 * by key. A new list reaches the model through setRows(), which patches the rows by steps, resets
 * at once, or has a worker sum the list and resets when the result is back. The rows, their mark
 * bytes and the two counts describe the same list and have to change together. The delegate reads
 * the model's roles to measure and paint a card, and the view handles presses, keys and the
 * shadows under the cards.
 */
#include "features/invoices/invoice_list_view.h"

#include "features/invoices/invoice_status.h"
#include "platform/async/fire_and_forget.h"
#include "platform/async/worker.h"
#include "platform/format/string_utils.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painted_shadow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>

namespace vormeld {

using icons::AppIcon;

// ---- InvoiceListModel

namespace {

// A row's mark: how it counts, and whether its card has a customer line.
constexpr quint8 kOutstanding = 1;
// Outstanding and paid exclude each other, while the customer bit combines with either: a paid
// invoice with a customer is 2 | 4 = 6.
constexpr quint8 kPaid = 2;
constexpr quint8 kWithCustomer = 4;

// Summing this many rows (a pass over rows all over the heap) takes longer
// than a frame.
constexpr qsizetype kSummedOnWorkerRows = 2000;

// Runs on the worker too, through summarize(), so it may only read the row. A status such as
// "cancelled" sets neither count bit, which leaves 0 or 4.
quint8 markOf(const Row &row)
{
    const QString status = invoiceStatus(row);
    quint8 mark = 0;
    if (status == QLatin1String("sent") || status == QLatin1String("overdue"))
        mark |= kOutstanding;
    else if (status == QLatin1String("paid"))
        mark |= kPaid;
    // A missing or null name also turns into an empty string here, so it counts as no customer
    // line.
    if (!row.value(QStringLiteral("customer_name")).toString().isEmpty())
        mark |= kWithCustomer;
    return mark;
}

} // namespace

InvoiceListModel::InvoiceListModel(QObject *parent) : QAbstractListModel(parent) {}

// delta is 1 for a row that comes in and -1 for one that goes. A mark with neither count bit
// changes nothing.
void InvoiceListModel::count(quint8 mark, int delta)
{
    if (mark & kOutstanding)
        m_outstanding += delta;
    else if (mark & kPaid)
        m_paid += delta;
}

// Static and free of members, so the same pass serves the GUI thread for short lists and the
// worker for long ones. The marks come out in row order, one per row.
InvoiceListModel::Summary InvoiceListModel::summarize(const RowList &rows)
{
    Summary summary;
    summary.marks.reserve(rows.size());
    for (const Row &row : rows) {
        const quint8 mark = markOf(row);
        summary.marks.append(mark);
        summary.outstanding += (mark & kOutstanding) ? 1 : 0;
        summary.paid += (mark & kPaid) ? 1 : 0;
    }
    return summary;
}

void InvoiceListModel::setRows(const RowList &rows)
{
    // A newer list replaces one still being summed.
    if (m_summing) {
        // Even a short list goes to the worker here. Shown directly, it would leave m_generation
        // as it was, and the older list would pass its check later and overwrite the newer one.
        startSumming(rows);
        return;
    }
    // One change of the table inserts, removes, moves or repaints a card or
    // two; a reset would lose the scroll position and measure every card.
    const std::optional<QList<RowChange>> steps =
        m_loaded ? rowSteps(m_rows, rows) : std::optional<QList<RowChange>>();
    // An empty list of steps still counts as a patch: no row signal goes out, but rowsChanged()
    // does.
    if (steps) {
        for (const RowChange &step : *steps)
            apply(step);
        m_rows = rows; // the same rows: the next list's steps lead from this snapshot
        emit rowsChanged();
        return;
    }
    // 1,999 rows are summed right here; with 2,000 the old rows stay on show until the worker is
    // done.
    if (rows.size() >= kSummedOnWorkerRows) {
        startSumming(rows);
        return;
    }
    showWhole(rows, summarize(rows));
}

void InvoiceListModel::startSumming(const RowList &rows)
{
    // The flag goes up before the coroutine starts, because the coroutine takes it down itself.
    m_summing = true;
    fireAndForget(sumOnWorker(this, ++m_generation, rows), QStringLiteral("invoice list"));
}

// The arguments are taken by value because the coroutine outlives the call that started it, and
// references would dangle. The QPointer turns null if the model is destroyed during the wait.
QCoro::Task<> InvoiceListModel::sumOnWorker(QPointer<InvoiceListModel> self, quint64 generation, RowList rows)
{
    // The worker holds its own copy of the list (its chunks are shared, never
    // written) and drops it there.
    auto work = [rows]() mutable {
        Summary summary = summarize(rows);
        rows = RowList();
        return summary;
    };
    QCoro::Task<Summary> summed = onWorker(std::move(work));
    Summary summary = co_await std::move(summed);
    // With list A as generation 1 and list B as 2, A's result finds 1 != 2 and is dropped.
    // m_summing stays true then, since B is still under way.
    if (!self || generation != self->m_generation) {
        // The model is gone, or a newer list is being summed: this one may be
        // the last copy of 100,000 rows.
        releaseOnWorker(std::move(rows));
        co_return;
    }
    // Cleared before the rows are shown, so that a slot run by the reset or by rowsChanged() sees
    // isSumming() as false and may call setRows() the ordinary way.
    self->m_summing = false;
    self->showWhole(rows, std::move(summary));
}

void InvoiceListModel::showWhole(const RowList &rows, Summary summary)
{
    // Rows, marks and counts are swapped inside the reset, so a view that reads again at its end
    // finds them matching. m_loaded is set for an empty list too, which lets the next list be
    // patched onto it.
    beginResetModel();
    m_loaded = true;
    m_rows = rows;
    m_marks = std::move(summary.marks);
    m_outstanding = summary.outstanding;
    m_paid = summary.paid;
    endResetModel();
    emit rowsChanged();
}

// step.index is applied to the rows as the steps before it left them, so the steps must run in
// their given order. Each case keeps m_marks and the counts in line with m_rows.
void InvoiceListModel::apply(const RowChange &step)
{
    const auto i = int(step.index);
    switch (step.kind) {
    case RowChange::Kind::Insert: {
        beginInsertRows({}, i, i);
        const quint8 mark = markOf(step.row);
        count(mark, 1);
        m_rows.insert(i, step.row);
        m_marks.insert(i, mark);
        endInsertRows();
        break;
    }
    case RowChange::Kind::Remove:
        beginRemoveRows({}, i, i);
        // The mark tells which count to lower, so it is read before it is removed.
        count(m_marks.at(i), -1);
        m_rows.removeAt(i);
        m_marks.removeAt(i);
        endRemoveRows();
        break;
    case RowChange::Kind::Update: {
        const quint8 mark = markOf(step.row);
        // The old mark is taken out and the new one put in: from "sent" to "paid", outstanding
        // falls by one and paid rises by one. An unchanged status cancels out.
        count(m_marks.at(i), -1);
        count(mark, 1);
        m_rows.replace(i, step.row);
        m_marks[i] = mark;
        // No roles are named, which in Qt means that any of them may have changed.
        emit dataChanged(index(i), index(i));
        break;
    }
    case RowChange::Kind::Move: {
        const auto to = int(step.to);
        // Qt refuses a move of a row onto its own place, and endMoveRows() must not follow a
        // refused begin.
        if (to == i)
            break;
        // Qt wants the row to insert before, counted before the move, while step.to is the final
        // place. In A B C D, moving 1 to 3 passes 4 and gives A C D B; moving 3 to 1 passes 1.
        beginMoveRows({}, i, i, {}, to > i ? to + 1 : to);
        // A copy, since a reference into the list would not survive removeAt().
        const Row row = m_rows.at(i);
        m_rows.removeAt(i);
        m_rows.insert(to, row);
        m_marks.move(i, to);
        endMoveRows();
        break;
    }
    }
}

int InvoiceListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is one of its rows, and those have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InvoiceListModel::data(const QModelIndex &index, int role) const
{
    // Turns away an invalid index, one of another model and one out of range, so the at() calls
    // below stay within the lists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant number = row.value(QStringLiteral("invoice_number"));
        return number.isNull() ? QStringLiteral("—") : number.toString();
    }
    case RowRole: return row;
    case IdRole: return row.value(QStringLiteral("id")).toString();
    case StatusRole: return invoiceStatus(row);
    case PillRole: return StringUtils::capitalized(invoiceStatus(row));
    case CustomerRole: return row.value(QStringLiteral("customer_name")).toString();
    // sizeHint() asks this for each card it measures, so the answer comes from the mark byte
    // instead of a lookup in the row.
    case WithCustomerRole: return bool(m_marks.at(index.row()) & kWithCustomer);
    case DatesRole: {
        QString dates = QStringLiteral("Issued ") + row.value(QStringLiteral("issue_date")).toString();
        const QVariant due = row.value(QStringLiteral("due_date"));
        if (!due.isNull())
            dates += QStringLiteral(" · Due ") + due.toString();
        return dates;
    }
    default: return {};
    }
}

// ---- InvoiceCardDelegate

namespace {

// kGapBelow, kSquare, kLineGap and kPillPadV shape both the heights worked out in Fonts and the
// drawing, so a change here moves the two together.
constexpr int kGapBelow = 10;
constexpr int kPadLeft = 14;
constexpr int kPadRight = 12;
constexpr int kPadV = 12;
constexpr int kSpacing = 12;
constexpr int kSquare = 42;
constexpr int kStatusIcon = 20;
constexpr int kChevron = 20;
constexpr int kLineGap = 3;
constexpr int kPillPadH = 8;
constexpr int kPillPadV = 1;
constexpr int kCardRadius = 14;
// A card's shadow: its shape 2 px lower, faded out over 6 px on each side.
constexpr int kShadowFade = 6;
constexpr int kShadowOffset = 2;

// The key holds everything that alters the picture, the colour's alpha included; a part left out
// would bring back the wrong icon. The cache may drop entries at any time, and the icon is then
// drawn again.
QPixmap iconPixmap(AppIcon icon, const QColor &color, int side, qreal ratio)
{
    const QString key =
        QStringLiteral("vormeld-invoice-icon:%1:%2:%3:%4").arg(int(icon)).arg(color.rgba()).arg(side).arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = icons::appIconPixmap(icon, color, side, ratio);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

} // namespace

// Members are initialised in the order they are declared, so the fonts must stand before their
// metrics and the metrics before titleHeight.
struct InvoiceCardDelegate::Fonts
{
    QFont base, number, pill, customer, dates;
    QFontMetrics numberMetrics, pillMetrics, customerMetrics, datesMetrics;
    int titleHeight;
    int textHeights[2]; // the lines' height without, with a customer line
    int heights[2];     // the item's
    explicit Fonts(const QFont &font)
        : base(font),
          number(style::unitFont(font, 14, QFont::Bold)),
          pill(style::unitFont(font, 11, QFont::DemiBold)),
          customer(style::unitFont(font, 13)),
          dates(style::unitFont(font, 11)),
          numberMetrics(number),
          pillMetrics(pill),
          customerMetrics(customer),
          datesMetrics(dates),
          titleHeight(std::max(numberMetrics.height(), pillMetrics.height() + 2 * kPillPadV))
    {
        for (int withCustomer = 0; withCustomer < 2; ++withCustomer) {
            // With a title of 20, dates of 14 and a customer line of 17, the text is 37 or 57
            // high. The 42 px square wins over 37, so the items are 24 + 42 + 10 = 76 and 24 + 57
            // + 10 = 91.
            int text = titleHeight + kLineGap + datesMetrics.height();
            if (withCustomer)
                text += kLineGap + customerMetrics.height();
            textHeights[withCustomer] = text;
            heights[withCustomer] = 2 * kPadV + std::max(kSquare, text) + kGapBelow;
        }
    }
};

InvoiceCardDelegate::InvoiceCardDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// Defined here because unique_ptr needs the complete Fonts to delete it, and the header only
// declares that type.
InvoiceCardDelegate::~InvoiceCardDelegate() = default;

// The reference holds until a call with a different font replaces the set.
const InvoiceCardDelegate::Fonts &InvoiceCardDelegate::fonts(const QFont &font) const
{
    // A list lays out every card in one font: build the fonts and metrics once.
    if (!m_fonts || m_fonts->base != font)
        m_fonts = std::make_unique<Fonts>(font);
    return *m_fonts;
}

QRect InvoiceCardDelegate::cardRect(const QRect &itemRect)
{
    return itemRect.adjusted(0, 0, 0, -kGapBelow);
}

int InvoiceCardDelegate::shadowReach()
{
    // The qualified name is needed because this member hides the free function of the same name.
    // The offset is added since the lowered shadow reaches that much further at the bottom.
    return vormeld::shadowReach(kShadowFade) + kShadowOffset;
}

void InvoiceCardDelegate::paintShadow(QPainter &painter, const QRect &itemRect)
{
    vormeld::paintShadow(painter, cardRect(itemRect).translated(0, kShadowOffset), kCardRadius, kShadowFade,
                         QColor(0, 0, 0, 40));
}

// The choice of height must agree with paint(), which goes by an empty CustomerRole. Both come
// down to the same test of customer_name.
QSize InvoiceCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool withCustomer = index.data(InvoiceListModel::WithCustomerRole).toBool();
    return QSize(200, fonts(option.font).heights[withCustomer ? 1 : 0]);
}

// The square and the chevron take fixed places at the two ends, and the text gets the width left
// between them. Later parts are drawn over earlier ones, so the card's fill comes first.
void InvoiceCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const VormeldAdaptive adaptive(option.widget);
    const Fonts &f = fonts(option.font);
    const QRect card = cardRect(option.rect);
    const QString status = index.data(InvoiceListModel::StatusRole).toString();
    const QColor color = invoiceStatusColor(status);
    const qreal ratio = painter->device()->devicePixelRatioF();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(adaptive.cardBgStrong());
    painter->drawRoundedRect(QRectF(card), kCardRadius, kCardRadius);
    if (option.state & QStyle::State_MouseOver) {
        painter->setBrush(style::withAlpha(adaptive.textPrimary(), 0.04));
        painter->drawRoundedRect(QRectF(card), kCardRadius, kCardRadius);
    }
    if (option.state & QStyle::State_HasFocus) { // the keyboard's place
        painter->setPen(QPen(style::brandPrimary(), 2));
        painter->setBrush(Qt::NoBrush);
        // A pen of 2 is centred on its path, so an inset of 1 keeps the whole ring inside the
        // card.
        painter->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), kCardRadius - 1, kCardRadius - 1);
        painter->setPen(Qt::NoPen);
    }

    // The status square.
    const QRect square(card.left() + kPadLeft, card.center().y() - kSquare / 2 + 1, kSquare, kSquare);
    painter->setBrush(style::withAlpha(color, 0.12));
    painter->drawRoundedRect(QRectF(square), 10, 10);
    const int statusSide = icons::scaledSide(kStatusIcon);
    const QPixmap statusIcon = iconPixmap(invoiceStatusIcon(status), color, statusSide, ratio);
    painter->drawPixmap(square.center().x() - statusSide / 2 + 1, square.center().y() - statusSide / 2 + 1,
                        statusIcon);

    // The chevron at the end.
    const int chevronSide = icons::scaledSide(kChevron);
    // right() is the last pixel inside, hence the + 1. For a card 400 wide from x = 0 and a side
    // of 20, the chevron starts at 399 - 12 - 20 + 1 = 368.
    const QRect chevron(card.right() - kPadRight - chevronSide + 1, card.center().y() - chevronSide / 2 + 1,
                        chevronSide, chevronSide);
    painter->drawPixmap(chevron.topLeft(), iconPixmap(AppIcon::ChevronRight, QColor(0x9E9E9E), chevronSide, ratio));

    // The lines of text, centred beside the square.
    const QString customer = index.data(InvoiceListModel::CustomerRole).toString();
    const int textLeft = square.right() + 1 + kSpacing;
    const int textRight = chevron.left() - kSpacing;
    const int textWidth = std::max(0, textRight - textLeft);
    const int textHeight = f.textHeights[customer.isEmpty() ? 0 : 1];
    int y = card.top() + std::max(0, card.height() - textHeight) / 2;

    const QString pillText = index.data(InvoiceListModel::PillRole).toString();
    const int pillWidth = f.pillMetrics.horizontalAdvance(pillText) + 2 * kPillPadH;
    // The pill gets its width first and the number is cut to the rest: 288 of text width and a
    // pill of 60 leave 220. The pill then follows the number as drawn, so it sits close behind a
    // short one.
    const int numberSpace = std::max(0, textWidth - pillWidth - 8);
    const QString number = f.numberMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                      numberSpace);
    painter->setFont(f.number);
    painter->setPen(adaptive.textPrimary());
    const QRect numberRect(textLeft, y, numberSpace, f.titleHeight);
    painter->drawText(numberRect, Qt::AlignLeft | Qt::AlignVCenter, number);
    const int pillHeight = f.pillMetrics.height() + 2 * kPillPadV;
    const QRect pill(textLeft + f.numberMetrics.horizontalAdvance(number) + 8,
                     numberRect.center().y() - pillHeight / 2 + 1, pillWidth, pillHeight);
    painter->setPen(Qt::NoPen);
    painter->setBrush(style::withAlpha(color, 0.12));
    painter->drawRoundedRect(QRectF(pill), pillHeight / 2.0, pillHeight / 2.0);
    painter->setFont(f.pill);
    painter->setPen(color);
    painter->drawText(pill, Qt::AlignCenter, pillText);
    y += f.titleHeight;

    // Moves y on by the gap and the line's height, the same sums as in textHeights, so the order
    // of the calls is the order on the card.
    const auto line = [&](const QString &text, const QFont &font, const QFontMetrics &metrics, const QColor &colour) {
        y += kLineGap;
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(QRect(textLeft, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, textWidth));
        y += metrics.height();
    };
    if (!customer.isEmpty())
        line(customer, f.customer, f.customerMetrics, adaptive.textSecondary());
    line(index.data(InvoiceListModel::DatesRole).toString(), f.dates, f.datesMetrics, adaptive.textHint());
    painter->restore();
}

// ---- InvoiceListView

InvoiceListView::InvoiceListView(QWidget *parent) : TileListView(parent)
{
    // The view does not take ownership of a delegate set on it; the parent passed here is what
    // deletes it.
    setItemDelegate(new InvoiceCardDelegate(this));
    viewport()->setCursor(Qt::PointingHandCursor); // a card is a button
    setFocusPolicy(Qt::StrongFocus);
}

bool InvoiceListView::onTile(const QRect &itemRect, const QPoint &pos) const
{
    return InvoiceCardDelegate::cardRect(itemRect).contains(pos); // not the gap between two cards
}

void InvoiceListView::paintBeneath(QPainter &painter, const QRect &itemRect, const QModelIndex &) const
{
    InvoiceCardDelegate::paintShadow(painter, itemRect);
}

int InvoiceListView::beneathReach() const
{
    return InvoiceCardDelegate::shadowReach();
}

void InvoiceListView::mousePressEvent(QMouseEvent *event)
{
    // Rows may come and go between press and release. A persistent index follows its row and turns
    // invalid if the row is removed or the model is reset.
    m_pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(tileAt(event->position().toPoint()))
                                                  : QPersistentModelIndex();
    TileListView::mousePressEvent(event);
}

void InvoiceListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = tileAt(event->position().toPoint());
    // Two invalid indexes compare equal, so isValid() is needed as well. A press on one card and a
    // release on another opens nothing.
    const bool click = event->button() == Qt::LeftButton && index.isValid() && index == m_pressed;
    m_pressed = QPersistentModelIndex();
    TileListView::mouseReleaseEvent(event);
    if (click)
        emit openRequested(index.data(InvoiceListModel::IdRole).toString());
}

void InvoiceListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Without a current card these keys go on to the base class like any others.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
        emit openRequested(currentIndex().data(InvoiceListModel::IdRole).toString());
        event->accept();
        return;
    }
    TileListView::keyPressEvent(event);
}

} // namespace vormeld
