#pragma once

#include "platform/state/providers.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace vormeld {

class BusyButton;
class ProviderContainer;
class ScreenRegistry;

// The support address (SUPPORT_EMAIL of the ".env", else the build's default);
// the start routine sets it.
inline const auto supportEmailProvider = Provider<QString>([](Ref &) { return QString(); });

// "Contact Support": an issue type and a description, sent to the support
// address through the connected own-domain mailbox, or else handed to the
// user's mail program as a "mailto:" link.
class ContactSupportScreen : public QWidget
{
    Q_OBJECT
public:
    ContactSupportScreen(ProviderContainer &container, std::optional<QString> category = std::nullopt,
                         std::optional<QString> context = std::nullopt, QWidget *parent = nullptr);

    static const QStringList &issueCategories();

    QString selectedCategory() const;
    bool isSending() const { return m_sending; }
    bool isSent() const { return m_sent; }
    QString successText() const;
    QString successTitle() const;

    QCoro::Task<> _send();

private:
    void showState();
    // The success page for a message the mailbox sent, or one the mail program opened with.
    void showOutcome(bool sent);
    void _showError();

    ProviderContainer &m_container;
    QString m_supportEmail;
    QComboBox *m_category;
    QPlainTextEdit *m_description;
    QLabel *m_descriptionError;
    QLabel *m_hint;
    BusyButton *m_send;
    QStackedWidget *m_pages;
    QLabel *m_successIcon;
    QLabel *m_successTitle;
    QLabel *m_successText;
    bool m_sending = false;
    bool m_sent = false;
};

// "/support" and "/team".
void registerAccountScreens(ScreenRegistry &registry);

} // namespace vormeld
