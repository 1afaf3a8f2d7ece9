#pragma once

#include <QImage>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;

namespace vormeld {

class ImageLoader;
class VormeldLoader;

// One post image from a web address, fitted whole into the width it gets and
// at most `maxHeight` high, aligned to the top centre. While it loads: a light
// grey box 0.6 × maxHeight high with a small loader; when it cannot be loaded:
// a light grey box 80 high (held to maxHeight) with a broken-image icon and
// "Image unavailable". It keeps only the picture at the size it is shown,
// scaled on a worker (the loader stays on while the first one is made); a new
// width asks the loader for the picture again (mostly from its cache).
class SocialImageView : public QWidget
{
    Q_OBJECT
public:
    enum class State { Loading, Failed, Loaded };

    SocialImageView(std::shared_ptr<ImageLoader> loader, const QString &url, qreal maxHeight,
                    QWidget *parent = nullptr);

    State state() const { return m_state; }
    QString url() const { return m_url; }
    // The height the view takes at `width` in its present state.
    int heightAt(int width) const;
    // The picture held, at the size it is shown (null until it is made).
    QImage shownImage() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(const std::optional<QImage> &image);
    void relayout();
    // The size in device pixels the picture is shown at now.
    QSize shownSize() const;
    void fitLater();
    void fit();
    QCoro::Task<> scale(QImage source, QSize to);
    // The most the view can show in device pixels: its height held to
    // maxHeight, its width whatever it gets.
    QSize decodeBound() const;

    std::weak_ptr<ImageLoader> m_imageLoader;
    QString m_url;
    qreal m_maxHeight;
    State m_state = State::Loading;
    QSize m_sourceSize;
    QImage m_source; // only until the picture shown is made from it
    QImage m_image;  // at shownSize(), or the last size made
    bool m_fitQueued = false;
    int m_scaling = 0; // a scaling that started before another is dropped
    VormeldLoader *m_loader;
    QWidget *m_unavailable;
};

} // namespace vormeld
