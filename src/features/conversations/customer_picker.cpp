/*
 * Shows a search field over a list of customers and reports what the user types, picks or closes.
 * The widget does no filtering: setCustomers replaces the rows in the model, the delegate paints
 * them from the model's roles, and a pick emits the complete row. The delegate's row height and
 * the list's fixed height are computed from the same avatar side and padding, so the list ends
 * exactly at its last entry until the height limit applies.
 */
#include "features/conversations/customer_picker.h"

#include "ui/theme/adaptive.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/icons.h"

#include <QAbstractListModel>
#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace {

// Used above and below the avatar by both the delegate and setCustomers; an avatar side of 36
// gives rows of 36 + 2 * 8 = 52.
constexpr int kRowPadding = 8;

// A missing or null column reads as an empty text, which the avatar shows as "?".
QString nameOf(const Row &row) { return row.value(QStringLiteral("name")).toString(); }
QString emailOf(const Row &row) { return row.value(QStringLiteral("email")).toString(); }

// Paints one customer: the avatar circle, the name, and the address below it.
// Painted rather than built from widgets, so that a long customer list opens at once.
class CustomerDelegate : public QStyledItemDelegate
{
public:
    CustomerDelegate(const CustomerPickerOptions &options, QObject *parent)
        : QStyledItemDelegate(parent), m_avatarSide(options.avatarSide), m_showEmail(options.showEmail)
    {
    }

    // The height is the same for each row, which setUniformItemSizes and the list's height
    // calculation both depend on.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), m_avatarSide + 2 * kRowPadding};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *view = qobject_cast<const QWidget *>(option.widget);
        const VormeldAdaptive colors(view);
        // The view uses one painter for many rows, so pen, brush, font and render hints must be
        // restored before returning.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Tinting with the text colour at 6 % opacity darkens a light theme and lightens a dark
        // one. Focus counts as well, so keyboard users see the current row.
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
            QColor hover = colors.textPrimary();
            hover.setAlphaF(0.06);
            painter->fillRect(option.rect, hover);
        }
        const QPalette palette = view ? view->palette() : option.palette;
        const QRect avatar(option.rect.left() + 12, option.rect.top() + kRowPadding, m_avatarSide, m_avatarSide);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette.color(QPalette::Highlight));
        painter->drawEllipse(avatar);
        QFont letterFont = option.font;
        letterFont.setWeight(QFont::DemiBold);
        painter->setFont(letterFont);
        painter->setPen(palette.color(QPalette::HighlightedText));
        const QString name = index.data(Qt::DisplayRole).toString();
        painter->drawText(avatar, Qt::AlignCenter, customerInitial(name));

        // Left empty when addresses are switched off or the customer has none; the name is then
        // centred vertically instead of sitting at the top.
        const QString email = m_showEmail ? index.data(Qt::ToolTipRole).toString() : QString();
        // With an avatar side of 40 and a row 300 wide, the text starts at 64 and has 300 - 64 -
        // 12 = 224 pixels before it is elided.
        const QRect text = option.rect.adjusted(12 + m_avatarSide + 12, kRowPadding, -12, -kRowPadding);
        const QFontMetrics metrics(option.font);
        painter->setFont(option.font);
        painter->setPen(colors.textPrimary());
        const Qt::Alignment nameAlign = Qt::AlignLeft | (email.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop);
        painter->drawText(text, int(nameAlign), metrics.elidedText(name, Qt::ElideRight, text.width()));
        if (!email.isEmpty()) {
            QFont small = option.font;
            small.setPointSizeF(option.font.pointSizeF() * 0.86);
            painter->setFont(small);
            painter->setPen(colors.textSecondary());
            painter->drawText(text, int(Qt::AlignLeft | Qt::AlignBottom),
                              QFontMetrics(small).elidedText(email, Qt::ElideRight, text.width()));
        }
        painter->restore();
    }

private:
    int m_avatarSide;
    bool m_showEmail;
};

} // namespace

// The customer rows the picker shows; the name is the display text and the
// e-mail address the tool tip.
class CustomerPickerModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // The reset tells attached views to drop their indexes, which would otherwise point into the
    // old rows; the swap has to stay between the two calls.
    void setRows(QList<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const QList<Row> &rows() const { return m_rows; }

    // A valid parent has no children, which is what makes this a flat list.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Row &row = m_rows.at(index.row());
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return nameOf(row);
        if (role == Qt::ToolTipRole)
            return emailOf(row);
        return {};
    }

private:
    QList<Row> m_rows;
};

// Takes two code units when the name starts with a surrogate pair, as half of one is not a
// character. "anna" gives "A", an empty name "?".
QString customerInitial(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(name.front().isHighSurrogate() ? 2 : 1).toUpper();
}

CustomerPicker::CustomerPicker(QWidget *parent, CustomerPickerOptions options)
    : QWidget(parent)
    , m_search(new QLineEdit(this))
    , m_close(new QToolButton(this))
    , m_list(new QListView(this))
    , m_model(new CustomerPickerModel(this))
    , m_none(new QLabel(QStringLiteral("No customers yet. Add one in Customers tab."), this))
    , m_options(options)
{
    m_search->setObjectName(QStringLiteral("customerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search customers…"));
    // The action starts with an empty icon and is kept, so updateIcons can recolour it for each
    // theme.
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_close->setObjectName(QStringLiteral("closePickerButton"));
    m_close->setToolTip(QStringLiteral("Close"));
    icons::setIconSize(m_close, QSize(20, 20));

    m_list->setObjectName(QStringLiteral("customerList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CustomerDelegate(m_options, m_list));
    // Lets the view measure one row instead of each of them, which pays off with long lists.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setCursor(Qt::PointingHandCursor);

    m_none->setObjectName(QStringLiteral("noCustomersText"));
    m_none->setTextFormat(Qt::PlainText);
    m_none->setWordWrap(true);
    setTextStyle(m_none, TextStyle::BodyMedium);
    setTextColor(m_none, TextColor::Secondary);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 0.35);"));

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(4);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(searchRow);
    layout->addWidget(m_none);
    layout->addWidget(m_list);
    layout->addWidget(divider);

    updateIcons();
    // textEdited fires for the user's typing but not for setText, so filling the field from code
    // starts no search.
    connect(m_search, &QLineEdit::textEdited, this, &CustomerPicker::searchEdited);
    connect(m_close, &QToolButton::clicked, this, &CustomerPicker::closeRequested);
    // Covers the keyboard, where Enter activates the current row. The click handler below it steps
    // aside when the style already turns a single click into an activation, so that such a click
    // is not reported twice.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit customerPicked(m_model->rows().at(index.row()));
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        // Under a style that activates on a single click, `activated` carries the click.
        const bool activates = m_list->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, m_list);
        if (index.isValid() && !activates)
            emit customerPicked(m_model->rows().at(index.row()));
    });
    // Until the first customers arrive, the note is visible and the list hidden.
    setCustomers({}, true);
}

// An empty list alone does not bring up the note: a search without matches passes false and leaves
// a visible list of height 0, while true swaps the list for the note.
void CustomerPicker::setCustomers(const QList<Row> &customers, bool noCustomersAtAll)
{
    m_model->setRows(customers);
    m_none->setVisible(noCustomersAtAll);
    m_list->setVisible(!noCustomersAtAll);
    // As tall as its entries, up to the limit; no matches leave it empty.
    const int rowHeight = m_options.avatarSide + 2 * kRowPadding;
    // With rows of 52 and a limit of 200, three customers give 156, while ten would need 520 and
    // are cut to 200, so the list scrolls.
    m_list->setFixedHeight(int(std::min<qsizetype>(m_options.maxListHeight, customers.size() * rowHeight)));
}

QList<Row> CustomerPicker::customers() const { return m_model->rows(); }

// Run by the constructor and after theme changes, as the icons carry a fixed colour.
void CustomerPicker::updateIcons()
{
    const QColor color = VormeldAdaptive(this).textSecondary();
    m_searchIcon->setIcon(icons::appIcon(AppIcon::SearchShort, color));
    m_close->setIcon(icons::appIcon(AppIcon::Close, color));
}

// Only the icons need renewing here; the delegate looks up its colours each time it paints.
void CustomerPicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateIcons();
}

} // namespace vormeld
