#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace vormeld {

class BackendClient;
class Clock;
class ImageLoader;
class LoadingButton;
class ProviderContainer;
class ScreenRegistry;
class VormeldLoader;

namespace ai_image {

// The pulsing box shown while an image is made: a diagonal gradient whose
// opacities follow an eased value running forth and back every 2 seconds.
class GeneratingPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit GeneratingPlaceholder(QWidget *parent = nullptr);
    qreal pulse() const { return m_t; }
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_animation;
    qreal m_t = 0;
};

// An image from a web address, cropped to fill its box; a loader while it
// loads, a broken-image icon when it cannot be loaded. A click is `tapped`.
class AiImagePreview : public QWidget
{
    Q_OBJECT
public:
    explicit AiImagePreview(QWidget *parent = nullptr);
    void setAddress(const std::shared_ptr<ImageLoader> &loader, const QString &address);
    QString address() const { return m_address; }
    bool isLoaded() const { return !m_image.isNull(); }
    bool hasFailed() const { return m_failed; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_address;
    QImage m_image;
    bool m_failed = false;
    VormeldLoader *m_loader;
};

// The image fitted whole into the view; the wheel (or + and -) zooms around
// the pointer, a drag pans, a double click fits again.
class ZoomPanView : public QWidget
{
    Q_OBJECT
public:
    explicit ZoomPanView(QWidget *parent = nullptr);
    // A null image: it could not be loaded, and the view says so
    // ("imageFailure": a broken-image icon and "Could not load image").
    void setImage(const QImage &image);
    qreal zoom() const { return m_zoom; }
    QPointF offset() const { return m_offset; }
    void zoomBy(qreal factor, QPointF around);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF fittedRect() const;
    void clampOffset();

    QImage m_image;
    qreal m_zoom = 1.0;
    QPointF m_offset;
    QPointF m_dragFrom;
    VormeldLoader *m_loader;
    QWidget *m_failure;
};

// The full-screen page "Generated Image" over `over`'s window: the image at
// `address` on black, fitted whole, zoomable and movable, a loader while it
// loads and a failure line when it cannot be loaded; its close button
// returns. Deletes itself when closed.
QDialog *showFullscreenImage(QWidget *over, const std::shared_ptr<ImageLoader> &loader, const QString &address);

} // namespace ai_image

// "AI Image Creator" ("/ai-image"): a prompt, a style and a size become an
// image made by the server; refused prompts never leave the application. The
// image can be viewed full size, saved to a file, regenerated, reported to
// support and, when the page was opened from the post form, handed back to it.
class AiImageScreen : public QWidget
{
    Q_OBJECT
public:
    AiImageScreen(ProviderContainer &container, bool showUseInPost, QWidget *parent = nullptr);

    bool showUseInPost() const { return m_showUseInPost; }
    bool isGenerating() const { return m_generating; }
    bool isSaving() const { return m_saving; }
    std::optional<QString> imageUrl() const { return m_imageUrl; }
    std::optional<QString> errorText() const { return m_error; }
    int sizeIndex() const { return m_sizeIndex; }
    QString styleKey() const { return m_styleKey; }

    void selectStyle(const QString &key);
    void selectSize(int index);
    void takeSuggestion(const QString &suggestion);
    QCoro::Task<> generate();
    QCoro::Task<> saveImage();
    void useInPost();
    void report();
    QDialog *showFullscreen();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setError(const QString &text);
    void refresh();
    void fitPreviewBoxes();
    void snack(const QString &text, bool error = false);

    ProviderContainer &m_container;
    Clock &m_clock;
    BackendClient *m_client;
    std::shared_ptr<ImageLoader> m_loader;
    const bool m_showUseInPost;
    QString m_styleKey;
    int m_sizeIndex = 0;
    bool m_generating = false;
    bool m_saving = false;
    std::optional<QString> m_imageUrl;
    std::optional<QString> m_error;

    QPlainTextEdit *m_prompt;
    QButtonGroup *m_styles;
    QButtonGroup *m_sizes;
    LoadingButton *m_generate;
    QWidget *m_errorBox;
    QLabel *m_errorText;
    ai_image::GeneratingPlaceholder *m_placeholder;
    QWidget *m_result;
    ai_image::AiImagePreview *m_preview;
    LoadingButton *m_save;
    QPushButton *m_useInPost;
    QPushButton *m_regenerate;
    QWidget *m_suggestions;
};

void registerAiImageScreen(ScreenRegistry &registry);

} // namespace vormeld
