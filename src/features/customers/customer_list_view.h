#pragma once

#include "platform/backend/json.h"
#include "platform/backend/live_rows.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/tile_list_view.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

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

    // A live row stream's next snapshot patches the rows by its steps; any other
    // list is compared with the last one.
    void setRows(const RowList &rows);
    void setRows(const QList<Row> &rows) { setRows(RowList(rows)); }
    void setSearch(const QString &search);
    QString search() const { return m_search; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Entry
    {
        Row row;
        // The lower-cased name, the initial, the e-mail address and the phone
        // number are made or looked up when asked for (a search, a painted or
        // measured tile): kept per row they cost more than the rows' own text.
        QString name;
        bool company = false;
    };
    static std::unique_ptr<Entry> entryFor(const Row &row);
    bool matches(const Entry &entry) const;
    // MayNarrow: the entries are the ones last filtered, so a longer search
    // need only test the entries shown.
    enum class Refilter { Whole, MayNarrow };
    void refilter(Refilter how = Refilter::Whole);
    void apply(const RowChange &step);
    // Where entry `entry` stands (or would stand) among the shown rows.
    qsizetype shownPosition(qsizetype entry) const;
    void shiftShown(qsizetype fromPosition, qsizetype delta);

    // The entries in order, in chunks, so that a change moves a few hundred
    // pointers whatever the length of the list. Owned here.
    class Entries
    {
    public:
        Entries() = default;
        Entries(const Entries &) = delete;
        Entries &operator=(const Entries &) = delete;
        ~Entries() { clear(); }
        qsizetype size() const { return m_items.size(); }
        const Entry &at(qsizetype i) const { return *m_items.at(i); }
        void insert(qsizetype i, std::unique_ptr<Entry> entry) { m_items.insert(i, entry.release()); }
        void erase(qsizetype i)
        {
            delete m_items.at(i);
            m_items.removeAt(i);
        }
        void replace(qsizetype i, std::unique_ptr<Entry> entry)
        {
            delete m_items.at(i);
            m_items.replace(i, entry.release());
        }
        // The entry at `from` taken out and put back so that it stands at `to`.
        void move(qsizetype from, qsizetype to)
        {
            Entry *entry = m_items.at(from);
            m_items.removeAt(from);
            m_items.insert(to, entry);
        }
        void assign(std::vector<std::unique_ptr<Entry>> entries)
        {
            clear();
            QList<Entry *> items;
            items.reserve(qsizetype(entries.size()));
            for (std::unique_ptr<Entry> &entry : entries)
                items.append(entry.release());
            m_items.assign(items);
        }
        void clear()
        {
            for (Entry *entry : m_items)
                delete entry;
            m_items = {};
        }

    private:
        detail::ChunkedList<Entry *> m_items;
    };

    qsizetype shownCount() const { return m_all ? m_entries.size() : m_shown.size(); }

    RowList m_rows; // the last list set, to patch the next one against
    bool m_loaded = false;
    Entries m_entries;
    // Without a search every entry is shown and m_shown is left empty, so a
    // change shifts no index; else the indices into m_entries shown, ascending.
    bool m_all = true;
    QList<qsizetype> m_shown;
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
class CustomerListView : public TileListView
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
    bool onTile(const QRect &itemRect, const QPoint &pos) const override;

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
