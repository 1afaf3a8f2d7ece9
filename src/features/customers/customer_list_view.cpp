#include "features/customers/customer_list_view.h"

#include "features/customers/customer_info.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace vormeld {

using icons::AppIcon;

// ---- CustomerListModel

CustomerListModel::CustomerListModel(QObject *parent) : QAbstractListModel(parent) {}

void CustomerListModel::setRows(const QList<Row> &rows)
{
    QList<Entry> entries;
    entries.reserve(rows.size());
    for (const Row &row : rows) {
        Entry e;
        e.row = row;
        e.name = customerinfo::name(row);
        e.lowerName = e.name.toLower();
        e.email = customerinfo::present(row, "email").value_or(QString());
        e.phone = customerinfo::present(row, "phone").value_or(QString());
        e.initial = customerinfo::initial(e.name);
        e.company = customerinfo::isCompany(row);
        entries.append(std::move(e));
    }
    beginResetModel();
    m_entries = std::move(entries);
    refilter();
    endResetModel();
}

void CustomerListModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    beginResetModel();
    m_search = search;
    refilter();
    endResetModel();
}

void CustomerListModel::refilter()
{
    m_shown.clear();
    m_shown.reserve(m_entries.size());
    const QString needle = m_search.toLower();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (needle.isEmpty() || m_entries.at(i).lowerName.contains(needle))
            m_shown.append(i);
    }
}

int CustomerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant CustomerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const Entry &e = m_entries.at(m_shown.at(index.row()));
    switch (role) {
    case Qt::DisplayRole: return e.name;
    case RowRole: return e.row;
    case EmailRole: return e.email;
    case PhoneRole: return e.phone;
    case CompanyRole: return e.company;
    case InitialRole: return e.initial;
    default: return {};
    }
}

// ---- CustomerTileDelegate

namespace {

constexpr int kGapBelow = 8;
constexpr int kPadH = 16;
constexpr int kPadV = 12;
constexpr int kAvatar = 44; // radius 22
constexpr int kEditSide = 40;
constexpr int kIconSide = 22;
constexpr int kLineGap = 2;

struct TileFonts
{
    QFont name, badge, email, phone;
    explicit TileFonts(const QFont &base)
        : name(style::unitFont(base, 15, QFont::DemiBold)),
          badge(style::unitFont(base, 9, QFont::Bold)),
          email(style::unitFont(base, 13)),
          phone(style::unitFont(base, 12))
    {
    }
};

} // namespace

CustomerTileDelegate::CustomerTileDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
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

QRect CustomerTileDelegate::editButtonRect(const QRect &itemRect)
{
    const QRect card = cardRect(itemRect);
    const int right = card.right() - kPadH - kIconSide - 4;
    return QRect(right - kEditSide + 1, card.center().y() - kEditSide / 2, kEditSide, kEditSide);
}

QSize CustomerTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TileFonts fonts(option.font);
    int text = QFontMetrics(fonts.name).height();
    if (!index.data(CustomerListModel::EmailRole).toString().isEmpty())
        text += kLineGap + QFontMetrics(fonts.email).height();
    if (!index.data(CustomerListModel::PhoneRole).toString().isEmpty())
        text += kLineGap + QFontMetrics(fonts.phone).height();
    return QSize(200, 2 * kPadV + std::max(kAvatar, text) + kGapBelow);
}

void CustomerTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const VormeldAdaptive adaptive(option.widget);
    const TileFonts fonts(option.font);
    const QRect card = cardRect(option.rect);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString email = index.data(CustomerListModel::EmailRole).toString();
    const QString phone = index.data(CustomerListModel::PhoneRole).toString();
    const bool company = index.data(CustomerListModel::CompanyRole).toBool();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QPainterPath cardPath;
    cardPath.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter->setPen(QPen(style::withAlpha(adaptive.isDark() ? Qt::white : Qt::black, 0.06), 1));
    painter->setBrush(adaptive.cardBg());
    painter->drawPath(cardPath);
    if (option.state & QStyle::State_MouseOver)
        painter->fillPath(cardPath, m_hoverOverlay);

    // Avatar.
    const QRect avatar(card.left() + kPadH, card.center().y() - kAvatar / 2, kAvatar, kAvatar);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_avatarBg);
    painter->drawEllipse(avatar);
    if (company) {
        icon(AppIcon::Business).paint(painter, avatar.adjusted(12, 12, -12, -12));
    } else {
        QFont initialFont = style::unitFont(option.font, 17, QFont::Bold);
        painter->setFont(initialFont);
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
    const QRect info(card.right() - kPadH - kIconSide + 1, card.center().y() - kIconSide / 2, kIconSide, kIconSide);
    icon(AppIcon::Info).paint(painter, info);

    // Name (with the badge), e-mail, phone.
    const int textLeft = avatar.right() + 1 + kPadH;
    const int textRight = edit.left() - 8;
    const QFontMetrics nameMetrics(fonts.name);
    const QFontMetrics emailMetrics(fonts.email);
    const QFontMetrics phoneMetrics(fonts.phone);
    int textHeight = nameMetrics.height();
    if (!email.isEmpty())
        textHeight += kLineGap + emailMetrics.height();
    if (!phone.isEmpty())
        textHeight += kLineGap + phoneMetrics.height();
    int y = card.center().y() - textHeight / 2;

    const QFontMetrics badgeMetrics(fonts.badge);
    const QString badgeText = QStringLiteral("Company");
    const int badgeWidth = company ? badgeMetrics.horizontalAdvance(badgeText) + 12 : 0;
    const int nameSpace = std::max(0, textRight - textLeft - (company ? badgeWidth + 8 : 0));
    const QString shownName = nameMetrics.elidedText(name, Qt::ElideRight, nameSpace);
    painter->setFont(fonts.name);
    painter->setPen(adaptive.textPrimary());
    const QRect nameRect(textLeft, y, nameSpace, nameMetrics.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, shownName);
    if (company) {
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

CustomerListView::CustomerListView(QWidget *parent) : QListView(parent), m_delegate(new CustomerTileDelegate(this))
{
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor); // every part of a tile is a button
    // The view's own `activated` is left unused: under a style that activates on
    // a single click it would come on top of the click handled on release.
}

std::pair<QModelIndex, bool> CustomerListView::hit(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {index, false};
    const QRect item = visualRect(index);
    if (!CustomerTileDelegate::cardRect(item).contains(pos))
        return {QModelIndex(), false}; // the gap between two cards
    return {index, CustomerTileDelegate::editButtonRect(item).contains(pos)};
}

void CustomerListView::mousePressEvent(QMouseEvent *event)
{
    const auto [index, onEdit] = hit(event->position().toPoint());
    m_pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
    m_pressedEdit = onEdit;
    QListView::mousePressEvent(event);
}

void CustomerListView::mouseReleaseEvent(QMouseEvent *event)
{
    const auto [index, onEdit] = hit(event->position().toPoint());
    const bool click = event->button() == Qt::LeftButton && index.isValid() && index == m_pressed
                       && onEdit == m_pressedEdit;
    m_pressed = QPersistentModelIndex();
    QListView::mouseReleaseEvent(event);
    if (!click)
        return;
    const Row row = index.data(CustomerListModel::RowRole).toMap();
    if (onEdit)
        emit editRequested(row);
    else
        emit openRequested(row);
}

void CustomerListView::keyPressEvent(QKeyEvent *event)
{
    const bool open = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (open && currentIndex().isValid()) {
        emit openRequested(currentIndex().data(CustomerListModel::RowRole).toMap());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void CustomerListView::mouseMoveEvent(QMouseEvent *event)
{
    const auto [index, onEdit] = hit(event->position().toPoint());
    setHoveredEdit(onEdit ? index : QModelIndex());
    QListView::mouseMoveEvent(event);
}

void CustomerListView::leaveEvent(QEvent *event)
{
    setHoveredEdit({});
    QListView::leaveEvent(event);
}

void CustomerListView::setHoveredEdit(const QModelIndex &index)
{
    if (m_hoveredEdit == index)
        return;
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
        return true;
    }
    return QListView::viewportEvent(event);
}

} // namespace vormeld
