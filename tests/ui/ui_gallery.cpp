// Renders a sample page of the widget kit in a few presets to PNG files, to look
// at: vormeld-ui-gallery [output folder, default /tmp/ui-shots]. Runs offscreen.

#include "ui/theme/app_theme_config.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/labeled_text_field.h"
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

QLabel *label(const QString &text, TextStyle style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    setTextStyle(l, style);
    return l;
}

QPushButton *button(const QString &text, ButtonStyle style)
{
    auto *b = new QPushButton(text);
    setButtonStyle(b, style);
    return b;
}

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
    password->setError(QStringLiteral("Password cannot be empty"));
    cardLayout->addWidget(password);
    auto *errorBox = new ErrorBox;
    errorBox->setText(QStringLiteral("duplicate key value violates unique constraint"));
    cardLayout->addWidget(errorBox);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(button(QStringLiteral("Cancel"), ButtonStyle::Text));
    buttons->addWidget(button(QStringLiteral("Outlined"), ButtonStyle::Outlined));
    buttons->addWidget(button(QStringLiteral("Elevated"), ButtonStyle::Elevated));
    buttons->addWidget(button(QStringLiteral("Save"), ButtonStyle::Filled));
    cardLayout->addLayout(buttons);
    auto *disabled = button(QStringLiteral("Create Account"), ButtonStyle::Filled);
    disabled->setEnabled(false);
    auto *small = new QHBoxLayout(disabled);
    small->addWidget(new VormeldLoader(20), 0, Qt::AlignCenter);
    disabled->setText({});
    cardLayout->addWidget(disabled);
    cardLayout->addStretch();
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

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/ui-shots");
    QDir().mkpath(out);

    for (const char *id : {"green_ice", "plain_dark", "purple_ice_dark", "plain_light"}) {
        applyTheme(app, AppThemeConfig::fromId(QString::fromLatin1(id)), textScaleFor(QStringLiteral("medium")));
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
        settle(400);
        window.grab().save(out + QLatin1Char('/') + QLatin1String(id) + QStringLiteral("-sheet.png"));

        ConfirmDialog dialog(QStringLiteral("Delete Conversation"),
                             QStringLiteral("Are you sure you want to delete this conversation?\n\n"
                                            "All messages will be permanently removed and cannot be recovered."),
                             QStringLiteral("Delete"), &window);
        dialog.open();
        settle(50);
        dialog.grab().save(out + QLatin1Char('/') + QLatin1String(id) + QStringLiteral("-dialog.png"));
        dialog.setBusy(true);
        settle(50);
        dialog.grab().save(out + QLatin1Char('/') + QLatin1String(id) + QStringLiteral("-dialog-busy.png"));
    }
    return 0;
}
