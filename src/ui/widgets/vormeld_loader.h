#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace vormeld {

// The application's loading indicator, size S × S: the logo tinted in the primary
// colour (the palette's Highlight) with a ring running round it once every
// 1100 ms. The animation runs only while the loader is shown. Sizes in use: 80
// for a page waiting for data, 20 inside buttons, 14 to 16 in small places.
//
// The glow at the ring's head reaches past the S × S square, so the widget asks
// for a margin round it (sizeHint); where a layout has no room for that it may
// shrink the widget down to S × S, and the glow is cut off at the edge.
class VormeldLoader : public QWidget
{
    Q_OBJECT
public:
    explicit VormeldLoader(qreal size = 80, QWidget *parent = nullptr);

    qreal loaderSize() const { return m_size; }
    bool isAnimating() const;
    qreal progress() const { return m_progress; }

    static constexpr int kCycleMs = 1100;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Decodes and scales the logo for loaders of `size` at `devicePixelRatio` on
    // a worker thread, so that the first such loader paints without reading the
    // file. Call from the GUI thread.
    static void prepare(qreal size, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    const QPixmap &tintedLogo(const QColor &color);

    qreal m_size;
    qreal m_progress = 0.0;
    QGradientStops m_glowStops; // the blurred glow's profile, from its centre out
    QVariantAnimation *m_animation;
    QPixmap m_logo;
    QColor m_logoColor;
};

} // namespace vormeld
