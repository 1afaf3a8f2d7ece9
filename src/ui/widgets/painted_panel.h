#pragma once

#include <QColor>
#include <QFrame>

namespace vormeld {

// A rounded panel filled with one colour, painted: no style sheet of its own,
// so building and showing a page of them costs no style-sheet matching.
class RoundedPanel : public QFrame
{
public:
    explicit RoundedPanel(const QColor &fill, int radius, QWidget *parent = nullptr);
    void setFill(const QColor &fill);
    QColor fill() const { return m_fill; }
    // A 1 px outline; invalid (the default): none.
    void setOutline(const QColor &outline);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_outline;
    int m_radius;
};

} // namespace vormeld
