/*
 * Makes the labels, buttons, fields and scroll areas for the social pages, shows their messages
 * and runs their image picking. The widgets are created without a parent, so the caller must place
 * them in a layout or give them one. The two pick functions are coroutines that turn picked images
 * into MediaFile values and report a failed pick themselves through showMessage(), so their
 * callers see only a result or an empty one.
 */
#include "features/social/social_buttons.h"

#include "data/repositories/social_posts_repository.h"
#include "platform/error/error.h"
#include "platform/files/image_picker.h"
#include "router/router_provider.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/loading_button.h"
#include "ui/widgets/message_bar.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace vormeld::social {

QLabel *sectionLabel(const QString &text)
{
    auto *label = style::plainLabel(text, 13, QFont::Bold);
    label->setObjectName(QStringLiteral("sectionLabel"));
    setTextColor(label, TextColor::Secondary);
    return label;
}

QToolButton *barButton(icons::AppIcon icon, const QString &tooltip, const char *objectName)
{
    auto *b = new QToolButton;
    b->setObjectName(QLatin1String(objectName));
    b->setToolTip(tooltip);
    b->setIcon(icons::appIcon(icon, Qt::white));
    icons::setIconSize(b, QSize(22, 22));
    b->setAutoRaise(true);
    return b;
}

// Whether there is a page to go back to is decided now, not at the click. The result is empty when
// there is none and must be tested before it is called. Otherwise it shares ownership of the
// router.
std::function<void()> backToPreviousPage(ProviderContainer &container)
{
    const std::shared_ptr<Router> router = container.read(routerProvider);
    if (!router || !router->canPop())
        return {};
    return [router] { router->pop(); };
}

QScrollArea *pageScroll(const char *objectName)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QLatin1String(objectName));
    // The content follows the viewport's width, which is why the horizontal bar can be off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the background behind the scroll area show through.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QPlainTextEdit *filledEditField(const char *objectName, const QString &hint, int lines)
{
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(QLatin1String(objectName));
    edit->setPlaceholderText(hint);
    // Tab moves to the next field instead of typing a tab character.
    edit->setTabChangesFocus(true);
    // Room for `lines` rows plus 22 pixels for padding and border: at a line spacing of 17, four
    // rows give 68 + 22 = 90.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 22);
    const VormeldAdaptive adaptive(edit);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 12px; "
                                       "padding: 4px 6px; } QPlainTextEdit:focus { border: 1.5px solid %3; }")
                            .arg(style::css(adaptive.inputFill()), style::css(style::withAlpha(adaptive.borderNormal(), 0.4)),
                                 style::css(style::currentScheme().primary)));
    return edit;
}

void showMessage(QWidget *anchor, const QString &text, bool error, Clock &clock)
{
    if (error) {
        MessageBar::show(anchor, text, MessageBarOptions::errorUntilClosed(), clock);
        return;
    }
    MessageBarOptions options;
    options.duration = std::chrono::seconds(3);
    MessageBar::show(anchor, text, options, clock);
}

namespace {

// Photos for a post: at most 1920 wide at quality 85.
ImagePickOptions postImageOptions(int maxCount)
{
    ImagePickOptions options;
    options.maxWidth = 1920;
    options.quality = 85;
    options.maxCount = maxCount;
    return options;
}

} // namespace

// An empty result can mean a cancelled pick, a failed one or an anchor that is gone; only the
// failure shows a message. `picker` must not be null.
QCoro::Task<std::optional<MediaFile>> pickPostImage(QWidget *anchor, ImagePicker *picker, Clock &clock)
{
    // The anchor may be destroyed while the picker is open. After the await only this guard may be
    // used, never `anchor`.
    QPointer<QWidget> guard = anchor;
    std::optional<PickedImage> picked;
    try {
        QCoro::Task<std::optional<PickedImage>> picking = picker->pickImage(anchor->window(), postImageOptions(1));
        picked = co_await std::move(picking);
    } catch (const std::exception &e) {
        if (guard)
            showMessage(guard, errorText(e), true, clock);
        co_return std::nullopt;
    }
    if (!guard || !picked)
        co_return std::nullopt;
    co_return MediaFile{picked->path, picked->fileName, picked->bytes, picked->mimeType};
}

// Expects at least one failure, which the caller checks. A single one is shown as it is; two give
// "2 files were not added:" followed by one line for each.
QString notAddedMessage(const QStringList &failures)
{
    if (failures.size() == 1)
        return failures.first();
    return QStringLiteral("%1 files were not added:\n").arg(failures.size()) + failures.join(QLatin1Char('\n'));
}

// Unlike the single pick, this can succeed in part: readable images are returned even when others
// failed. If the anchor is gone, the images are dropped and an empty list is returned.
QCoro::Task<QList<MediaFile>> pickPostImages(QWidget *anchor, ImagePicker *picker, Clock &clock, int maxCount)
{
    QPointer<QWidget> guard = anchor;
    // The form's photos keep its "Max 50 MB per file": a larger file is refused before it is read.
    ImagePickOptions options = postImageOptions(maxCount);
    options.maxFileBytes = SocialPostsRepository::kUploadLimit;
    PickedImages picked;
    try {
        QCoro::Task<PickedImages> picking = picker->pickImages(anchor->window(), options);
        picked = co_await std::move(picking);
    } catch (const std::exception &e) {
        if (guard)
            showMessage(guard, errorText(e), true, clock);
        co_return QList<MediaFile>();
    }
    QList<MediaFile> files;
    if (!guard)
        co_return files;
    // The files that could be read are kept; the others are named, all in one message.
    if (!picked.failures.isEmpty())
        showMessage(guard, notAddedMessage(picked.failures), true, clock);
    for (const PickedImage &image : std::as_const(picked.images))
        files.append(MediaFile{image.path, image.fileName, image.bytes, image.mimeType});
    co_return files;
}

QPushButton *actionButton(const QString &objectName, const QString &text, icons::AppIcon icon, ButtonStyle kind,
                          const QColor &iconColour)
{
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setIcon(icons::appIcon(icon, iconColour));
    setButtonStyle(b, kind);
    return b;
}

LoadingButton *loadingActionButton(const QString &objectName, const QString &text, icons::AppIcon icon,
                                   ButtonStyle kind, const QColor &iconColour)
{
    auto *b = new LoadingButton(text, icons::appIcon(icon, iconColour), 16);
    b->setObjectName(objectName);
    setButtonStyle(b, kind);
    return b;
}

} // namespace vormeld::social
