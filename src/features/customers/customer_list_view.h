#pragma once

#include "platform/backend/json.h"
#include "platform/backend/live_rows.h"
#include "ui/widgets/icons.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <memory>

namespace vormeld {

// The customer rows of the list page, filtered by the search text: with an empty
// search every row in the stream's order, else the rows whose name, lower-cased,
// contains the lower-cased search text (only the name is searched).
class CustomerListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        RowRole = Qt::UserRole + 1, // the whole row
        EmailRole,
        PhoneRole,
        CompanyRole,
        InitialRole,
    };

    explicit CustomerListModel(QObject *parent = nullptr);

    void setRows(const QList<Row> &rows);
    void setSearch(const QString &search);
    QString search() const { return m_search; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Entry
    {
        Row row;
        QString name;
        QString lowerName;
        QString email;
        QString phone;
        QString initial;
        bool company = false;
    };
    static Entry entryFor(const Row &row);
    bool matches(const Entry &entry) const;
    void refilter();
    void apply(const RowChange &step);
    // Where entry `entry` stands (or would stand) among the shown rows.
    qsizetype shownPosition(qsizetype entry) const;
    void shiftShown(qsizetype fromPosition, qsizetype delta);

    QList<Row> m_rows; // the last list set, to patch the next one against
    bool m_loaded = false;
    QList<Entry> m_entries;
    QList<qsizetype> m_shown; // indices into m_entries, ascending
    QString m_search;
    QString m_needle; // the search, lower-cased
};

// Paints one customer tile: a card with the avatar (a company's business icon
// or the name's initial), the name with a "Company" badge for a company, the
// e-mail and phone under it when present, an edit button and an information icon.
class CustomerTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CustomerTileDelegate(QObject *parent = nullptr);
    ~CustomerTileDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the tile's edit button stands in an item of `itemRect`.
    static QRect editButtonRect(const QRect &itemRect);
    // The tile's card inside its item (the rest is the gap below it).
    static QRect cardRect(const QRect &itemRect);

    void setHoveredEdit(const QPersistentModelIndex &index) { m_hoveredEdit = index; }

private:
    struct TileFonts;
    void updateColours();
    const QIcon &icon(icons::AppIcon which) const;
    const TileFonts &fonts(const QFont &font) const;

    mutable std::unique_ptr<TileFonts> m_fonts;

    mutable QHash<int, QIcon> m_icons;
    QColor m_avatarBg, m_avatarFg, m_badgeFg, m_hoverOverlay;
    QPersistentModelIndex m_hoveredEdit;
};

// The scrolling list of tiles. A click on a tile asks to open the customer, a
// click on its edit button to edit it; Enter opens the current one.
class CustomerListView : public QListView
{
    Q_OBJECT
public:
    explicit CustomerListView(QWidget *parent = nullptr);

signals:
    void openRequested(const Row &row);
    void editRequested(const Row &row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // The tile under `pos` and whether the point is on its edit button.
    std::pair<QModelIndex, bool> hit(const QPoint &pos) const;
    void setHoveredEdit(const QModelIndex &index);

    CustomerTileDelegate *m_delegate;
    QPersistentModelIndex m_pressed;
    bool m_pressedEdit = false;
    QPersistentModelIndex m_hoveredEdit;
};

} // namespace vormeld
