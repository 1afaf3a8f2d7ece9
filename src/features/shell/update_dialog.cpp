/*
 * Builds the modal window that offers a newer version and reports the user's choice through
 * signals. Clicks on its buttons are only passed on as updateNowClicked() and laterClicked(), so
 * what follows is up to the listener. Whether the update is forced is fixed at construction and
 * decides the window's close button, the "Later" button and what reject() does.
 */
#include "features/shell/update_dialog.h"

#include "ui/theme/style_roles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vormeld {

UpdateDialog::UpdateDialog(const QString &installedVersion, const QString &latestVersion, bool forced,
                           QWidget *parent)
    : QDialog(parent), m_forced(forced), m_updateNow(new QPushButton(QStringLiteral("Update Now")))
{
    setObjectName(QStringLiteral("updateDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    const QString title = QStringLiteral("Update Available");
    setWindowTitle(title);
    // Changing window flags hides a widget that is already shown, so this belongs here, before the
    // dialog is opened.
    if (forced)
        setWindowFlag(Qt::WindowCloseButtonHint, false);

    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("updateTitle"));
    setTextStyle(heading, TextStyle::HeadlineSmall);
    // Version texts come from the backend: plain text only.
    auto *text = new QLabel(QStringLiteral("Version ") + latestVersion
                            + QStringLiteral(" of Vormeld AI is ready to download.\nYou are currently on version ")
                            + installedVersion + QStringLiteral("."));
    text->setObjectName(QStringLiteral("updateText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    setTextStyle(text, TextStyle::BodyMedium);

    m_updateNow->setObjectName(QStringLiteral("updateNowButton"));
    setButtonStyle(m_updateNow, ButtonStyle::Filled);
    m_updateNow->setDefault(true);
    connect(m_updateNow, &QPushButton::clicked, this, &UpdateDialog::updateNowClicked);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    if (!forced) {
        m_later = new QPushButton(QStringLiteral("Later"));
        m_later->setObjectName(QStringLiteral("laterButton"));
        setButtonStyle(m_later, ButtonStyle::Text);
        connect(m_later, &QPushButton::clicked, this, &UpdateDialog::laterClicked);
        buttons->addWidget(m_later);
    }
    buttons->addWidget(m_updateNow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addLayout(buttons);
    setMinimumWidth(480);
}

void UpdateDialog::reject()
{
    // Escape and a close request both arrive here. A forced dialog ignores the call and stays
    // visible, and QDialog then refuses the close event as well; code that wants it gone must go
    // through accept() or done().
    if (!m_forced)
        QDialog::reject();
}

} // namespace vormeld
