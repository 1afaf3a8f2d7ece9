// Renders a sample page of the widget kit in a few presets to PNG files, to look
// at: vormeld-ui-gallery [output folder, default /tmp/ui-shots]. Runs offscreen.

#include "ui/theme/app_theme_config.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/labeled_text_field.h"
#include "ui/widgets/loading_button.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/vormeld_background.h"
#include "ui/widgets/vormeld_loader.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vormeld;

namespace {

// Takes the text as plain, so a caption that happens to hold markup is shown letter by letter.
// Word wrap makes the height depend on the width, so a narrow column gives more lines instead of a
// wider window.
QLabel *label(const QString &text, TextStyle style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    setTextStyle(l, style);
    return l;
}

// Created without a parent. The button gets one when the layout it is added to belongs to a
// widget, so a button that is never added to a layout would have no owner.
QPushButton *button(const QString &text, ButtonStyle style)
{
    auto *b = new QPushButton(text);
    setButtonStyle(b, style);
    return b;
}

// Builds the page from top to bottom: bar, tabs, then a body with a wide card and a narrow side
// column. Nothing is connected to a signal, so the states shown (error, busy, disabled) are set by
// hand. The page comes back without a parent, and the caller has to hand it to an owner.
QWidget *samplePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget;
    setSurfaceRole(bar, SurfaceRole::TopBar);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 6, 8, 6);
    auto *back = new QToolButton;
    back->setText(QStringLiteral("←"));
    auto *title = new QLabel(QStringLiteral("Customers"));
    setSurfaceRole(title, SurfaceRole::TopBarTitle);
    barLayout->addWidget(back);
    // The title alone has a stretch factor, so it takes the spare width and keeps the two tool
    // buttons at the ends of the bar.
    barLayout->addWidget(title, 1);
    barLayout->addWidget(new QToolButton);
    layout->addWidget(bar);

    auto *tabs = new QTabBar;
    tabs->addTab(QStringLiteral("Conversations"));
    tabs->addTab(QStringLiteral("Invoices"));
    tabs->addTab(QStringLiteral("Appointments"));
    layout->addWidget(tabs);

    auto *body = new QWidget;
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(24, 24, 24, 24);
    bodyLayout->setSpacing(24);
    // The body takes the height that the bar and the tabs leave over.
    layout->addWidget(body, 1);

    auto *card = new QFrame;
    setSurfaceRole(card, SurfaceRole::Card);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 20, 20, 20);
    cardLayout->setSpacing(12);
    cardLayout->addWidget(label(QStringLiteral("Acme Plumbing"), TextStyle::TitleLarge, card));
    auto *secondary = label(QStringLiteral("Company · 3 members · since March"), TextStyle::BodyMedium, card);
    setTextColor(secondary, TextColor::Secondary);
    cardLayout->addWidget(secondary);
    auto *email = new LabeledTextField(QStringLiteral("Email"));
    email->lineEdit()->setPlaceholderText(QStringLiteral("name@example.com"));
    cardLayout->addWidget(email);
    auto *password = new LabeledTextField(QStringLiteral("Password"));
    password->setPasswordField(true);
    password->lineEdit()->setText(QStringLiteral("secret"));
    // The message is simply put in. It isn't worked out from the text above, so a filled field and
    // an error can be seen together.
    password->setError(QStringLiteral("Password cannot be empty"));
    cardLayout->addWidget(password);
    auto *errorBox = new ErrorBox;
    errorBox->setText(QStringLiteral("duplicate key value violates unique constraint"));
    cardLayout->addWidget(errorBox);
    // This layout has no widget of its own yet. The four buttons become children of the card once
    // addLayout() below joins it to the card's layout.
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(button(QStringLiteral("Cancel"), ButtonStyle::Text));
    buttons->addWidget(button(QStringLiteral("Outlined"), ButtonStyle::Outlined));
    buttons->addWidget(button(QStringLiteral("Elevated"), ButtonStyle::Elevated));
    buttons->addWidget(button(QStringLiteral("Save"), ButtonStyle::Filled));
    cardLayout->addLayout(buttons);
    auto *disabled = button(QStringLiteral("Create Account"), ButtonStyle::Filled);
    disabled->setEnabled(false);
    // Puts a layout on the button itself so that the loader sits in its middle, which gives the
    // look of a filled button at work. The text is cleared afterwards, since it would otherwise be
    // painted behind the loader.
    auto *small = new QHBoxLayout(disabled);
    small->addWidget(new VormeldLoader(20), 0, Qt::AlignCenter);
    disabled->setText({});
    cardLayout->addWidget(disabled);
    cardLayout->addStretch();
    // Card and side column share the width 3 to 2. A body 1000 pixels wide leaves 1000 - 48 for
    // margins - 24 for spacing = 928, so about 557 and 371, as long as the minimum sizes allow it.
    bodyLayout->addWidget(card, 3);

    auto *side = new QVBoxLayout;
    auto *subtle = new QFrame;
    setSurfaceRole(subtle, SurfaceRole::CardSubtle);
    auto *subtleLayout = new QVBoxLayout(subtle);
    subtleLayout->addWidget(label(QStringLiteral("Loading"), TextStyle::TitleMedium, subtle));
    subtleLayout->addWidget(new VormeldLoader(80), 0, Qt::AlignCenter);
    subtleLayout->addWidget(label(QStringLiteral("caption text, body small"), TextStyle::BodySmall, subtle));
    side->addWidget(subtle);
    side->addWidget(button(QStringLiteral("Delete"), ButtonStyle::Danger));
    side->addStretch();
    bodyLayout->addLayout(side, 2);
    return page;
}

// Runs the event loop for about the given time, so that pending layouts, repaints and timers are
// handled before a grab. Without it a picture could show a half-finished state. The timer has the
// loop as its receiver, and exec() returns when it fires.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// Writes four pictures for each of four presets (page, sheet, dialog, busy dialog) and then one of
// button heights, 17 files in all. The names start with the preset id, as in green_ice-sheet.png,
// and existing files of the same name are replaced.
int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed. It also replaces a value set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/ui-shots");
    QDir().mkpath(out);

    for (const char *id : {"green_ice", "plain_dark", "purple_ice_dark", "plain_light"}) {
        applyTheme(app, AppThemeConfig::fromId(QString::fromLatin1(id)), textScaleFor(QStringLiteral("medium")));
        // The window lives for one pass of the loop, so each preset starts with newly built
        // widgets, created after its theme was applied.
        VormeldAppWrapper window(samplePage());
        window.resize(1000, 680);
        window.show();
        MessageBar::show(&window, QStringLiteral("Error generating draft: Exception: offline"),
                         {MessageKind::Error});
        settle(50);
        window.grab().save(out + QLatin1Char('/') + QLatin1String(id) + QStringLiteral(".png"));

        auto *sheet = new BottomSheet(&window);
        auto *content = new QWidget;
        auto *contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(24, 8, 24, 24);
        contentLayout->addWidget(label(QStringLiteral("Connect Domain Email"), TextStyle::TitleLarge, content));
        contentLayout->addWidget(new LabeledTextField(QStringLiteral("Email address")));
        contentLayout->addWidget(button(QStringLiteral("Connect"), ButtonStyle::Filled));
        sheet->setContent(content);
        sheet->open();
        // The grab shows whatever the sheet looks like after this wait. An opening animation that
        // takes longer than 400 ms would be caught midway, so raise the two together.
        settle(400);
        window.grab().save(out + QLatin1Char('/') + QLatin1String(id) + QStringLiteral("-sheet.png"));

        // Declared after the window and therefore destroyed before it. In the other order the
        // window would delete this child, which lives on the stack and isn't its to free.
        ConfirmDialog dialog(QStringLiteral("Delete Conversation"),
                             QStringLiteral("Are you sure you want to delete this conversation?\n\n"
                                            "All messages will be permanently removed and cannot be recovered."),
                             QStringLiteral("Delete"), &window);
        // Must return at once, unlike exec(), because the grabs below need the dialog while it is
        // open.
        dialog.open();
        settle(50);
        // The dialog is grabbed by itself, since a grab of the window leaves out other top-level
        // windows.
        dialog.grab().save(out + QLatin1Char('/') + QLatin1String(id) + QStringLiteral("-dialog.png"));
        dialog.setBusy(true);
        settle(50);
        dialog.grab().save(out + QLatin1Char('/') + QLatin1String(id) + QStringLiteral("-dialog-busy.png"));
    }

    // Buttons with heights of their own next to the height they show, after a
    // theme change and a style sheet of their own.
    applyTheme(app, AppThemeConfig::fromId(QStringLiteral("green_ice")), 1.0);
    QWidget heights;
    auto *rows = new QVBoxLayout(&heights);
    QList<std::pair<QPushButton *, QLabel *>> shown;
    // Adds one line with a caption and a button, and remembers the pair so that the measured
    // height can be appended later. The minimum caption width lets the buttons start at the same
    // place as long as no caption needs more than 320 pixels.
    const auto addRow = [&](const QString &what, QPushButton *b) {
        auto *row = new QHBoxLayout;
        auto *text = new QLabel(what);
        text->setMinimumWidth(320);
        row->addWidget(text);
        row->addWidget(b, 1);
        rows->addLayout(row);
        shown.append({b, text});
    };
    addRow(QStringLiteral("no height of its own (40)"), button(QStringLiteral("Save"), ButtonStyle::Filled));
    auto *fixed = button(QStringLiteral("Generate with AI"), ButtonStyle::Filled);
    setFixedButtonHeight(fixed, 48);
    addRow(QStringLiteral("fixed 48"), fixed);
    auto *minimum = button(QStringLiteral("Copy"), ButtonStyle::Outlined);
    setButtonMinimumHeight(minimum, 44);
    addRow(QStringLiteral("minimum 44"), minimum);
    // Gets no button style. Its own sheet is set after the minimum height, so the picture shows
    // whether the 42 survives a later setStyleSheet().
    auto *ownSheet = new QPushButton(QStringLiteral("Delete Account"));
    setButtonMinimumHeight(ownSheet, 42);
    ownSheet->setStyleSheet(QStringLiteral("QPushButton { color: #E53935; border: 1px solid #E57373; "
                                           "border-radius: 10px; background: transparent; padding: 6px 12px; }"));
    addRow(QStringLiteral("minimum 42, a sheet of its own"), ownSheet);
    // The counterpart to the "fixed 48" row: the same number, but set with the plain QWidget call.
    // The caption expects the application's style sheet to win, with 40.
    auto *plainFixed = button(QStringLiteral("setFixedHeight(48) alone"), ButtonStyle::Tonal);
    plainFixed->setFixedHeight(48);
    addRow(QStringLiteral("QWidget setter only (the sheet's 40)"), plainFixed);
    auto *loading = new LoadingButton(QStringLiteral("Generate Image"), QIcon(), 16);
    setButtonStyle(loading, ButtonStyle::Filled);
    setFixedButtonHeight(loading, 50);
    loading->setLoading(false, QStringLiteral("Generating image…"));
    addRow(QStringLiteral("loading button, fixed 50"), loading);
    rows->addStretch();
    heights.resize(760, 400);
    heights.show();
    // Switches to another preset and back while the window is visible, so the buttons are restyled
    // twice after their heights were set. Ending on the first preset keeps the colours as they
    // were.
    applyTheme(app, AppThemeConfig::fromId(QStringLiteral("plain_light")), 1.0);
    applyTheme(app, AppThemeConfig::fromId(QStringLiteral("green_ice")), 1.0);
    settle(100);
    // Heights are read only after the wait above, when the new styles and the layout have taken
    // effect. A row then reads, for example, "fixed 48 → 48 high". The number is filled into the
    // suffix alone, so a percent sign in a caption would stay untouched.
    for (const auto &[b, text] : shown)
        text->setText(text->text() + QStringLiteral(" → %1 high").arg(b->height()));
    // The captions have just grown, so the layout needs another turn before the picture is taken.
    settle(50);
    heights.grab().save(out + QStringLiteral("/button-heights.png"));
    return 0;
}
