#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QFrame;
class QMouseEvent;
class QVariantAnimation;

namespace vormeld {

// A modal sheet over the bottom of a window: the window is dimmed (black at 54 %)
// and a panel with a drag handle slides up from the bottom edge, at most 640 wide
// and leaving topGap() free above it. The panel is as tall as its content asks,
// or takes all the room when the content's vertical size policy expands.
//
// Escape or a click on the dimmed backdrop closes it with result 0, unless it is
// not dismissible (while a save runs, or a sheet that must be closed by its own
// buttons). done() closes it in every case, and so does the going of the page
// `anchor` stands in (see page_overlay.h). A closed sheet deletes itself.
class BottomSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDismissed = 0;

    // The sheet covers `anchor`'s window.
    explicit BottomSheet(QWidget *anchor);
    ~BottomSheet() override;

    // Puts `content` into the panel (taking ownership); a previous one is deleted.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool isDismissible() const { return m_dismissible; }

    void setTopGap(int gap);
    int topGap() const { return m_topGap; }

    // A sheet of a share of the window's height instead of its content's: it
    // opens at `open` and the handle strip at its top drags it between `min`
    // and `max` (fractions of the window's height). Dragged well below `min`
    // and let go, a dismissible sheet closes.
    void setHeightFractions(double open, double min, double max);
    // The present share of the window's height; 0 without height fractions.
    double heightFraction() const { return m_fractions ? m_fraction : 0.0; }

    void open();
    bool isOpen() const { return m_open; }
    // Closes the sheet with `result`; finished(result) is emitted at once, the
    // panel then slides away.
    void done(int result);

    // Awaits the result; kDismissed also when the window goes away first.
    QCoro::Task<int> closed();

    QFrame *panel() const { return m_panel; }

signals:
    void finished(int result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void slide(double to);
    bool isTopmostOpenSheet() const;
    void keepFocusInside(QWidget *now);
    bool dragHandle(QMouseEvent *event);

    QFrame *m_panel;
    QWidget *m_content = nullptr;
    QVariantAnimation *m_animation;
    double m_shown = 0.0; // 0 = below the window, 1 = in place
    int m_topGap = 60;
    bool m_dismissible = true;
    bool m_open = false;
    bool m_closing = false;
    struct Fractions
    {
        double min;
        double max;
    };
    std::optional<Fractions> m_fractions;
    double m_fraction = 0.0;
    std::optional<int> m_dragFrom; // the press's distance from the panel's top
    QPointer<QWidget> m_focusWhenHidden; // what had the focus inside when an open sheet stepped aside
};

} // namespace vormeld
