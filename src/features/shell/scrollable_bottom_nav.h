#pragma once

#include "ui/widgets/icons.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

class QPropertyAnimation;
class QScrollArea;
class QToolButton;
class QVariantAnimation;

namespace vormeld {

// One tab of the shell: the location it opens, its label and its picture,
// outlined while inactive and filled while active.
struct TabInfo
{
    QString path;
    QString label;
    icons::AppIcon icon;
    icons::AppIcon activeIcon;
};

// One cell of the tab bar: the icon above the label, reacting to a click
// anywhere in it. The active cell shows its filled icon on a rounded highlight.
class TabCell : public QAbstractButton
{
    Q_OBJECT
public:
    TabCell(const TabInfo &tab, QWidget *parent = nullptr);

    bool isActive() const { return m_active; }
    // Fades the highlight in or out; `animate` false sets it at once.
    void setActive(bool active, bool animate);
    void setColors(const QColor &active, const QColor &inactive);
    // The icon and its highlight at `scale` times their size, in a cell of
    // `size` (the bar makes every cell alike, wide enough for every label).
    void setScale(qreal scale, QSize size);
    // The label's font, bold as the active cell draws it.
    QFont labelFont() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    icons::AppIcon m_icon;
    icons::AppIcon m_activeIcon;
    bool m_active = false;
    qreal m_highlight = 0.0; // 0 (none) to 1 (fully shown)
    QColor m_activeColor;
    QColor m_inactiveColor;
    QVariantAnimation *m_fade;
    qreal m_scale = 1.0;
};

// The shell's tab bar along the bottom of the window: a row of cells of one
// width, wide enough for the widest label at the application's text size (the
// icons and the bar's height grow with it, from kCellWidth x kHeight at the
// default size), that scrolls sideways (no scroll bar) when the window is narrower than
// the row, and is centred when it is wider. When the current tab changes, the
// bar scrolls so that the active cell comes to the middle where it can.
// While the row is cut off at an end, an arrow button there ("Scroll tabs left",
// "Scroll tabs right") scrolls it by what is shown less one cell, so a mouse
// without a wheel reaches every tab; a cell that takes the keyboard focus is
// scrolled into view.
class ScrollableBottomNav : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    static constexpr int kCellWidth = 76;
    static constexpr int kEndMargin = 4;

    ScrollableBottomNav(QList<TabInfo> tabs, int currentIndex, QWidget *parent = nullptr);

    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index);
    TabCell *cell(int index) const { return m_cells.value(index); }
    // The horizontal scroll position of the row.
    QScrollArea *scrollArea() const { return m_scrollCtrl; }
    QToolButton *scrollButton(bool forward) const { return forward ? m_forward : m_back; }

Q_SIGNALS:
    // A cell was clicked; the bar itself does not change its current tab.
    void tapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTheme();
    int cellWidth() const;
    void centreCurrent();
    void scrollBy(int direction); // -1 back, 1 forward
    void placeScrollButtons();

    QList<TabInfo> m_tabs;
    QList<TabCell *> m_cells;
    int m_currentIndex;
    QScrollArea *m_scrollCtrl;
    QPropertyAnimation *m_scroll;
    QToolButton *m_back;
    QToolButton *m_forward;
    QColor m_background;
};

} // namespace vormeld
