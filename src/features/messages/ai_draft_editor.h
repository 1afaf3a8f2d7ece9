#pragma once

#include "platform/backend/json.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace vormeld {

class ProviderContainer;

// The panel of the conversation page that shows the newest AI draft for the user
// to edit, approve, regenerate or dismiss (45 % of the window's height, dark
// blue-grey).
//
// - Every change of the text is stored in the draft row as the whole text; the
//   updates of one draft go out one after another in the order of the changes,
//   so the stored text always ends on the newest one.
// - Approve stores the trimmed text as an AI message, deletes the
//   conversation's drafts, switches its editor off and hands the text to the
//   approval action.
// - Regenerate deletes the drafts and asks the backend for a new one; the editor
//   stays switched on, so the new draft shows in a new editor.
// - Dismiss deletes the drafts and switches the editor off.
// Each action empties the draft list, so the page usually drops the editor
// while the action still runs; the action finishes without it. A failed
// regeneration is reported on the page as long as the page is there.
class AiDraftEditor : public QFrame
{
    Q_OBJECT
public:
    // Given the approved text, trimmed; run after an approval has been stored,
    // also when the editor has gone by then.
    using ApprovalAction = std::function<void(const QString &approvedText)>;

    // `draft` is a row of `ai_drafts`; its `draft_text` fills the field once.
    // `page` (may be null) reports a regeneration's failure after the editor has
    // gone.
    AiDraftEditor(const Row &draft, const QString &conversationId, ApprovalAction onApproved,
                  ProviderContainer &container, QWidget *page, QWidget *parent = nullptr);

    // A newer draft of the conversation: later edits and an approval go to it;
    // the field keeps the text that is in it.
    void setDraft(const Row &draft);
    const Row &draft() const { return m_draft; }
    QString conversationId() const { return m_conversationId; }
    // An approval, regeneration or dismissal is running.
    bool isBusy() const { return m_approving || m_regenerating || m_dismissing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _approve();
    QCoro::Task<> _regenerate();
    QCoro::Task<> _cancel();
    // Deletes every draft of the conversation, then reads the draft list afresh.
    // Needs no editor: the actions go on after the page has dropped theirs.
    static QCoro::Task<> _deleteAllDrafts(ProviderContainer &container, QString conversationId);

    void textEdited();
    void showBusy();
    void applyLook();
    void fitHeight();

    Row m_draft;
    const QString m_conversationId;
    const ApprovalAction m_onApproved;
    ProviderContainer &m_container;
    const QPointer<QWidget> m_page;
    QPointer<QWidget> m_window; // whose height sets the editor's

    QLabel *m_title;
    QPlainTextEdit *m_field;
    QStackedWidget *m_footer; // the buttons, or the loader while an action runs
    QWidget *m_buttons;
    QWidget *m_loader;
    QPushButton *m_approve;
    QPushButton *m_regenerate;
    QPushButton *m_dismiss;

    QString m_storedText; // the text of the last change sent
    bool m_approving = false;
    bool m_regenerating = false;
    bool m_dismissing = false;
};

} // namespace vormeld
