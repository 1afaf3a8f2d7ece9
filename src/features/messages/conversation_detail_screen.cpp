/*
 * Shows one conversation and keeps it current by watching providers: the conversation row feeds
 * the title and the banner, the settings feed the voice button, the drafts and the editor flag
 * feed the draft area, and the messages feed the bubbles. The constructor builds the fixed widgets
 * before it shows the first watched value. A new message list goes through scrolling, bubble
 * matching and read-aloud in that order, and each step compares it with what the last list left
 * behind. Coroutines may outlive the page, so those that use it after a wait check a QPointer
 * first.
 */
#include "features/messages/conversation_detail_screen.h"

#include "data/core_providers.h"
#include "features/conversations/conversation_providers.h"
#include "features/conversations/conversation_retention.h"
#include "features/mail/send_message_email_dialog.h"
#include "features/messages/ai_draft_editor.h"
#include "features/messages/ai_draft_providers.h"
#include "features/messages/chat_export.h"
#include "features/messages/expiry_banner.h"
#include "features/messages/message_bubble.h"
#include "features/messages/message_composer.h"
#include "features/messages/message_providers.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/live_rows.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "services/settings/settings_providers.h"
#include "services/voice/tts_service.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/save_file_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace {

using namespace std::chrono_literals;

constexpr int kScrollMs = 300;
const QColor kDeleteRed(0xF4, 0x43, 0x36);

const QString kSender = QStringLiteral("sender");
const QString kContent = QStringLiteral("content");

// A message's identity in the list: its id, or its place when it has none.
QString rowKey(const Row &row, qsizetype index)
{
    const QString id = row.value(QStringLiteral("id")).toString();
    // A row at index 2 without an id gets "#2". Such a key belongs to the place, so a row inserted
    // before it hands the key to another message; syncBubbles() therefore compares text and kind
    // as well before it keeps a bubble.
    return id.isEmpty() ? QStringLiteral("#%1").arg(index) : id;
}

// The comparison is exact: a sender other than "user" and "ai", or a missing one, is Other. It has
// to draw the same lines as makeBubble(), because a bubble whose kind differs from this answer is
// replaced.
MessageBubble::Kind kindOf(const QString &sender)
{
    if (sender == QLatin1String("user"))
        return MessageBubble::Kind::User;
    return sender == QLatin1String("ai") ? MessageBubble::Kind::Ai : MessageBubble::Kind::Other;
}

// Drafts left from an earlier visit; a failure leaves them, and the editor
// simply shows the newest one when it is switched on.
QCoro::Task<> deleteDrafts(BackendClient *client, QString conversationId)
{
    try {
        // The coroutine holds its own copy of the id, as the page that asked may be gone before
        // the request ends. Nothing here refers to the page.
        const QueryBuilder remove =
            client->from(QStringLiteral("ai_drafts")).remove().eq(QStringLiteral("conversation_id"), conversationId);
        co_await remove.execute();
    } catch (...) {
    }
}

// The button has no parent yet; adding it to the header's layout gives it one, which then deletes
// it.
QToolButton *barButton(const QString &name, const QString &toolTip)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setToolTip(toolTip);
    icons::setIconSize(button, QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The widgets made here have no parent until the stack and the layouts adopt them. buildHeader()
// must run before the first show call, since showConversation() and showVoice() write to the
// labels and buttons it makes.
ConversationDetailScreen::ConversationDetailScreen(const QString &conversationId, ProviderContainer &container,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_conversationId(conversationId)
    , m_container(container)
    , m_tts(container.read(ttsServiceProvider))
    , m_banner(new ExpiryBanner)
    , m_messageArea(new QStackedWidget)
    , m_loading(new CenteredLoader)
    , m_list(new QScrollArea)
    , m_draftArea(new QWidget)
    , m_composer(new MessageComposer(conversationId, container))
{
    setObjectName(QStringLiteral("ConversationDetailScreen"));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("messageListContent"));
    m_listLayout = new QVBoxLayout(content);
    m_listLayout->setContentsMargins(12, 8, 12, 8);
    m_listLayout->setSpacing(0);
    m_listLayout->addStretch(1); // few messages stand at the bottom, as in a chat
    m_list->setObjectName(QStringLiteral("messageList"));
    m_list->setWidget(content);
    // The content follows the viewport's width, so bubbles wrap with the window, and it fills at
    // least the viewport's height, which gives the stretch above the bubbles its room.
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    QScrollBar *bar = m_list->verticalScrollBar();
    // At the bottom, the list stays at the bottom as it grows or the window
    // changes; scrolled up, it stays where it is.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_stickToBottom = value >= bar->maximum(); });
    // A growing range does not change the value, so the flag still tells how things stood before.
    // At 400 of 400, growth to 460 moves the bar to 460; at 300 of 400 the flag is false and the
    // bar stays at 300.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (m_stickToBottom)
            bar->setValue(max);
    });

    m_messageArea->addWidget(m_loading);
    m_messageArea->addWidget(m_list);

    m_draftArea->setObjectName(QStringLiteral("draftArea"));
    auto *draftLayout = new QVBoxLayout(m_draftArea);
    draftLayout->setContentsMargins(12, 4, 12, 4);
    m_draftArea->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(m_banner);
    layout->addWidget(m_messageArea, 1);
    layout->addWidget(m_draftArea);
    layout->addWidget(m_composer);

    _clearStaleDrafts();

    // watch() hands back the present value, which is shown at once, and the lambda shows the later
    // ones.
    showConversation(container.watch(conversationProvider(m_conversationId), this,
                                     [this](const AsyncValue<std::optional<Row>> &v) { showConversation(v); }));
    showVoice(container.watch(settingsProvider, this,
                              [this](const AppSettings &s) { showVoice(s.voiceReadbackEnabled); })
                  .voiceReadbackEnabled);
    container.watch(aiDraftsProvider(m_conversationId), this,
                    [this](const AsyncValue<QList<Row>> &) { refreshDraftArea(); });
    container.watch(showAiDraftEditorProvider(m_conversationId), this, [this](bool) { refreshDraftArea(); });
    // The two watches above only signal a change, as refreshDraftArea() reads the flag and the
    // drafts itself. This call covers the values already there.
    refreshDraftArea();
    showMessages(container.watch(messagesProvider(m_conversationId), this,
                                 [this](const AsyncValue<RowList> &v) { showMessages(v); }));
}

ConversationDetailScreen::~ConversationDetailScreen()
{
    // A page can be destroyed without having been closed; speech then stops here. After a close,
    // closeEvent() has already stopped it, and speech started elsewhere since then is left alone.
    if (!m_closed)
        m_tts->stop();
}

AiDraftEditor *ConversationDetailScreen::draftEditor() const
{
    return m_editor;
}

QWidget *ConversationDetailScreen::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("conversationHeader"));
    setSurfaceRole(header, SurfaceRole::TopBar);

    // The click handler below holds the router by shared pointer, so it stays valid as long as the
    // connection does.
    const std::shared_ptr<Router> router = m_container.read(routerProvider);
    m_back = barButton(QStringLiteral("backButton"), QStringLiteral("Back"));
    if (!router->canPop())
        m_back->hide(); // never shown here: without a parent yet, it would be a window of its own
    connect(m_back, &QToolButton::clicked, this, [router] { router->pop(); });

    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("conversationTitle"));
    // Names and subjects are data: as plain text, markup in them is shown as typed and not
    // interpreted.
    m_title->setTextFormat(Qt::PlainText);
    setSurfaceRole(m_title, SurfaceRole::TopBarTitle);
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(QStringLiteral("conversationSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);

    m_save = barButton(QStringLiteral("saveChatButton"), QStringLiteral("Save chat as text file"));
    connect(m_save, &QToolButton::clicked, this, [this] {
        // Everything is read at the click, so the export holds the messages and names as they are
        // then. While the list is loading or has failed, m_messages is empty and the export only
        // says so.
        const Row row = m_conversation.value_or(Row());
        fireAndForget(_saveChatAsFile(m_messages, optionalText(row, QStringLiteral("customer_name")),
                                      optionalText(row, QStringLiteral("subject"))),
                      QStringLiteral("chat export"));
    });
    m_voice = barButton(QStringLiteral("voiceButton"), QString());
    connect(m_voice, &QToolButton::clicked, this, [this] { fireAndForget(_toggleVoice()); });
    m_delete = barButton(QStringLiteral("deleteButton"), QStringLiteral("Delete conversation"));
    icons::setIconSize(m_delete, QSize(20, 20));
    // A side of 36 with the radius of 18 in applyHeaderLook() makes a full circle; the two have to
    // change together.
    m_delete->setFixedSize(36, 36);
    connect(m_delete, &QToolButton::clicked, this, &ConversationDetailScreen::_showDeleteDialog);

    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(4, 6, 10, 6);
    row->setSpacing(4);
    row->addWidget(m_back);
    row->addSpacing(8);
    row->addLayout(titles, 1);
    row->addWidget(m_save);
    row->addWidget(m_voice);
    row->addSpacing(4);
    row->addWidget(m_delete);
    // Needs the header's buttons and the subtitle to exist, the voice button too, because it ends
    // in showVoice().
    applyHeaderLook();
    return header;
}

// Runs from buildHeader() and again on each palette or font change, because it sets finished icons
// and a subtitle font derived from font(), which do not follow such a change by themselves.
void ConversationDetailScreen::applyHeaderLook()
{
    const QColor onBar = Qt::white;
    m_back->setIcon(icons::appIcon(AppIcon::ArrowBack, onBar));
    m_save->setIcon(icons::appIcon(AppIcon::Download, onBar));
    m_subtitle->setFont(style::unitFont(font(), 12));
    m_subtitle->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_delete->setIcon(icons::appIcon(AppIcon::DeleteOutline, onBar));
    m_delete->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 18px; padding: 0; }"
                                           "QToolButton:hover { background: %2; }")
                                .arg(style::css(kDeleteRed), style::css(kDeleteRed.darker(110))));
    // Draws the voice icon again from the remembered state, without asking the settings.
    showVoice(m_voiceOn);
}

// ---- what the page shows

void ConversationDetailScreen::showConversation(const AsyncValue<std::optional<Row>> &conversation)
{
    // Without a value the row is empty: the title falls back to "Conversation", the subtitle is
    // hidden and the banner gets no creation time.
    m_conversation = conversation.valueOr(std::nullopt);
    const Row row = m_conversation.value_or(Row());
    const std::optional<QString> name = optionalText(row, QStringLiteral("customer_name"));
    const std::optional<QString> subject = optionalText(row, QStringLiteral("subject"));
    m_title->setText(name.value_or(QStringLiteral("Conversation")));
    m_subtitle->setText(subject.value_or(QString()));
    m_subtitle->setVisible(subject.has_value());
    refreshBanner();
}

// The notice depends on the clock as well as on the row, so it is worked out again with each
// conversation value and each message list shown.
void ConversationDetailScreen::refreshBanner()
{
    const Row row = m_conversation.value_or(Row());
    const QDateTime now = m_container.read(clockProvider)->now();
    m_banner->setNotice(expiryNotice(optionalText(row, QStringLiteral("created_at")), now));
}

void ConversationDetailScreen::showVoice(bool enabled)
{
    // This only shows the state. A click goes through _toggleVoice() to the settings and comes
    // back here through their watch; the copy is kept for applyHeaderLook().
    m_voiceOn = enabled;
    // White on the header's primary colour: a primary icon would not show there.
    const QColor onBar = Qt::white;
    m_voice->setIcon(enabled ? icons::appIcon(AppIcon::Speaker, onBar)
                             : icons::appIcon(AppIcon::SpeakerMuted, style::withAlpha(onBar, 0.7)));
    m_voice->setToolTip(enabled ? QStringLiteral("Voice readback on — tap to turn off")
                                : QStringLiteral("Voice readback off — tap to turn on"));
}

void ConversationDetailScreen::showMessages(const AsyncValue<RowList> &messages)
{
    // An error is checked first, so it wins over a value that came with it. Here and while loading
    // only m_messages is emptied. The bubbles, their rows, the last count and the newest key stay,
    // so when the same list comes back it keeps its bubbles and neither scrolls nor speaks again.
    if (messages.hasError()) {
        m_messages = RowList();
        // The search by type spares the loader and the list, which are children of the stack too.
        // Taking the earlier text out first keeps repeated errors from piling up pages.
        for (QWidget *old : m_messageArea->findChildren<ErrorText *>(Qt::FindDirectChildrenOnly)) {
            m_messageArea->removeWidget(old);
            old->deleteLater();
        }
        auto *error = new ErrorText(messages.errorText());
        m_messageArea->addWidget(error);
        m_messageArea->setCurrentWidget(error);
        return;
    }
    if (!messages.hasValue()) {
        m_messages = RowList();
        m_messageArea->setCurrentWidget(m_loading);
        return;
    }
    m_messages = messages.value();
    m_messageArea->setCurrentWidget(m_list);
    // Must come before syncBubbles(): whether the reader is near the bottom has to be measured
    // before new bubbles lengthen the list. readNewestAloud() in turn must follow it, as it takes
    // the last of the updated m_bubbles.
    _handleMessageListChanged(int(m_messages.size()));
    syncBubbles(m_messages);
    readNewestAloud(m_messages);
    refreshBanner();
}

// The draft editor's place: shown while the conversation's editor flag is on and
// at least one draft exists, with the editor of the newest draft in it. While the
// list is read afresh the editor stays as it is; a newer draft only becomes the
// one its edits go to.
void ConversationDetailScreen::refreshDraftArea()
{
    const bool on = m_container.read(showAiDraftEditorProvider(m_conversationId));
    const AsyncValue<QList<Row>> drafts = m_container.read(aiDraftsProvider(m_conversationId));
    // An error counts as no drafts, so it takes the editor away just as an empty list does.
    const QList<Row> rows = drafts.hasError() ? QList<Row>() : drafts.valueOr({});
    if (!on || rows.isEmpty()) {
        m_draftArea->hide();
        if (m_editor) {
            // Not deleted at once: this may run inside one of the editor's actions.
            m_editor->hide();
            m_editor->deleteLater();
            // Cleared now and not when the deletion happens, so a refresh in between makes a new
            // editor and does not reuse the one on its way out.
            m_editor = nullptr;
        }
        return;
    }
    if (m_editor) {
        m_editor->setDraft(rows.first());
    } else {
        // An approval may finish after the page was closed or destroyed. The QPointer covers the
        // second case and m_closed the first; in both the offer is dropped.
        const auto onApproved = [page = QPointer(this)](const QString &text) {
            if (page && !page->m_closed)
                page->_showSendEmailDialog(text);
        };
        m_editor = new AiDraftEditor(rows.first(), m_conversationId, onApproved, m_container, this, m_draftArea);
        m_draftArea->layout()->addWidget(m_editor);
    }
    m_draftArea->show();
}

// ---- the message list

MessageBubble *ConversationDetailScreen::makeBubble(const Row &row)
{
    const QString sender = row.value(kSender).toString();
    const QString text = row.value(kContent).toString();
    // An AI message can go out by e-mail from its bubble.
    std::function<void()> sendAsEmail;
    if (sender == QLatin1String("ai"))
        sendAsEmail = [this, text] {
            // The customer is looked up at the click, so a name or address that arrived after the
            // bubble was made is used. The text is the captured one, which cannot go stale because
            // a changed message gets a new bubble.
            const Row conversation = m_conversation.value_or(Row());
            showSendMessageEmailDialog(this, m_container, text, optionalText(conversation, QStringLiteral("customer_name")),
                                       optionalText(conversation, QStringLiteral("customer_email")));
        };
    return new MessageBubble(text, sender == QLatin1String("user"), sender == QLatin1String("ai"), sendAsEmail, false,
                             m_container, m_list->widget());
}

// One change of the messages touches the bubbles it names and no other (the
// live rows tell the steps). False when the whole list must be matched again.
bool ConversationDetailScreen::patchBubbles(const RowList &rows)
{
    // Steps can only be applied to rows that match the bubbles one to one. The first fill has no
    // bubbles yet and is left to syncBubbles().
    if (m_bubbleRows.size() != m_bubbles.size() || m_bubbles.isEmpty())
        return false;
    const std::optional<QList<RowChange>> steps = rowSteps(m_bubbleRows, rows);
    // Up to here no bubble has been touched, so syncBubbles() takes over from an intact state.
    if (!steps)
        return false;
    const auto drop = [this](MessageBubble *bubble) {
        m_listLayout->removeWidget(bubble);
        // Deferred deletion lets a bubble that is just handling an event of its own finish it.
        bubble->deleteLater();
    };
    // The layout holds the stretch first, then the bubbles oldest first.
    const auto place = [this](MessageBubble *bubble, qsizetype at) {
        m_listLayout->insertWidget(int(at + 1), bubble);
        bubble->show();
    };
    // An index counts in the list as the earlier steps left it, so the steps run in order, and
    // each changes m_bubbles and the layout alike.
    for (const RowChange &step : *steps) {
        switch (step.kind) {
        case RowChange::Kind::Insert: {
            MessageBubble *bubble = makeBubble(step.row);
            m_bubbles.insert(step.index, bubble);
            place(bubble, step.index);
            break;
        }
        case RowChange::Kind::Remove: drop(m_bubbles.takeAt(step.index)); break;
        case RowChange::Kind::Move: {
            // The target counts after the removal. Moving 0 to 2 in a, b, c first leaves b, c and
            // then gives b, c, a; in the layout, a goes to place 3, behind the stretch, b and c.
            MessageBubble *bubble = m_bubbles.takeAt(step.index);
            m_bubbles.insert(step.to, bubble);
            m_listLayout->removeWidget(bubble);
            place(bubble, step.to);
            break;
        }
        case RowChange::Kind::Update: {
            MessageBubble *old = m_bubbles.at(step.index);
            // Text and kind are all that is compared. A row updated in some other field keeps its
            // bubble, and with it whatever state the bubble has.
            if (old->text() == step.row.value(kContent).toString()
                && old->kind() == kindOf(step.row.value(kSender).toString()))
                break;
            drop(old);
            MessageBubble *bubble = makeBubble(step.row);
            m_bubbles[step.index] = bubble;
            place(bubble, step.index);
            break;
        }
        }
    }
    // Built anew, since one insertion shifts the place keys behind it: the row that was "#3" is
    // now "#4".
    m_bubbleByKey.clear();
    for (qsizetype i = 0; i < rows.size(); ++i)
        m_bubbleByKey.insert(rowKey(rows.at(i), i), m_bubbles.at(i));
    m_bubbleRows = rows;
    return true;
}

void ConversationDetailScreen::syncBubbles(const RowList &rows)
{
    // The cheap way first; otherwise the whole list is matched by key. With a, b, c shown and b,
    // c, d coming in, b and c keep their bubbles, d gets a new one and a is dropped.
    if (patchBubbles(rows))
        return;
    // A bubble is made once per message and kept while the message stays as it
    // is; a changed message gets a new one.
    QList<MessageBubble *> next;
    QHash<QString, MessageBubble *> byKey;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        const QString key = rowKey(row, i);
        const QString sender = row.value(kSender).toString();
        const QString text = row.value(kContent).toString();
        // take() also removes the entry and gives null for an unknown key. What remains in
        // m_bubbleByKey after the loop are the bubbles whose messages are gone.
        MessageBubble *bubble = m_bubbleByKey.take(key);
        if (bubble && (bubble->text() != text || bubble->kind() != kindOf(sender))) {
            m_listLayout->removeWidget(bubble);
            bubble->deleteLater();
            bubble = nullptr;
        }
        if (!bubble)
            bubble = makeBubble(row);
        next.append(bubble);
        byKey.insert(key, bubble);
    }
    for (MessageBubble *gone : std::as_const(m_bubbleByKey)) {
        m_listLayout->removeWidget(gone);
        gone->deleteLater();
    }
    // Oldest first, below the stretch that keeps a short chat at the bottom.
    for (qsizetype i = 0; i < next.size(); ++i) {
        MessageBubble *bubble = next.at(i);
        // indexOf() gives -1 for a bubble that is not in the layout yet, so new ones are inserted
        // here as well. Working from the front, the places before this one are already right, and
        // bubbles that have not moved are left alone.
        if (m_listLayout->indexOf(bubble) != i + 1) {
            m_listLayout->removeWidget(bubble);
            m_listLayout->insertWidget(int(i + 1), bubble);
        }
        bubble->show();
    }
    // These three are replaced together: patchBubbles() relies on row n belonging to bubble n.
    m_bubbles = next;
    m_bubbleByKey = byKey;
    m_bubbleRows = rows;
}

void ConversationDetailScreen::readNewestAloud(const RowList &rows)
{
    // An emptied list forgets the newest key but not the heard ones, so a message that comes back
    // is not read a second time.
    if (rows.isEmpty()) {
        m_newestKey.clear();
        return;
    }
    const QString key = rowKey(rows.at(rows.size() - 1), rows.size() - 1);
    if (key == m_newestKey)
        return;
    m_newestKey = key;
    // A message can become the newest again: when b is removed from a, b, the key changes back to
    // a, which has had its turn.
    if (m_heardNewest.contains(key))
        return;
    // Entered whether or not read-back is on, so a message that arrived in silence is not offered
    // again from here when the voice is switched on later.
    m_heardNewest.insert(key);
    // The bubble decides, after its first frame, whether read-back is on.
    m_bubbles.last()->readAloudWhenShown();
}

void ConversationDetailScreen::_handleMessageListChanged(int count)
{
    // The first fill counts as near. After that only growth is followed: 12 messages becoming 13
    // scroll the list if it was near the bottom, while an edit that leaves 13, or a removal, does
    // not.
    const bool near = m_lastCount == 0 || _isNearBottom();
    const int previous = m_lastCount;
    m_lastCount = count;
    if (count > previous && near) {
        // After the new bubbles have been laid out.
        QTimer::singleShot(0, this, [this] {
            // The page may have been closed before the event loop gets to this.
            if (!m_closed)
                _scrollToBottom(true);
        });
    }
}

bool ConversationDetailScreen::_isNearBottom() const
{
    // A list that is not on screen counts as being at its bottom.
    if (!m_list->isVisible())
        return true;
    const QScrollBar *bar = m_list->verticalScrollBar();
    // The limit itself is outside: with a maximum of 900, a value of 781 is 119 away and near, 780
    // is 120 away and not.
    return bar->maximum() - bar->value() < kFollowDistance;
}

void ConversationDetailScreen::_scrollToBottom(bool animate)
{
    // Nothing moves while the list is hidden; showEvent() makes the jump when the page is first
    // shown.
    if (!m_list->isVisible())
        return;
    QScrollBar *bar = m_list->verticalScrollBar();
    if (!animate) {
        bar->setValue(bar->maximum());
        return;
    }
    // No start value is set, so the movement begins wherever the bar stands when it starts.
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(kScrollMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(bar->maximum());
    // The list may have grown meanwhile: end at its bottom as it is then.
    connect(animation, &QPropertyAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- actions

void ConversationDetailScreen::_clearStaleDrafts()
{
    // Not awaited, so a slow or failed request does not hold up the opening of the page.
    fireAndForget(deleteDrafts(m_container.read(backendClientProvider), m_conversationId));
}

QCoro::Task<> ConversationDetailScreen::_toggleVoice()
{
    // Read before the change is published, because afterwards the settings already hold the new
    // value.
    const bool wasOn = m_container.read(settingsProvider).voiceReadbackEnabled;
    // Published at once; the record is saved meanwhile.
    QCoro::Task<> saving = m_container.notifier(settingsProvider).setVoiceReadbackEnabled(!wasOn);
    // Switching off silences the current speech at once, without waiting for the setting to be
    // saved.
    if (wasOn)
        m_tts->stop();
    // No member is used after this wait, so the page may go away during it.
    co_await std::move(saving);
}

void ConversationDetailScreen::_showDeleteDialog()
{
    auto *dialog = new ConfirmDialog(QStringLiteral("Delete Conversation"),
                                     QStringLiteral("Are you sure you want to delete this conversation?\n\n"
                                                    "All messages will be permanently removed and cannot be "
                                                    "recovered."),
                                     QStringLiteral("Delete"), this);
    dialog->setObjectName(QStringLiteral("deleteConversationDialog"));
    // A click on Delete leaves the dialog open. deleteConversation() closes it on success and
    // keeps it for the error message on failure.
    dialog->setAcceptOnConfirm(false);
    // A red delete icon before the title.
    if (auto *title = dialog->findChild<QLabel *>(QStringLiteral("title"))) {
        auto *titleRow = new QWidget(dialog);
        auto *row = new QHBoxLayout(titleRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *icon = new QLabel(titleRow);
        icons::setLabelIcon(icon, AppIcon::DeleteOutline, kDeleteRed, 24);
        // The exchange must come before the title is added to its new row: adding it there takes
        // it out of the dialog's layout, and replaceWidget() would no longer find it.
        dialog->layout()->replaceWidget(title, titleRow);
        row->addWidget(icon);
        row->addWidget(title, 1);
    }
    // The dialog can be dismissed while the deletion is under way, so the coroutine gets a
    // QPointer to it.
    connect(dialog, &ConfirmDialog::confirmClicked, this,
            [this, dialog = QPointer<ConfirmDialog>(dialog)] { fireAndForget(deleteConversation(dialog)); });
    // However the dialog is closed, it deletes itself. open() returns at once, so nothing here may
    // count on an answer.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
}

QCoro::Task<> ConversationDetailScreen::deleteConversation(QPointer<ConfirmDialog> dialog)
{
    QPointer self = this;
    if (dialog)
        dialog->setBusy(true);
    // This local pointer keeps the repository alive through the wait, even if the page and its
    // container reads are over by then.
    const std::shared_ptr<ConversationRepository> repository = m_container.read(conversationRepositoryProvider);
    try {
        QCoro::Task<> deleting = repository->deleteConversation(m_conversationId);
        co_await std::move(deleting);
    } catch (...) {
        // The page may have been destroyed during the wait; members may be used only after this
        // check.
        if (!self)
            co_return;
        const QString text = QStringLiteral("Delete failed: ") + errorText(std::current_exception());
        if (dialog) {
            // Released before the message is shown, so the user can try again or cancel in the
            // same dialog.
            dialog->setBusy(false);
            MessageBar::show(dialog, text, {MessageKind::Error, {}, 6s}, *m_container.read(clockProvider));
        }
        co_return;
    }
    if (!self)
        co_return;
    // Only a deletion that succeeded gets here. The list is invalidated before the change of
    // location, so the conversations page does not open on a list that still holds this one.
    m_container.invalidate(conversationListProvider);
    if (dialog)
        dialog->accept();
    // A change of location: the conversation's page leaves the stack.
    m_container.read(routerProvider)->go(QStringLiteral("/conversations"));
}

void ConversationDetailScreen::_showSendEmailDialog(const QString &text)
{
    Q_EMIT emailOffered(text);
    const Row row = m_conversation.value_or(Row());
    showSendMessageEmailDialog(this, m_container, text, optionalText(row, QStringLiteral("customer_name")),
                               optionalText(row, QStringLiteral("customer_email")));
}

QCoro::Task<> ConversationDetailScreen::_saveChatAsFile(QList<Row> messages, std::optional<QString> customerName,
                                                        std::optional<QString> subject)
{
    // The messages and names came in by value, so a list that changes while the dialog is open
    // does not affect the export. The page itself may vanish meanwhile, hence the QPointer.
    QPointer self = this;
    Clock &clock = *m_container.read(clockProvider);
    if (messages.isEmpty()) {
        MessageBar::show(this, QStringLiteral("No messages to save."), {}, clock);
        co_return;
    }
    // One moment, in local time, serves both the text and the file name, so they agree even around
    // midnight.
    const QDateTime now = clock.now().toLocalTime();
    const QString text = chatExportText(messages, customerName, subject, now);
    const SaveFileRequest request{.dialogTitle = QStringLiteral("Save chat as text file"),
                                  .objectName = QStringLiteral("saveChatDialog"),
                                  .nameFilter = QStringLiteral("Text files (*.txt)"),
                                  .defaultSuffix = QStringLiteral("txt"),
                                  .proposedName = chatExportFileName(customerName, now.date())};
    std::optional<QString> path;
    try {
        QCoro::Task<std::optional<QString>> saving = saveBytesWithDialog(this, request, text.toUtf8());
        path = co_await std::move(saving);
        // Without a path there is nothing to report, and the save ends without a message.
        if (!self || !path)
            co_return;
    } catch (...) {
        // A failure is told only while the page is there to carry the message.
        if (self)
            MessageBar::show(this, QStringLiteral("Could not save chat: ") + errorText(std::current_exception()), {},
                             clock);
        co_return;
    }
    MessageBar::show(this, QStringLiteral("Chat saved to ") + *path, {}, clock);
}

// ---- life

void ConversationDetailScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show jumps to the newest message; a page hidden and shown again keeps its
    // scroll position.
    if (m_opened)
        return;
    m_opened = true;
    // After the first frame: the list opens at its newest message.
    QTimer::singleShot(0, this, [this] { _scrollToBottom(false); });
}

void ConversationDetailScreen::closeEvent(QCloseEvent *event)
{
    // The flag makes repeated closing harmless, tells the destructor that speech was stopped, and
    // holds back scrolling and e-mail offers that are still pending.
    if (!m_closed) {
        m_closed = true;
        m_tts->stop();
    }
    QWidget::closeEvent(event);
}

void ConversationDetailScreen::changeEvent(QEvent *event)
{
    // The header's icons and fonts are set by hand, so they have to be made again here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyHeaderLook();
    QWidget::changeEvent(event);
}

void registerMessageScreens(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("ConversationDetailScreen"),
                            [](const RouteMatch &match, ProviderContainer &container) {
                                // A route match without an id opens the page with an empty
                                // conversation id. The page is returned without a parent, so the
                                // caller has to take it over.
                                return new ConversationDetailScreen(screenArguments(match).id.value_or(QString()),
                                                                    container);
                            });
}

} // namespace vormeld
