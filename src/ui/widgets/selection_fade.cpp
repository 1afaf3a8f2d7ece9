/*
 * Animates one number, m_progress, between two looks and asks for a redraw at each change.
 * setSelected() flips the state at once and starts the animation; its valueChanged updates
 * m_progress and calls step(), which runs the restyle callback or else update(). The mix()
 * functions blend by that number.
 */
#include "ui/widgets/selection_fade.h"

#include <QVariantAnimation>
#include <QWidget>

namespace vormeld {

SelectionFade::SelectionFade(QWidget *widget, int durationMs, bool selected)
    : QObject(widget)
    , m_widget(widget)
    , m_animation(new QVariantAnimation(this))
    , m_selected(selected)
    , m_progress(selected ? 1.0 : 0.0)
{
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        step();
    });
}

SelectionFade::SelectionFade(QWidget *widget, int durationMs, std::function<void()> restyle)
    : SelectionFade(widget, durationMs, false)
{
    m_restyle = std::move(restyle);
}

void SelectionFade::step()
{
    if (m_restyle)
        m_restyle();
    else
        m_widget->update();
}

void SelectionFade::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    const qreal target = selected ? 1.0 : 0.0;
    m_animation->stop();
    // With the widget hidden, or no time to run, the look jumps to its end, and one step() still
    // applies it.
    if (!m_widget->isVisible() || m_animation->duration() <= 0) {
        m_progress = target;
        step();
        return;
    }
    // A change reversed half-way runs back from where the look stands.
    m_animation->setStartValue(m_progress);
    // Reversed at 0.6, it runs from 0.6 to 0, still over the full duration.
    m_animation->setEndValue(target);
    m_animation->start();
}

QColor SelectionFade::mix(const QColor &unselected, const QColor &selected) const
{
    const qreal t = m_progress;
    if (t <= 0)
        return unselected;
    if (t >= 1)
        return selected;
    // Brought to RGB first so that both colours share channels; alpha 0 to 1 at a progress of 0.25
    // gives 0.25.
    const QColor a = unselected.toRgb();
    const QColor b = selected.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

qreal SelectionFade::mix(qreal unselected, qreal selected) const
{
    return unselected + (selected - unselected) * m_progress;
}

} // namespace vormeld
