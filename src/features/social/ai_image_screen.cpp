/*
 * Turns a text prompt into a generated picture and lets the user view, save, report or hand it on.
 * What is shown follows from a few state members (the image address, the error, the chosen size,
 * the generating and saving flags), and refresh() applies them to the widgets, so a change to one
 * of them needs a call to it. generate() and saveImage() are coroutines that check after each wait
 * that the screen still exists. The preview, the pulsing placeholder and the zoomable view are
 * separate widgets, the last shown in a full-screen dialog of its own.
 */
#include "features/social/ai_image_screen.h"

#include "data/core_providers.h"
#include "features/social/ai_image_texts.h"
#include "features/social/social_buttons.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/error/error.h"
#include "platform/images/image_loader.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/loading_button.h"
#include "ui/widgets/selection_fade.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/page_frame.h"
#include "ui/widgets/save_file_dialog.h"
#include "ui/widgets/tappable.h"
#include "ui/widgets/vormeld_loader.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <variant>

namespace vormeld {

namespace {

using icons::AppIcon;
using social::sectionLabel;

const QColor kRed(0xE5, 0x39, 0x35);

// A style or size tile whose look follows its checked state over 150 ms: thin
// outline and plain text, or outlined and tinted in the primary colour.
void fadeTile(QToolButton *tile, const QColor &primary, const QColor &border, const QString &extra = {})
{
    const QColor plainInk = VormeldAdaptive(tile).isDark() ? QColor(Qt::white) : style::currentScheme().onSurfaceVariant;
    // The fade's steps restyle the tile, so the step function finds the fade
    // through a slot filled once it exists.
    const auto slot = std::make_shared<SelectionFade *>(nullptr);
    // The lambda is copied into the fade and into the connection below, and the copies share the
    // slot. The slot holds a bare pointer, so it does not keep the fade alive; the fade belongs to
    // the tile.
    const auto restyle = [tile, slot, primary, border, plainInk, extra] {
        const SelectionFade *fade = *slot;
        tile->setStyleSheet(QStringLiteral("QToolButton { border: %1px solid %2; border-radius: 12px; background: %3; "
                                           "color: %4; }")
                                .arg(QString::number(fade->looksSelected() ? 2 : 1), style::css(fade->mix(border, primary)),
                                     style::css(fade->mix(QColor(Qt::transparent), style::withAlpha(primary, 0.12))),
                                     style::css(fade->mix(plainInk, primary)))
                            + extra);
    };
    auto *fade = new SelectionFade(tile, 150, restyle);
    *slot = fade;
    // Takes over the state the tile already has, so a tile checked before this call starts out as
    // selected. Later changes come through toggled(), which also fires when a button group
    // unchecks the tile.
    fade->setSelected(tile->isChecked());
    restyle();
    // With the fade as context object the connection ends together with it, so the captured
    // pointer is not used after that.
    QObject::connect(tile, &QToolButton::toggled, fade, [fade, restyle](bool checked) {
        fade->setSelected(checked);
        restyle();
    });
}

// A box of `aspect` (width / height) at most `maxWidth` wide and `maxHeight` high.
QSize boxFor(double aspect, int maxWidth, int maxHeight)
{
    // Fits the width first and falls back to the height. Within 240 by 200, an aspect of 1.5 gives
    // 240 by 160; an aspect of 0.5 would need a height of 480, so the height becomes 200 and the
    // width 100. The aspect must be greater than zero, as the width is divided by it, and neither
    // side of the result falls below 1.
    int w = maxWidth;
    int h = int(w / aspect);
    if (h > maxHeight) {
        h = maxHeight;
        w = int(h * aspect);
    }
    return {std::max(w, 1), std::max(h, 1)};
}

} // namespace

namespace ai_image {

GeneratingPlaceholder::GeneratingPlaceholder(QWidget *parent)
    : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("generatingPlaceholder"));
    m_animation->setDuration(2000);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = v.toReal();
        update();
    });
    // Forth, then back, for as long as the placeholder stands.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // finished() comes when a run reaches its end, not when hideEvent() stops it half way, so
        // a hidden placeholder is not started again from here. Started backwards, the animation
        // runs from 1 to 0.
        m_animation->setDirection(m_animation->direction() == QAbstractAnimation::Forward
                                      ? QAbstractAnimation::Backward
                                      : QAbstractAnimation::Forward);
        m_animation->start();
    });

    auto *column = new QVBoxLayout(this);
    column->addStretch();
    column->addWidget(new VormeldLoader(28), 0, Qt::AlignHCenter);
    auto *creating = style::plainLabel(QStringLiteral("Creating your image…"), 14, QFont::DemiBold);
    creating->setAlignment(Qt::AlignCenter);
    column->addWidget(creating);
    auto *usually = style::plainLabel(QStringLiteral("This usually takes 5–15 seconds"), 12);
    usually->setAlignment(Qt::AlignCenter);
    setTextColor(usually, TextColor::Secondary);
    column->addWidget(usually);
    column->addStretch();
}

// It pulses only while it is shown.
void GeneratingPlaceholder::showEvent(QShowEvent *)
{
    // The placeholder may have been hidden during a backward run, so the direction is set back and
    // each showing starts from the weakest colours.
    m_animation->setDirection(QAbstractAnimation::Forward);
    m_animation->start();
}

void GeneratingPlaceholder::hideEvent(QHideEvent *)
{
    m_animation->stop();
}

bool GeneratingPlaceholder::isPulsing() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void GeneratingPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    // m_t moves the opacity of each stop over its own range: 0.4 to 0.7, 0.3 to 0.7 and 0.35 to
    // 0.65, so the middle changes most.
    gradient.setColorAt(0.0, style::withAlpha(QColor(0xCE, 0x93, 0xD8), 0.4 + 0.3 * m_t));
    gradient.setColorAt(0.5, style::withAlpha(QColor(0x90, 0xCA, 0xF9), 0.3 + 0.4 * m_t));
    gradient.setColorAt(1.0, style::withAlpha(QColor(0xF4, 0x8F, 0xB1), 0.35 + 0.3 * m_t));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}

AiImagePreview::AiImagePreview(QWidget *parent) : QWidget(parent), m_loader(new VormeldLoader(48, this))
{
    setObjectName(QStringLiteral("generatedImage"));
    makeTappable(this, [this] { Q_EMIT tapped(); });
}

void AiImagePreview::setAddress(const std::shared_ptr<ImageLoader> &loader, const QString &address)
{
    // The screen calls this from refresh() whenever it has an address, so one that is loading or
    // loaded must not be requested again. One that failed passes through, and the next refresh()
    // thus tries it once more.
    if (address == m_address && (isLoaded() || !m_failed))
        return;
    m_address = address;
    m_image = QImage();
    m_failed = false;
    m_loader->show();
    update();
    loader->load(QUrl(address), this, [this, address](const std::optional<QImage> &image) {
        // An answer for an earlier address may arrive after a newer one was set; dropping it keeps
        // the old picture from replacing the newer one or hiding its loader.
        if (address != m_address)
            return;
        m_image = image.value_or(QImage());
        m_failed = !image;
        m_loader->hide();
        update();
    });
}

void AiImagePreview::resizeEvent(QResizeEvent *)
{
    m_loader->move((width() - m_loader->width()) / 2, (height() - m_loader->height()) / 2);
}

void AiImagePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 14, 14);
    p.setClipPath(clip);
    if (m_image.isNull()) {
        p.fillRect(rect(), QColor(0xEE, 0xEE, 0xEE));
        if (m_failed) {
            const QPixmap icon =
                icons::appIconPixmap(AppIcon::BrokenImage, QColor(0x9E, 0x9E, 0x9E), 40, devicePixelRatioF());
            p.drawPixmap((width() - 40) / 2, (height() - 40) / 2, icon);
        }
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scales the image to cover the whole box and centres it; what sticks out is cut by the clip.
    // A square image in a 240 by 120 box becomes 240 by 240 and is drawn from y = -60, losing 60
    // pixels at the top and at the bottom. The shapes can differ because the box follows the size
    // tile, which may be changed after the image was made.
    const QSize covered = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRect(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered), m_image);
}

ZoomPanView::ZoomPanView(QWidget *parent)
    : QWidget(parent), m_loader(new VormeldLoader(64, this)), m_failure(new QWidget(this))
{
    setObjectName(QStringLiteral("zoomPanView"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    m_failure->setObjectName(QStringLiteral("imageFailure"));
    auto *failure = new QVBoxLayout(m_failure);
    failure->setSpacing(8);
    auto *icon = new QLabel;
    icon->setAlignment(Qt::AlignCenter);
    icons::setLabelIcon(icon, AppIcon::BrokenImage, QColor(0x9E, 0x9E, 0x9E), 48);
    failure->addWidget(icon);
    auto *text = style::plainLabel(QStringLiteral("Could not load image"), 14);
    text->setObjectName(QStringLiteral("imageFailureText"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    failure->addWidget(text);
    m_failure->adjustSize();
    m_failure->hide();
}

void ZoomPanView::resizeEvent(QResizeEvent *)
{
    m_loader->move((width() - m_loader->width()) / 2, (height() - m_loader->height()) / 2);
    m_failure->move((width() - m_failure->width()) / 2, (height() - m_failure->height()) / 2);
    // A new view size changes how far the image may be moved, so an offset that was valid before
    // may now lie outside the limits.
    clampOffset();
}

// Ends the loading state either way: a null image means there is nothing to show and brings up the
// failure text. Zoom and offset belong to the previous picture, so they are reset.
void ZoomPanView::setImage(const QImage &image)
{
    m_loader->hide();
    m_failure->setVisible(image.isNull());
    m_image = image;
    m_zoom = 1.0;
    m_offset = {};
    update();
}

QRectF ZoomPanView::fittedRect() const
{
    if (m_image.isNull())
        return {};
    // Zoom 1 is the whole image fitted into the view, and m_offset moves its centre away from the
    // view's. A 1000 by 1000 image in a 1600 by 900 view is 900 by 900 at zoom 1 and 1800 by 1800
    // at zoom 2.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_zoom;
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_offset;
    return {centre - QPointF(fitted.width() / 2, fitted.height() / 2), fitted};
}

void ZoomPanView::clampOffset()
{
    // The image may move only as far as it is larger than the view.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_zoom;
    // Half the surplus may be moved in either direction, which brings the image's edge just to the
    // view's edge. With 1800 by 1800 in a 1600 by 900 view that is 100 sideways and 450 up or
    // down; where the image is smaller than the view, the limit is 0 and it stays centred.
    const qreal mx = std::max(0.0, (fitted.width() - width()) / 2);
    const qreal my = std::max(0.0, (fitted.height() - height()) / 2);
    m_offset.setX(std::clamp(m_offset.x(), -mx, mx));
    m_offset.setY(std::clamp(m_offset.y(), -my, my));
}

void ZoomPanView::zoomBy(qreal factor, QPointF around)
{
    const qreal next = std::clamp(m_zoom * factor, 1.0, 8.0);
    // The ratio is taken after clamping, so at the limits of 1 and 8 it is 1 and the image does
    // not drift. Going from zoom 1 to 1.25 with the pointer 100 right of the image's centre
    // changes the offset by -25: the point is now 125 from a centre that has moved 25 to the left.
    // clampOffset() may still override this near an edge.
    const qreal applied = next / m_zoom;
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_offset;
    // Keeps the point under `around` where it is.
    m_offset += (centre - around) * (applied - 1.0);
    m_zoom = next;
    clampOffset();
    update();
}

void ZoomPanView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(fittedRect(), m_image);
}

void ZoomPanView::wheelEvent(QWheelEvent *event)
{
    // An exponential step makes turns up and down cancel out between the zoom limits: the usual
    // notch of 120 multiplies by about 1.197, and one of -120 divides by the same. Passing the
    // position keeps the point under the pointer in place.
    zoomBy(std::pow(1.0015, event->angleDelta().y()), event->position());
}

void ZoomPanView::mousePressEvent(QMouseEvent *event)
{
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void ZoomPanView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_offset += event->position() - m_dragFrom;
    // Moving the start along makes each event add only its own step. Movement beyond the limit is
    // dropped by clampOffset(), so the image follows at once when the drag turns back.
    m_dragFrom = event->position();
    clampOffset();
    update();
}

void ZoomPanView::mouseDoubleClickEvent(QMouseEvent *)
{
    m_zoom = 1.0;
    m_offset = {};
    update();
}

void ZoomPanView::keyPressEvent(QKeyEvent *event)
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The equals key counts too, since on many keyboards plus is its shifted sign. The factors
    // 1.25 and 0.8 are inverses, so one step in and one step out restore the zoom. Other keys go
    // to the base class, which lets Escape reach the dialog.
    if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)
        zoomBy(1.25, centre);
    else if (event->key() == Qt::Key_Minus)
        zoomBy(0.8, centre);
    else
        QWidget::keyPressEvent(event);
}

} // namespace ai_image

AiImageScreen::AiImageScreen(ProviderContainer &container, bool showUseInPost, QWidget *parent)
    : QWidget(parent), m_container(container), m_clock(*container.read(clockProvider)),
      m_client(container.read(backendClientProvider)), m_loader(container.read(imageLoaderProvider)),
      m_showUseInPost(showUseInPost)
{
    setObjectName(QStringLiteral("AiImageScreen"));
    const QColor primary = style::currentScheme().primary;
    const VormeldAdaptive adaptive(this);

    QVBoxLayout *pageLayout = pageColumnOnBackground(this);
    const PageBar bar = pageTopBar(QStringLiteral("AI Image Creator"), social::backToPreviousPage(container));
    bar.bar->setMinimumHeight(54); // the same with or without a way back
    auto *sparkle = new QLabel;
    icons::setLabelIcon(sparkle, AppIcon::Sparkles, Qt::white, 20);
    bar.row->insertWidget(bar.row->indexOf(bar.title), sparkle);
    pageLayout->addWidget(bar.bar);

    QScrollArea *scroll = social::pageScroll("creatorScroll");
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("creatorBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(10);

    column->addWidget(sectionLabel(QStringLiteral("Describe your image")));
    m_prompt = social::filledEditField(
        "promptEdit", QStringLiteral("e.g. \"A professional team working in a modern office, warm lighting\""), 3);
    column->addWidget(m_prompt);

    column->addSpacing(4);
    column->addWidget(sectionLabel(QStringLiteral("Style")));
    auto *styleStrip = new QScrollArea;
    styleStrip->setObjectName(QStringLiteral("styleStrip"));
    styleStrip->setFrameShape(QFrame::NoFrame);
    styleStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    styleStrip->setFixedHeight(72 + 14);
    styleStrip->viewport()->setAutoFillBackground(false);
    auto *styleRow = new QWidget;
    styleRow->setAutoFillBackground(false);
    auto *styleLayout = new QHBoxLayout(styleRow);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    styleLayout->setSpacing(8);
    m_styles = new QButtonGroup(this);
    const QColor tileBorder = style::withAlpha(adaptive.borderNormal(), 0.35);
    for (const ai_image::Style &s : ai_image::styles()) {
        auto *tile = new QToolButton;
        tile->setObjectName(QStringLiteral("styleTile"));
        // The key travels with the tile as a property, which selectStyle() compares to find the
        // tile to check.
        tile->setProperty("styleKey", s.key);
        tile->setText(s.label);
        tile->setIcon(icons::appIcon(s.icon, primary));
        icons::setIconSize(tile, QSize(24, 24));
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setCheckable(true);
        tile->setChecked(s.key.isEmpty());
        tile->setFont(style::unitFont(10, QFont::Medium));
        // Square at the usual text size; as wide as its label at a larger one.
        const QFontMetrics metrics(tile->font());
        // A label 50 wide needs 64, so the tile stays at 72, while one 90 wide makes it 104 wide.
        // The height grows in the same way from the icon's 24, the text height and 28 of spare
        // room.
        tile->setFixedSize(std::max(72, metrics.horizontalAdvance(s.label) + 14),
                           std::max(72, 24 + metrics.height() + 28));
        fadeTile(tile, primary, tileBorder, QStringLiteral("QToolButton { padding: 2px 0px; }"));
        m_styles->addButton(tile);
        connect(tile, &QToolButton::clicked, this, [this, key = s.key] { selectStyle(key); });
        styleLayout->addWidget(tile);
    }
    styleLayout->addStretch();
    styleStrip->setWidget(styleRow);
    column->addWidget(styleStrip);

    column->addWidget(sectionLabel(QStringLiteral("Size")));
    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(8);
    m_sizes = new QButtonGroup(this);
    for (int i = 0; i < ai_image::sizes().size(); ++i) {
        const ai_image::Size &s = ai_image::sizes().at(i);
        auto *tile = new QToolButton;
        tile->setObjectName(QStringLiteral("sizeTile"));
        tile->setCheckable(true);
        tile->setChecked(i == 0);
        tile->setText(s.ratioLabel + QLatin1Char('\n') + s.name);
        tile->setFont(style::unitFont(12, QFont::DemiBold));
        tile->setMinimumHeight(54);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        fadeTile(tile, primary, tileBorder);
        // The index serves as the button's id, so selectSize() can find the tile through
        // button(index).
        m_sizes->addButton(tile, i);
        connect(tile, &QToolButton::clicked, this, [this, i] { selectSize(i); });
        sizeRow->addWidget(tile, 1);
    }
    column->addLayout(sizeRow);

    m_generate = social::loadingActionButton(QStringLiteral("generateButton"), QStringLiteral("Generate Image"),
                                      AppIcon::Sparkles, ButtonStyle::Filled, Qt::white);
    setFixedButtonHeight(m_generate, 50);
    connect(m_generate, &QPushButton::clicked, this,
            [this] { fireAndForget(generate(), QStringLiteral("Generating an image")); });
    column->addSpacing(6);
    column->addWidget(m_generate);

    m_errorBox = new QFrame;
    m_errorBox->setObjectName(QStringLiteral("errorBox"));
    m_errorBox->setStyleSheet(QStringLiteral("QFrame#errorBox { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                             "QLabel, QToolButton { background: transparent; border: none; }")
                                  .arg(style::css(style::withAlpha(kRed, 0.08)), style::css(style::withAlpha(kRed, 0.4))));
    auto *errorRow = new QHBoxLayout(m_errorBox);
    errorRow->setContentsMargins(12, 10, 6, 10);
    errorRow->setSpacing(8);
    auto *errorIcon = new QLabel;
    icons::setLabelIcon(errorIcon, AppIcon::Error, kRed, 20);
    errorRow->addWidget(errorIcon, 0, Qt::AlignTop);
    m_errorText = style::plainLabel(QString(), 13);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(kRed.darker(130))));
    errorRow->addWidget(m_errorText, 1);
    auto *closeError = new QToolButton;
    closeError->setObjectName(QStringLiteral("closeError"));
    closeError->setToolTip(QStringLiteral("Close"));
    closeError->setIcon(icons::appIcon(AppIcon::Close, kRed));
    closeError->setAutoRaise(true);
    connect(closeError, &QToolButton::clicked, this, [this] {
        // Only the stored text is cleared here; refresh() hides the box because m_error no longer
        // has a value.
        m_error.reset();
        refresh();
    });
    errorRow->addWidget(closeError, 0, Qt::AlignTop);
    column->addWidget(m_errorBox);

    m_placeholder = new ai_image::GeneratingPlaceholder;
    column->addWidget(m_placeholder, 0, Qt::AlignHCenter);

    m_result = new QWidget;
    m_result->setObjectName(QStringLiteral("resultBlock"));
    auto *result = new QVBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(8);
    result->addWidget(sectionLabel(QStringLiteral("Generated Image")));
    m_preview = new ai_image::AiImagePreview;
    connect(m_preview, &ai_image::AiImagePreview::tapped, this, [this] { showFullscreen(); });
    result->addWidget(m_preview, 0, Qt::AlignHCenter);
    auto *tapHint = style::plainLabel(QStringLiteral("Tap to view full size"), 11);
    tapHint->setAlignment(Qt::AlignCenter);
    setTextColor(tapHint, TextColor::Secondary);
    result->addWidget(tapHint);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_save = social::loadingActionButton(QStringLiteral("saveImageButton"), QStringLiteral("Save Image"), AppIcon::Save,
                                  ButtonStyle::Outlined, primary);
    setButtonMinimumHeight(m_save, 44);
    connect(m_save, &QPushButton::clicked, this, [this] { fireAndForget(saveImage(), QStringLiteral("Saving an image")); });
    actions->addWidget(m_save, 1);
    m_useInPost = social::actionButton(QStringLiteral("useInPostButton"), QStringLiteral("Use in Post"), AppIcon::Check,
                                       ButtonStyle::Filled, Qt::white);
    setButtonMinimumHeight(m_useInPost, 44);
    // Only ever hidden here: the button has no parent yet, and a parentless
    // widget that is shown becomes a window of its own, which takes the
    // activation, and with it the focus, from the application's window.
    if (!m_showUseInPost)
        m_useInPost->hide();
    connect(m_useInPost, &QPushButton::clicked, this, &AiImageScreen::useInPost);
    actions->addWidget(m_useInPost, 1);
    result->addLayout(actions);
    auto *more = new QHBoxLayout;
    more->addStretch();
    m_regenerate = social::actionButton(QStringLiteral("regenerateButton"), QStringLiteral("Regenerate"),
                                        AppIcon::Refresh, ButtonStyle::Text, primary);
    connect(m_regenerate, &QPushButton::clicked, this,
            [this] { fireAndForget(generate(), QStringLiteral("Generating an image")); });
    more->addWidget(m_regenerate);
    QPushButton *reportButton = social::actionButton(QStringLiteral("reportButton"), QStringLiteral("Report"),
                                                     AppIcon::Flag, ButtonStyle::Text, kRed);
    reportButton->setToolTip(QStringLiteral("Report inappropriate image"));
    reportButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(style::css(kRed)));
    connect(reportButton, &QPushButton::clicked, this, &AiImageScreen::report);
    more->addWidget(reportButton);
    more->addStretch();
    result->addLayout(more);
    auto *tip = style::plainLabel(
        QStringLiteral("Tip: Be descriptive — mention colors, mood, setting, and subject for best results."), 12);
    tip->setAlignment(Qt::AlignCenter);
    tip->setWordWrap(true);
    setTextColor(tip, TextColor::Secondary);
    result->addWidget(tip);
    column->addWidget(m_result);

    m_suggestions = new QWidget;
    m_suggestions->setObjectName(QStringLiteral("promptSuggestions"));
    auto *suggestions = new QVBoxLayout(m_suggestions);
    suggestions->setContentsMargins(0, 6, 0, 0);
    suggestions->setSpacing(8);
    suggestions->addWidget(sectionLabel(QStringLiteral("Try a suggestion")));
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &suggestion : ai_image::suggestions()) {
        auto *chip = new QPushButton(suggestion);
        chip->setObjectName(QStringLiteral("suggestionChip"));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(style::unitFont(12));
        chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 16px; padding: 6px 12px; "
                                           "background: %2; text-align: left; }")
                                .arg(style::css(style::withAlpha(primary, 0.3)), style::css(adaptive.cardBg())));
        connect(chip, &QPushButton::clicked, this, [this, suggestion] { takeSuggestion(suggestion); });
        flow->addWidget(chip);
    }
    suggestions->addWidget(chips);
    column->addWidget(m_suggestions);
    column->addStretch();

    scroll->setWidget(body);
    pageLayout->addWidget(scroll, 1);
    // Comes last, since refresh() touches the buttons, boxes and preview made above; it also hides
    // the parts that have nothing to show yet.
    refresh();
}

void AiImageScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitPreviewBoxes();
}

// Both boxes take the shape of the chosen size and are limited by the window's height. In a window
// 800 high the preview is at most 240 by 200 and the placeholder at most 266 high; the lower
// bounds of 80 and 160 keep the limits from shrinking further in a low window. The 32 matches the
// page's two side margins of 16.
void AiImageScreen::fitPreviewBoxes()
{
    const double aspect = ai_image::sizes().at(m_sizeIndex).aspectRatio;
    const int windowHeight = window() ? window()->height() : height();
    const QSize box = boxFor(aspect, 240, std::max(80, windowHeight / 4));
    m_preview->setFixedSize(box);
    m_placeholder->setFixedSize(boxFor(aspect, std::max(240, width() - 32), std::max(160, windowHeight / 3)));
}

// Brings the widgets in line with the state members and needs them all to exist. Exactly one of
// placeholder, result block and suggestions is made visible: the placeholder while generating
// without an image, the result as soon as there is an address, the suggestions otherwise.
void AiImageScreen::refresh()
{
    m_generate->setLoading(m_generating, QStringLiteral("Generating image…"));
    m_errorBox->setVisible(m_error.has_value());
    m_errorText->setText(m_error.value_or(QString()));
    m_placeholder->setVisible(m_generating && !m_imageUrl);
    m_result->setVisible(m_imageUrl.has_value());
    if (m_imageUrl)
        m_preview->setAddress(m_loader, *m_imageUrl);
    m_suggestions->setVisible(!m_imageUrl && !m_generating);
    m_regenerate->setEnabled(!m_generating);
    m_save->setLoading(m_saving, QStringLiteral("Saving…"));
    fitPreviewBoxes();
}

void AiImageScreen::selectStyle(const QString &key)
{
    m_styleKey = key;
    // The buttons sit in an exclusive group, where unchecking the checked one has no effect;
    // checking the tile with the matching key is what releases the old one.
    for (QAbstractButton *b : m_styles->buttons())
        b->setChecked(b->property("styleKey").toString() == key);
}

void AiImageScreen::selectSize(int index)
{
    // An index outside the list is ignored, so that m_sizeIndex stays valid for the at() calls
    // that use it.
    if (index < 0 || index >= ai_image::sizes().size())
        return;
    m_sizeIndex = index;
    m_sizes->button(index)->setChecked(true);
    refresh();
}

void AiImageScreen::takeSuggestion(const QString &suggestion)
{
    m_prompt->setPlainText(ai_image::suggestionPrompt(suggestion));
    m_prompt->clearFocus();
}

// Ends a run as well as showing the text: because m_generating is cleared here, the failure paths
// of generate() can finish with this one call. An image address that is still set is left alone.
void AiImageScreen::setError(const QString &text)
{
    m_error = text;
    m_generating = false;
    refresh();
}

void AiImageScreen::snack(const QString &text, bool error)
{
    social::showMessage(this, text, error, m_clock);
}

QCoro::Task<> AiImageScreen::generate()
{
    // Both the main button and "Regenerate" lead here, and a second call during a run returns
    // without effect.
    if (m_generating)
        co_return;
    const QString prompt = m_prompt->toPlainText().trimmed();
    // The checks come before the reset below, so a prompt refused here shows its error while the
    // picture from the last run stays.
    if (prompt.isEmpty()) {
        setError(QStringLiteral("Please describe the image you want to create."));
        co_return;
    }
    if (ai_image::containsInappropriateContent(prompt)) {
        setError(QStringLiteral(
            "Your prompt contains content that isn't allowed. Please describe appropriate, professional imagery."));
        co_return;
    }
    // The screen can be closed while the request runs. The guard is tested after the wait, both in
    // the normal path and in the catch block, before a member is touched.
    QPointer self = this;
    m_generating = true;
    m_error.reset();
    m_imageUrl.reset();
    refresh();
    const ai_image::Size size = ai_image::sizes().at(m_sizeIndex);
    // The request takes the prompt, style and size as they are now; later changes to the field or
    // the tiles do not affect it. The locals live in the coroutine's frame and so stay valid
    // across the wait.
    const JsonObjectBuilder body{{QStringLiteral("prompt"), prompt},
                                 {QStringLiteral("style"), m_styleKey},
                                 {QStringLiteral("width"), size.width},
                                 {QStringLiteral("height"), size.height}};
    const FunctionsClient functions = m_client->functions();
    const QString name = QStringLiteral("generate_ai_image");
    try {
        QCoro::Task<FunctionResponse> call = functions.invoke(name, body);
        const FunctionResponse reply = co_await std::move(call);
        if (!self)
            co_return;
        const auto outcome = ai_image::generationOutcome(reply);
        // A refusal is an ordinary reply, not an exception, and its text is shown as it stands,
        // while exceptions get the prefix "Error: ".
        if (const auto *refused = std::get_if<ai_image::Refused>(&outcome)) {
            setError(refused->error);
        } else {
            m_imageUrl = std::get<ai_image::Generated>(outcome).imageUrl;
            m_generating = false;
            refresh();
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        setError(QStringLiteral("Error: ") + vormeld::errorText(e));
    }
}

QCoro::Task<> AiImageScreen::saveImage()
{
    if (!m_imageUrl || m_saving)
        co_return;
    QPointer self = this;
    m_saving = true;
    refresh();
    // The coroutine holds its own copies of the address and the loader, since another run may
    // clear m_imageUrl during the download and the screen itself may go.
    const QString address = *m_imageUrl;
    const std::shared_ptr<ImageLoader> loader = m_loader;
    SaveFileRequest request;
    request.dialogTitle = QStringLiteral("Save image");
    request.objectName = QStringLiteral("saveImageDialog");
    request.nameFilter = QStringLiteral("PNG Image (*.png)");
    request.defaultSuffix = QStringLiteral("png");
    request.proposedName = ai_image::proposedFileName(m_clock.nowMs());
    std::optional<QString> failure;
    std::optional<QString> saved;
    try {
        // The bytes are fetched before the dialog opens, so a failed download is reported without
        // asking for a file name first.
        QCoro::Task<QByteArray> download = loader->fetchBytes(QUrl(address));
        const QByteArray bytes = co_await std::move(download);
        if (!self)
            co_return;
        QCoro::Task<std::optional<QString>> dialog = saveBytesWithDialog(this, request, bytes);
        saved = co_await std::move(dialog);
        if (!self)
            co_return;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        failure = vormeld::errorText(e);
    }
    // Success, failure and a dialog that yields no path all pass here, so the button leaves its
    // loading state after each of them. A failure gives the error message, a saved path the file's
    // name, and with neither no message appears.
    m_saving = false;
    refresh();
    if (failure)
        snack(QStringLiteral("Save failed: ") + *failure, true);
    else if (saved)
        snack(QStringLiteral("Saved to ") + ai_image::savedFileName(*saved));
}

// Leaves the page with the image address as the argument of pop(). The second test repeats the
// rule that hides the button, so a direct call does nothing either.
void AiImageScreen::useInPost()
{
    if (!m_imageUrl || !m_showUseInPost)
        return;
    m_container.read(routerProvider)->pop(*m_imageUrl);
}

void AiImageScreen::report()
{
    // Opens the support page with a category and a context built from the present text of the
    // prompt field; nothing is sent from here.
    const QVariantMap extra{{QStringLiteral("category"), ai_image::kReportCategory},
                            {QStringLiteral("context"), ai_image::reportContext(m_prompt->toPlainText().trimmed())}};
    m_container.read(routerProvider)->push(QStringLiteral("/support"), extra);
}

QDialog *ai_image::showFullscreenImage(QWidget *over, const std::shared_ptr<ImageLoader> &loader, const QString &address)
{
    // The dialog deletes itself when closed, so a caller that keeps the returned pointer must
    // guard it.
    auto *dialog = new QDialog(over->window());
    dialog->setObjectName(QStringLiteral("fullscreenImage"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Generated Image"));
    dialog->setStyleSheet(QStringLiteral("QDialog#fullscreenImage { background: black; }"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget;
    bar->setStyleSheet(QStringLiteral("background: black;"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("closeFullscreen"));
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(icons::appIcon(AppIcon::Close, Qt::white));
    icons::setIconSize(close, QSize(22, 22));
    close->setAutoRaise(true);
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::close);
    barRow->addWidget(close);
    auto *title = style::plainLabel(QStringLiteral("Generated Image"), 17, QFont::DemiBold);
    title->setStyleSheet(QStringLiteral("color: white;"));
    barRow->addWidget(title, 1);
    column->addWidget(bar);
    auto *view = new ai_image::ZoomPanView;
    column->addWidget(view, 1);
    // The view shows its loader until this answer arrives; a missing image is passed on as a null
    // one, which setImage() turns into the failure text.
    loader->load(QUrl(address), view, [view](const std::optional<QImage> &image) {
        view->setImage(image.value_or(QImage()));
    });
    // Placing the dialog over the window first makes it go full screen on the monitor where that
    // window is.
    if (QWidget *top = over->window())
        dialog->setGeometry(top->geometry());
    dialog->setWindowState(Qt::WindowFullScreen);
    dialog->open();
    // open() returns at once, and with the focus set here the view takes plus and minus without a
    // click.
    view->setFocus();
    return dialog;
}

QDialog *AiImageScreen::showFullscreen()
{
    if (!m_imageUrl)
        return nullptr;
    return ai_image::showFullscreenImage(this, m_loader, *m_imageUrl);
}

void registerAiImageScreen(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("AiImageScreen"), [](const RouteMatch &match, ProviderContainer &c) {
        // The screen is made without a parent, so whoever calls the factory has to take it over;
        // the route's arguments decide whether "Use in Post" appears.
        return new AiImageScreen(c, screenArguments(match).showUseInPost);
    });
}

} // namespace vormeld
