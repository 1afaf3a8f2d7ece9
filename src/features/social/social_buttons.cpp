#include "features/social/social_buttons.h"

#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/vormeld_loader.h"

#include <QLabel>
#include <QPlainTextEdit>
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
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    return b;
}

QScrollArea *pageScroll(const char *objectName)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QLatin1String(objectName));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QPlainTextEdit *filledEditField(const char *objectName, const QString &hint, int lines)
{
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(QLatin1String(objectName));
    edit->setPlaceholderText(hint);
    edit->setTabChangesFocus(true);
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

QPushButton *actionButton(const QString &objectName, const QString &text, icons::AppIcon icon, ButtonStyle kind,
                          const QColor &iconColour)
{
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setIcon(icons::appIcon(icon, iconColour));
    b->setProperty("idleIcon", QVariant::fromValue(b->icon()));
    setButtonStyle(b, kind);
    return b;
}

void setButtonBusy(QPushButton *b, bool busy, const QString &busyText)
{
    auto *loader = b->findChild<VormeldLoader *>(QStringLiteral("buttonLoader"));
    if (!loader) {
        loader = new VormeldLoader(16, b);
        loader->setObjectName(QStringLiteral("buttonLoader"));
        loader->hide();
    }
    if (!b->property("idleText").isValid())
        b->setProperty("idleText", b->text());
    b->setIcon(busy ? QIcon() : b->property("idleIcon").value<QIcon>());
    b->setText(busy && !busyText.isEmpty() ? QStringLiteral("     ") + busyText : b->property("idleText").toString());
    loader->setVisible(busy);
    if (busy) {
        const int textWidth = b->fontMetrics().horizontalAdvance(b->text());
        loader->move(std::max(8, (b->width() - textWidth) / 2 - 4), (b->height() - loader->height()) / 2);
        loader->raise();
    }
}

} // namespace vormeld::social
