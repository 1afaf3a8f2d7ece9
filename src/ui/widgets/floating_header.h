#pragma once

#include <QFrame>
#include <QPointer>

class QScrollArea;
class QScrollBar;
class QVariantAnimation;

namespace vormeld {

// A page's top bar that floats over a vertically scrolling area: at the top of
// the content it stands at `expandedHeight` and shrinks to `collapsedHeight` as
// the content scrolls under it; further down it moves away with the content,
// and the first scroll back towards the top brings it back whole (expanded),
// sliding in. It has the theme's top-bar background.
//   auto *header = new FloatingHeader(scroll, 160);
//   new QVBoxLayout(header->content());   // laid out at the bottom of the bar
//   column->addSpacing(header->expandedHeight()); // the content starts below it
// Lives as a child of the scroll area, over its viewport.
class FloatingHeader : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kSnapMs = 200;

    explicit FloatingHeader(QScrollArea *area, int expandedHeight, int collapsedHeight = 56);

    // How much of the bar shows below the area's top edge (0: scrolled away).
    int shownExtent() const;

    // The bar's content: always `expandedHeight` high, its bottom on the bar's
    // bottom, so a shrunk bar shows its lower part.
    QWidget *content() const { return m_content; }
    int expandedHeight() const { return m_expanded; }
    int collapsedHeight() const { return m_collapsed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scrolled(int value);
    void place();

    // Held apart from the area: events keep coming while the area is destroyed.
    QPointer<QWidget> m_viewport;
    QPointer<QScrollBar> m_bar;
    QWidget *m_content;
    QVariantAnimation *m_snap;
    int m_expanded;
    int m_collapsed;
    int m_lastValue = 0;
    // Brought back by a scroll towards the top: expanded, `m_hidden` above its
    // full height, until the bar in its place at the top shows as much.
    bool m_floating = false;
    bool m_snapping = false;
    double m_hidden = 0;
};

} // namespace vormeld
