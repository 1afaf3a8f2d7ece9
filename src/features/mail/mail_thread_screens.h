#pragma once

#include "features/mail/mail_ai_drafts.h"
#include "platform/state/async_value.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vormeld {

class ElidedLabel;
class LoadingButton;
class MailErrorView;
class MailTopBar;
class ProviderContainer;
class VormeldLoader;

// How the two thread pages' reply parts differ.
struct MailReplyStyle
{
    bool canRegenerate = true;     // the editor has "Regen"
    qreal loaderSize = 20;         // the editor's loaders
    QColor errorPanel;             // the bottom bar's error panel
    QColor errorPanelText;
};

// The reply editor of a thread page: a header ("AI Reply Draft", "To: " and
// the address), the draft in a field that is the user's once filled, the
// draft's error, and "Approve & Send", "Regen" (Gmail only) and "Dismiss".
// Each draft a generation delivers replaces the field's text once; from then
// on every edit goes back as the draft text and the field is not reloaded,
// until the next generation starts or the draft is dismissed.
//
// Children by objectName: "draftTitle", "draftTo", "draftField",
// "draftLoader", "draftError", "approveButton", "regenButton",
// "dismissButton", "draftBusy".
class MailDraftEditor : public QWidget
{
    Q_OBJECT
public:
    explicit MailDraftEditor(const MailReplyStyle &style, QWidget *parent = nullptr);
    void showDraft(const MailAiDraftState &draft);
    QPlainTextEdit *field() const { return m_field; }

signals:
    void edited(const QString &text);
    void approveClicked();
    void regenClicked();
    void dismissClicked();

private:
    bool m_filled = false;
    ElidedLabel *m_title;
    ElidedLabel *m_to;
    QStackedWidget *m_middle;
    QPlainTextEdit *m_field;
    QLabel *m_error;
    QWidget *m_buttons;
    QWidget *m_busy;
};

// The bar under a thread: the draft's error, and "AI Draft Reply", which reads
// "Generating…" and is disabled while a draft is being generated.
//
// Children by objectName: "bottomError", "draftReplyButton".
class MailDraftBottomBar : public QWidget
{
    Q_OBJECT
public:
    explicit MailDraftBottomBar(const MailReplyStyle &style, QWidget *parent = nullptr);
    void showDraft(const MailAiDraftState &draft);

signals:
    void generateClicked();

private:
    QLabel *m_error;
    LoadingButton *m_button;
};

// What both thread pages do: the top bar with the subject and the sender's
// name, the body by the state of the fetch (loader, error with "Retry", or the
// cards with the reply editor and the bottom bar), and the reply actions. The
// editor stands between the cards and the bottom bar, 0.42 of the window's
// height, while a draft is held or being generated.
class MailThreadPage : public QWidget
{
    Q_OBJECT
public:
    MailDraftEditor *editor() const { return m_editor; }
    MailDraftBottomBar *bottomBar() const { return m_bottomBar; }

protected:
    MailThreadPage(const QString &fallbackTitle, const std::optional<QString> &subject,
                   const std::optional<QString> &from, const MailReplyStyle &style, ProviderContainer &container,
                   QWidget *parent);

    void showFetch(const AsyncValue<QVariantMap> &fetch);
    void showDraft(const MailAiDraftState &draft);
    void resizeEvent(QResizeEvent *event) override;

    virtual QList<QWidget *> cardsOf(const QVariantMap &loaded) = 0;
    virtual void retry() = 0;
    virtual void generate() = 0;
    virtual QCoro::Task<bool> send() = 0;
    virtual void updateDraft(const QString &text) = 0;
    virtual void dismiss() = 0;
    // After a sent reply, while the page is open.
    virtual void afterSent() = 0;

    ProviderContainer &m_container;
    QVariantMap m_loaded;

private:
    QCoro::Task<> approve();
    void showCards();
    void placeEditor();

    MailTopBar *m_bar;
    QStackedWidget *m_body;
    QWidget *m_loading;
    MailErrorView *m_error = nullptr;
    QWidget *m_thread;
    QVBoxLayout *m_cards;
    MailDraftEditor *m_editor;
    MailDraftBottomBar *m_bottomBar;
};

// "/gmail/:threadId": the thread's messages, each in a card that folds, and the
// AI reply sent into the thread. Opening it marks the thread read.
class GmailThreadScreen final : public MailThreadPage
{
    Q_OBJECT
public:
    GmailThreadScreen(QString threadId, std::optional<QString> subject, std::optional<QString> from,
                      ProviderContainer &container, QWidget *parent = nullptr);

private:
    QList<QWidget *> cardsOf(const QVariantMap &loaded) override;
    void retry() override;
    void generate() override;
    QCoro::Task<bool> send() override;
    void updateDraft(const QString &text) override;
    void dismiss() override;
    void afterSent() override;

    const QString m_threadId;
};

// "/mail/domain/:uid": one message of the own-domain mailbox and the AI reply
// sent through it. Opening it marks the message read; a sent reply reloads the
// mailbox.
class DomainMailThreadScreen final : public MailThreadPage
{
    Q_OBJECT
public:
    DomainMailThreadScreen(QString uid, std::optional<QString> subject, std::optional<QString> from,
                           ProviderContainer &container, QWidget *parent = nullptr);

private:
    QList<QWidget *> cardsOf(const QVariantMap &loaded) override;
    void retry() override;
    void generate() override;
    QCoro::Task<bool> send() override;
    void updateDraft(const QString &text) override;
    void dismiss() override;
    void afterSent() override;

    const QString m_uid;
};

} // namespace vormeld
