#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

class QLabel;

namespace vormeld {

class ImageLoader;
class VormeldLoader;

// One post image from a web address, fitted whole into the width it gets and
// at most `maxHeight` high, aligned to the top centre. While it loads: a light
// grey box 0.6 × maxHeight high with a small loader; when it cannot be loaded:
// a light grey box 80 high (held to maxHeight) with a broken-image icon and
// "Image unavailable".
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

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(const std::optional<QImage> &image);
    void relayout();

    QString m_url;
    qreal m_maxHeight;
    State m_state = State::Loading;
    QImage m_image;
    VormeldLoader *m_loader;
    QWidget *m_unavailable;
};

} // namespace vormeld
