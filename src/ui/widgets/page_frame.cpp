/*
 * Builds the two common pieces of a page: the top bar with title and optional back button, and the
 * empty column laid on the background widget. Both hand back pointers for the caller to fill in
 * further.
 */
#include "ui/widgets/page_frame.h"

#include "ui/theme/style_roles.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/vormeld_background.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

PageBar pageTopBar(const QString &title, std::function<void()> onBack)
{
    // Value-initialised, so `back` stays null when no back button is made.
    PageBar parts{};
    // Created without a parent: the caller has to put the bar into a layout or give it a parent.
    parts.bar = new QFrame;
    setSurfaceRole(parts.bar, SurfaceRole::TopBar);
    parts.row = new QHBoxLayout(parts.bar);
    parts.row->setContentsMargins(8, 8, 16, 8);
    if (onBack) {
        parts.back = new QToolButton;
        parts.back->setObjectName(QStringLiteral("backButton"));
        parts.back->setToolTip(QStringLiteral("Back"));
        parts.back->setIcon(icons::appIcon(icons::AppIcon::ArrowBack, Qt::white));
        icons::setIconSize(parts.back, QSize(22, 22));
        parts.back->setAutoRaise(true);
        // The button is also the context object, so the connection and the callback it holds end
        // with it.
        QObject::connect(parts.back, &QToolButton::clicked, parts.back, std::move(onBack));
        parts.row->addWidget(parts.back);
    }
    parts.title = new QLabel(title);
    setSurfaceRole(parts.title, SurfaceRole::TopBarTitle);
    parts.row->addWidget(parts.title, 1);
    return parts;
}

QVBoxLayout *pageColumnOnBackground(QWidget *owner)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // `owner` must not have a layout yet, as Qt does not install a second one.
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VormeldBackground(page, owner));
    return column;
}

} // namespace vormeld
