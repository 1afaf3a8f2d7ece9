/*
 * Builds the small window that reports a failed start: a title, the error's text and a button that
 * ends the application. It needs an existing QApplication, whose quit slot the button calls.
 */
#include "app/start_failure_window.h"

#include "ui/theme/style_roles.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vormeld {

StartFailureWindow::StartFailureWindow(const QString &errorText, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("startFailureWindow"));
    setWindowTitle(QStringLiteral("Vormeld AI"));
    setMinimumWidth(420);

    auto *title = new QLabel(QStringLiteral("Vormeld AI could not start"));
    setTextStyle(title, TextStyle::TitleMedium);

    auto *text = new QLabel(errorText);
    text->setObjectName(QStringLiteral("startFailureText"));
    // Without this, QLabel would guess the format and could render an error containing tags as
    // rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *quit = new QPushButton(QStringLiteral("Quit"));
    quit->setObjectName(QStringLiteral("quitButton"));
    quit->setDefault(true);
    setButtonStyle(quit, ButtonStyle::Filled);
    connect(quit, &QPushButton::clicked, qApp, &QCoreApplication::quit);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(quit);

    // Installing the layout on this window makes it the parent of the labels and the button, which
    // were created without one and are deleted with it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addLayout(buttons);
}

} // namespace vormeld
