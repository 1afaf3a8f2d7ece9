/*
 * Turns a screen name and a title into a registered page builder. The callback that placeholder
 * hands to the registry keeps both texts and calls placeholderPage with the route match and the
 * container. That function lays out a top bar and a centred card, and argumentLines supplies the
 * card's last label from the match. The returned page has no parent, so whoever receives it has to
 * take ownership.
 */
#include "features/placeholders/placeholder_screens.h"

#include "router/app_routes.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "ui/theme/style_roles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

namespace {

// A field without a value gives no line, while a field set to an empty string still gives its name
// and a colon, so the two can be told apart. An id of 7 and nothing else gives the single line
// "id: 7".
QStringList argumentLines(const ScreenArguments &args)
{
    QStringList lines;
    const auto text = [&lines](const char *name, const std::optional<QString> &value) {
        if (value)
            lines.append(QLatin1String(name) + QStringLiteral(": ") + *value);
    };
    text("id", args.id);
    text("threadId", args.threadId);
    text("uid", args.uid);
    text("subject", args.subject);
    text("from", args.from);
    text("category", args.category);
    text("context", args.context);
    if (args.showUseInPost)
        lines.append(QStringLiteral("showUseInPost: true"));
    return lines;
}

// QLabel guesses the format of its text by default. Route arguments end up here, so plain text is
// forced to show any tags in them literally.
QLabel *plainLabel(const QString &text, TextStyle style)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    setTextStyle(label, style);
    return label;
}

// A page that names itself and says it is not there yet. A page pushed over
// another keeps its way back.
QWidget *placeholderPage(const QString &screen, const QString &title, const RouteMatch &match,
                         ProviderContainer &container)
{
    const std::shared_ptr<Router> router = container.read(routerProvider);
    auto *page = new QWidget;
    page->setObjectName(screen);

    auto *bar = new QWidget;
    setSurfaceRole(bar, SurfaceRole::TopBar);
    auto *barLayout = new QHBoxLayout(bar);
    // Read once while the page is built, so the back button does not follow later changes of the
    // route stack.
    const bool pushed = router->canPop();
    barLayout->setContentsMargins(pushed ? 8 : 16, 8, 16, 8);
    if (pushed) {
        auto *back = new QToolButton;
        back->setObjectName(QStringLiteral("placeholderBack"));
        back->setText(QStringLiteral("←"));
        back->setToolTip(QStringLiteral("Back"));
        // With the page as context the connection ends when the page is destroyed. The captured
        // shared pointer keeps the router alive until then.
        QObject::connect(back, &QToolButton::clicked, page, [router] { router->pop(); });
        barLayout->addWidget(back);
    }
    auto *heading = new QLabel(title);
    setSurfaceRole(heading, SurfaceRole::TopBarTitle);
    barLayout->addWidget(heading, 1);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("placeholderCard"));
    setSurfaceRole(card, SurfaceRole::Card);
    card->setMinimumWidth(400);
    card->setMaximumWidth(560);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(32, 28, 32, 28);
    cardLayout->setSpacing(8);
    auto *notice = plainLabel(QStringLiteral("This page is not available yet."), TextStyle::TitleMedium);
    notice->setObjectName(QStringLiteral("placeholderText"));
    cardLayout->addWidget(notice);
    auto *name = plainLabel(screen, TextStyle::BodySmall);
    setTextColor(name, TextColor::Caption);
    cardLayout->addWidget(name);
    const QStringList lines = argumentLines(screenArguments(match));
    if (!lines.isEmpty()) {
        auto *arguments = plainLabel(lines.join(u'\n'), TextStyle::BodySmall);
        arguments->setObjectName(QStringLiteral("placeholderArguments"));
        setTextColor(arguments, TextColor::Secondary);
        cardLayout->addWidget(arguments);
    }

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    // The free height is split one to two around the card: of 600 spare pixels, 200 go above it
    // and 400 below.
    layout->addStretch(1);
    layout->addWidget(card, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    return page;
}

[[maybe_unused]] void placeholder(ScreenRegistry &registry, const char *screen, const char *title)
{
    const QString name = QString::fromLatin1(screen);
    // Both texts are captured by value because the callback runs after this function has returned.
    registry.registerScreen(name, [name, title = QString::fromLatin1(title)](const RouteMatch &match,
                                                                          ProviderContainer &container) {
        return placeholderPage(name, title, match, container);
    });
}

} // namespace

void registerPlaceholderScreens(ScreenRegistry &registry)
{
    // Every screen of the route table stands now; a screen still to come is
    // registered here with placeholder(registry, "NameScreen", "Title").
    Q_UNUSED(registry)
}

} // namespace vormeld
