#pragma once

#include "platform/backend/json.h"
#include "platform/backend/row_list.h"
#include "platform/state/async_value.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vormeld {

class AiDraftEditor;
class ConfirmDialog;
class ExpiryBanner;
class MessageBubble;
class MessageComposer;
class ProviderContainer;
class ScreenRegistry;
class TtsService;

// The page of one AI Assist conversation ("/conversation/:id"): a header naming
// the customer and the subject with the save, voice and delete actions, the
// strip telling how long the conversation has left, its messages live as
// bubbles (newest at the bottom), the draft editor's place, and the composer.
//
// - Opening it deletes any AI drafts left in the conversation.
// - New messages scroll into view when the list was within 120 of the bottom;
//   further up, the view stays where it is.
// - With voice read-back on, an AI message is read aloud when it is the newest
//   message as the page opens, and when a message that arrives becomes the
//   newest: once per message per visit, never again for a resize, a theme
//   change or a stream event that leaves the newest message as it was.
// - The draft editor stands between the list and the composer while the
//   conversation's editor flag is on and a draft exists.
// - The save action writes the messages to a text file where the user chooses.
// - Closing it stops any speech.
class ConversationDetailScreen : public QWidget
{
    Q_OBJECT
public:
    // The distance from the bottom below which new messages are followed.
    static constexpr int kFollowDistance = 120;

    ConversationDetailScreen(const QString &conversationId, ProviderContainer &container, QWidget *parent = nullptr);
    ~ConversationDetailScreen() override;

    QString conversationId() const { return m_conversationId; }
    MessageComposer *composer() const { return m_composer; }
    // The bubbles of the message list, oldest first.
    QList<MessageBubble *> bubbles() const { return m_bubbles; }
    // The draft editor while one is shown, else null.
    AiDraftEditor *draftEditor() const;

Q_SIGNALS:
    // The page offers to send `text` by e-mail: after a draft was approved, even
    // when its editor has gone by then.
    void emailOffered(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildHeader();
    void applyHeaderLook();

    void showMessages(const AsyncValue<RowList> &messages);
    void showConversation(const AsyncValue<std::optional<Row>> &conversation);
    void showVoice(bool enabled);
    void refreshDraftArea();
    void refreshBanner();

    void _clearStaleDrafts();
    void _scrollToBottom(bool animate);
    bool _isNearBottom() const;
    void _handleMessageListChanged(int count);
    void syncBubbles(const RowList &rows);
    bool patchBubbles(const RowList &rows);
    MessageBubble *makeBubble(const Row &row);
    void readNewestAloud(const RowList &rows);
    QCoro::Task<> _toggleVoice();
    void _showDeleteDialog();
    QCoro::Task<> deleteConversation(QPointer<ConfirmDialog> dialog);
    // Announces the offer and opens the send-as-e-mail dialog for `text`.
    void _showSendEmailDialog(const QString &text);
    QCoro::Task<> _saveChatAsFile(QList<Row> messages, std::optional<QString> customerName,
                                  std::optional<QString> subject);

    const QString m_conversationId;
    ProviderContainer &m_container;
    const std::shared_ptr<TtsService> m_tts;

    // Header.
    QToolButton *m_back;
    QLabel *m_title;
    QLabel *m_subtitle;
    QToolButton *m_save;
    QToolButton *m_voice;
    QToolButton *m_delete;
    ExpiryBanner *m_banner;

    // Message area: the loader, the error text or the list.
    QStackedWidget *m_messageArea;
    QWidget *m_loading;
    QScrollArea *m_list;
    QVBoxLayout *m_listLayout;
    QList<MessageBubble *> m_bubbles;
    QHash<QString, MessageBubble *> m_bubbleByKey;
    RowList m_bubbleRows; // what m_bubbles show

    // The draft editor's place, shown while the editor flag is on and a draft exists.
    QWidget *m_draftArea;
    QPointer<AiDraftEditor> m_editor;
    MessageComposer *m_composer;

    std::optional<Row> m_conversation;
    RowList m_messages; // empty while loading or failed
    int m_lastCount = 0;
    bool m_stickToBottom = true;
    bool m_voiceOn = false;
    bool m_opened = false;
    bool m_closed = false;
    QString m_newestKey;
    QSet<QString> m_heardNewest; // messages that have been the newest during this visit
};

// Registers ConversationDetailScreen for "/conversation/:id".
void registerMessageScreens(ScreenRegistry &registry);

} // namespace vormeld
