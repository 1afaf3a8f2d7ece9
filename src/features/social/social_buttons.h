#pragma once

#include "ui/theme/style_roles.h"
#include "ui/widgets/icons.h"

#include <QCoroTask>
#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

namespace vormeld {
class Clock;
class ImagePicker;
class LoadingButton;
class ProviderContainer;
struct MediaFile;
}

namespace vormeld::social {

// The small bold caption above a block of the post page and the creator.
QLabel *sectionLabel(const QString &text);
// A white icon button of a page's title bar.
QToolButton *barButton(icons::AppIcon icon, const QString &tooltip, const char *objectName);
// The way back of a pushed page: the router's pop, or nothing where there is
// no page to go back to.
std::function<void()> backToPreviousPage(ProviderContainer &container);
// The page's vertical scroll area, see-through, resizing its content.
QScrollArea *pageScroll(const char *objectName);
// A filled edit field with corners of 12, outlined in the primary colour when focused.
QPlainTextEdit *filledEditField(const char *objectName, const QString &hint, int lines);
// A plain message for 3 seconds, or a red one that stays until "✕  Close".
void showMessage(QWidget *anchor, const QString &text, bool error, Clock &clock);
// Lets the user pick one image for a post, scaled to at most 1920 wide at
// quality 85. Nothing when the user cancels, when `anchor` is gone by then, or
// when the picker fails: its error then shows on `anchor` until closed.
QCoro::Task<std::optional<MediaFile>> pickPostImage(QWidget *anchor, ImagePicker *picker, Clock &clock);
// The same for several photos in one choice, at most `maxCount`, in order;
// empty in the cases pickPostImage answers nothing. Files over the upload
// limit, unreadable or not images are left out and named in one error message
// (notAddedMessage); the others are kept.
QString notAddedMessage(const QStringList &failures);
QCoro::Task<QList<MediaFile>> pickPostImages(QWidget *anchor, ImagePicker *picker, Clock &clock, int maxCount);

// A button of the social pages with its icon.
QPushButton *actionButton(const QString &objectName, const QString &text, icons::AppIcon icon, ButtonStyle kind,
                          const QColor &iconColour);
// The same for work that takes a while: the loader (16) shows in the icon's
// place while it runs (LoadingButton::setLoading).
LoadingButton *loadingActionButton(const QString &objectName, const QString &text, icons::AppIcon icon,
                                   ButtonStyle kind, const QColor &iconColour);

} // namespace vormeld::social
