#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace vormeld::tour {

// Pages side by side, one shown at a time. The buttons move it with animateTo();
// dragging it sideways with the mouse (a swipe) moves to the neighbouring page
// and reports the page it settled on.
class PageView : public QWidget
{
public:
    explicit PageView(QWidget *parent = nullptr);

    void addPage(QWidget *page);
    int count() const { return int(m_pages.size()); }
    QWidget *page(int index) const { return m_pages.value(index); }
    // The page shown, or being moved to.
    int index() const { return m_index; }

    static constexpr int kSlideMs = 350;
    void animateTo(int index);
    // Called with the page a swipe settled on, when it differs from the one before.
    void setOnSwiped(std::function<void(int)> onSwiped) { m_onSwiped = std::move(onSwiped); }
    // The opacity of everything shown (the fade of a newly shown page).
    void setContentOpacity(qreal opacity);
    qreal contentOpacity() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void slideTo(int index);
    void setOffset(qreal offset);
    void layoutPages();

    QList<QWidget *> m_pages;
    int m_index = 0;
    qreal m_offset = 0;
    QVariantAnimation *m_slide;
    QGraphicsOpacityEffect *m_opacity;
    std::function<void(int)> m_onSwiped;
    std::optional<int> m_swipedTo; // reported when the slide ends
    std::optional<qreal> m_pressX;
    bool m_dragging = false;
};

// A row of dots, one per page: the current one wide and in the primary colour,
// the others narrow and pale; a change of page animates both.
class PageDots : public QWidget
{
public:
    explicit PageDots(int count, QWidget *parent = nullptr);

    static constexpr int kChangeMs = 250;
    void setCurrent(int index);
    int current() const { return m_current; }
    // The width of dot `index` as painted now.
    qreal dotWidth(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // How far dot `index` is the current one (0 to 1), as painted now.
    qreal weight(int index) const;

    int m_count;
    int m_current = 0;
    int m_previous = 0;
    qreal m_progress = 1;
    QVariantAnimation *m_change;
};

} // namespace vormeld::tour
