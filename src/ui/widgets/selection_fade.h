#pragma once

#include <QColor>
#include <QObject>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace vormeld {

// The change of a tile's or chip's look between unselected and selected: a
// progress that runs from 0 (unselected) to 1 (selected), or back, over a fixed
// time and repaints its widget at every step. Painting code mixes the two looks
// by progress(); the selection itself (isSelected) changes at once, so whatever
// reads the state never waits for the picture.
class SelectionFade : public QObject
{
public:
    SelectionFade(QWidget *widget, int durationMs, bool selected = false);
    // For a widget whose look is a style sheet: `restyle` runs at every step
    // instead of a repaint.
    SelectionFade(QWidget *widget, int durationMs, std::function<void()> restyle);

    bool isSelected() const { return m_selected; }
    // Starts the change when `selected` differs; a widget not on screen takes
    // the new look at once.
    void setSelected(bool selected);
    qreal progress() const { return m_progress; }
    // True once the look has passed half-way: for what cannot be mixed (a bold
    // label, an icon that swaps).
    bool looksSelected() const { return m_progress >= 0.5; }

    QColor mix(const QColor &unselected, const QColor &selected) const;
    qreal mix(qreal unselected, qreal selected) const;

private:
    void step();

    QWidget *m_widget;
    std::function<void()> m_restyle;
    QVariantAnimation *m_animation;
    bool m_selected;
    qreal m_progress;
};

} // namespace vormeld
