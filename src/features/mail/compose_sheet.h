#pragma once

#include "features/mail/mail_outbox.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vormeld {

class BottomSheet;
class ElidedLabel;
class LoadingButton;
class ProviderContainer;

// A new e-mail, sent through the Gmail account or, under the domain flag, the
// own-domain mailbox, with the business signature of the settings. The AI
// panel drafts subject and text from a short description. A send closes the
// sheet and says "Email sent to <recipient>"; a failure stays with everything
// typed and shows "Failed to send: " and why. Closing drops what was typed; a
// call that completes afterwards shows nothing.
//
// Children by objectName: "toField", "subjectField", "messageField",
// "aiBar", "aiPanel", "promptField", "generateButton", "composeError",
// "accountBadge", "closeButton", "discardButton", "sendButton".
class GmailComposeScreen : public QWidget
{
    Q_OBJECT
public:
    GmailComposeScreen(bool domain, ProviderContainer &container, QWidget *parent = nullptr);

    bool isDomain() const { return m_domain; }
    bool isAiPanelOpen() const;
    QString errorText() const;

signals:
    void closeRequested();
    // After a successful send, with the trimmed recipient.
    void sent(const QString &recipient);

private:
    QCoro::Task<> _generateEmail();
    QCoro::Task<> _send();
    void setError(const QString &text);
    void setGenerating(bool generating);
    void setSending(bool sending);
    void showAddress();

    const bool m_domain;
    ProviderContainer &m_container;
    bool m_generating = false;
    bool m_sending = false;
    QLineEdit *m_to;
    QLineEdit *m_subject;
    QPlainTextEdit *m_message;
    QPlainTextEdit *m_prompt;
    QWidget *m_aiPanel;
    QLabel *m_aiArrow;
    LoadingButton *m_generate;
    QLabel *m_error;
    QWidget *m_badge;
    ElidedLabel *m_badgeText;
    QPushButton *m_discard;
    LoadingButton *m_send;
};

// Opens the compose sheet over `anchor`'s window and returns at once.
BottomSheet *showGmailCompose(QWidget *anchor, ProviderContainer &container, bool domain);

} // namespace vormeld
