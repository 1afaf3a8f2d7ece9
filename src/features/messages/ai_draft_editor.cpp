#include "features/messages/ai_draft_editor.h"

#include "data/core_providers.h"
#include "features/messages/ai_draft_providers.h"
#include "features/messages/message_providers.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/vormeld_loader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vormeld {

namespace {

using style::css;
using style::withAlpha;

const QColor kPanel(0x26, 0x32, 0x38); // #263238
constexpr qreal kHeightShare = 0.45;

const QString kConversationId = QStringLiteral("conversation_id");

// The text updates of every draft of the application. Each change of an
// editor's text is one update, and the updates of one draft go out one after
// another in the order of the changes: sent side by side, an older text could
// land last and the draft would end on it. Drafts do not wait for each other.
// The queue outlives the editors (an update still runs after its editor has
// gone) and stops when its container is torn down.
class DraftUpdateQueue : public std::enable_shared_from_this<DraftUpdateQueue>
{
public:
    explicit DraftUpdateQueue(ProviderContainer &container) : m_container(container) {}

    void enqueue(const QString &draftId, const QString &text)
    {
        if (m_closed)
            return;
        const bool idle = !m_waiting.contains(draftId);
        m_waiting[draftId].append(text);
        if (idle)
            fireAndForget(drain(shared_from_this(), draftId), QStringLiteral("draft update"));
    }

    void close()
    {
        m_closed = true;
        m_waiting.clear();
    }

private:
    static QCoro::Task<> drain(std::shared_ptr<DraftUpdateQueue> self, QString draftId)
    {
        while (!self->m_closed) {
            QStringList &texts = self->m_waiting[draftId];
            if (texts.isEmpty())
                break;
            UpdateAiDraftRequest request{draftId, texts.takeFirst()};
            try {
                co_await updateAiDraftProvider(self->m_container, std::move(request));
            } catch (...) {
                // Not reported: the next change stores the whole text again.
            }
        }
        self->m_waiting.remove(draftId);
    }

    ProviderContainer &m_container;
    QHash<QString, QStringList> m_waiting; // per draft, texts not sent yet; present while one is being sent
    bool m_closed = false;
};

inline const auto _draftUpdateQueueProvider = Provider<std::shared_ptr<DraftUpdateQueue>>([](Ref &ref) {
    auto queue = std::make_shared<DraftUpdateQueue>(ref.container());
    ref.onDispose([queue] { queue->close(); });
    return queue;
});

void report(QWidget *anchor, const QString &text, ProviderContainer &container)
{
    MessageBar::show(anchor, text, {}, *container.read(clockProvider));
}

// How long a regeneration waits for the draft list read afresh: it is a
// realtime join and one read; without realtime the new draft is asked for anyway.
constexpr std::chrono::milliseconds kFreshDraftsWait{3000};

// Resumes once the conversation's draft list, invalidated after a deletion, has
// been read afresh (or has failed), after kFreshDraftsWait at the latest, and
// at once when the container goes.
QCoro::Task<> draftsReadAfresh(ProviderContainer &container, QString conversationId)
{
    const auto drafts = aiDraftsProvider(conversationId);
    if (!container.read(drafts).isLoading())
        co_return;
    detail::ResultRelay relay;
    container.listen(drafts, &relay, [&relay](const AsyncValue<QList<Row>> &state) {
        if (!state.isLoading())
            relay.deliver(0);
    });
    QObject::connect(container.alive(), &QObject::destroyed, &relay, [&relay] { relay.deliver(0); });
    const std::unique_ptr<ClockTimer> bound =
        container.read(clockProvider)->callAfter(kFreshDraftsWait, [&relay] { relay.deliver(0); });
    co_await qCoro(&relay, &detail::ResultRelay::delivered);
}

} // namespace

AiDraftEditor::AiDraftEditor(const Row &draft, const QString &conversationId, ApprovalAction onApproved,
                             ProviderContainer &container, QWidget *page, QWidget *parent)
    : QFrame(parent)
    , m_draft(draft)
    , m_conversationId(conversationId)
    , m_onApproved(std::move(onApproved))
    , m_container(container)
    , m_page(page)
    , m_title(new QLabel)
    , m_field(new QPlainTextEdit)
    , m_footer(new QStackedWidget)
    , m_buttons(new QWidget)
    , m_loader(new QWidget)
    , m_approve(new QPushButton(QStringLiteral("Approve Draft")))
    , m_regenerate(new QPushButton(QStringLiteral("Regenerate")))
    , m_dismiss(new QPushButton(QStringLiteral("Dismiss")))
{
    setObjectName(QStringLiteral("aiDraftEditor"));
    setAttribute(Qt::WA_StyledBackground);

    m_title->setObjectName(QStringLiteral("draftTitle"));
    m_title->setTextFormat(Qt::PlainText);

    m_field->setObjectName(QStringLiteral("draftField"));
    m_field->setPlaceholderText(QStringLiteral("Edit AI draft..."));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setTabChangesFocus(true);
    m_field->document()->setDocumentMargin(0); // the text lines up with the title
    m_field->setPlainText(m_draft.value(QStringLiteral("draft_text")).toString());
    m_field->moveCursor(QTextCursor::End);
    m_storedText = m_field->toPlainText();
    // Connected after the field is filled: filling it is not an edit.
    connect(m_field, &QPlainTextEdit::textChanged, this, &AiDraftEditor::textEdited);

    m_approve->setObjectName(QStringLiteral("approveDraftButton"));
    m_regenerate->setObjectName(QStringLiteral("regenerateDraftButton"));
    m_dismiss->setObjectName(QStringLiteral("dismissDraftButton"));
    setButtonStyle(m_regenerate, ButtonStyle::Outlined);
    setButtonStyle(m_dismiss, ButtonStyle::Text);
    for (QPushButton *button : {m_approve, m_regenerate, m_dismiss})
        button->setCursor(Qt::PointingHandCursor);
    connect(m_approve, &QPushButton::clicked, this, [this] { fireAndForget(_approve(), QStringLiteral("approve draft")); });
    connect(m_regenerate, &QPushButton::clicked, this,
            [this] { fireAndForget(_regenerate(), QStringLiteral("regenerate draft")); });
    connect(m_dismiss, &QPushButton::clicked, this, [this] { fireAndForget(_cancel(), QStringLiteral("dismiss draft")); });

    auto *buttonRow = new QHBoxLayout(m_buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    buttonRow->addWidget(m_approve);
    buttonRow->addWidget(m_regenerate);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_dismiss);

    m_loader->setObjectName(QStringLiteral("draftBusyIndicator"));
    auto *loaderRow = new QHBoxLayout(m_loader);
    loaderRow->setContentsMargins(0, 0, 0, 0);
    loaderRow->addWidget(new VormeldLoader(20), 0, Qt::AlignCenter);

    m_footer->addWidget(m_buttons);
    m_footer->addWidget(m_loader);
    // As tall as the buttons, so the field keeps its height when the loader shows.
    m_footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 12);
    layout->setSpacing(8);
    layout->addWidget(m_title);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_footer);

    applyLook();
    showBusy();
}

void AiDraftEditor::setDraft(const Row &draft)
{
    m_draft = draft;
}

// ---- editing

void AiDraftEditor::textEdited()
{
    const QString text = m_field->toPlainText();
    // A change of formatting alone changes nothing to store.
    if (text == m_storedText)
        return;
    m_storedText = text;
    m_container.read(_draftUpdateQueueProvider)->enqueue(m_draft.value(QStringLiteral("id")).toString(), text);
}

// ---- actions
//
// Each action takes what it needs before its first wait: the page usually drops
// the editor while the action runs (its deletion empties the draft list), and
// the steps that concern the conversation go on without it.

QCoro::Task<> AiDraftEditor::_deleteAllDrafts(ProviderContainer &container, QString conversationId)
{
    const QPointer<const QObject> containerAlive = container.alive();
    BackendClient *client = container.read(backendClientProvider);
    const QueryBuilder remove =
        client->from(QStringLiteral("ai_drafts")).remove().eq(kConversationId, conversationId);
    co_await remove.execute();
    if (!containerAlive)
        throw NetworkError::clientClosed();
    container.invalidate(aiDraftsProvider(conversationId));
}

QCoro::Task<> AiDraftEditor::_approve()
{
    QPointer self = this;
    ProviderContainer &container = m_container;
    const QPointer<const QObject> containerAlive = container.alive();
    const QString conversationId = m_conversationId;
    const ApprovalAction onApproved = m_onApproved;
    const QString text = m_field->toPlainText().trimmed();
    const Row message{{kConversationId, m_draft.value(kConversationId)},
                      {QStringLiteral("sender"), QStringLiteral("ai")},
                      {QStringLiteral("content"), text},
                      {QStringLiteral("ai_generated"), true},
                      {QStringLiteral("approved"), true},
                      {QStringLiteral("sent"), true}};
    m_approving = true;
    showBusy();
    try {
        // Straight into the table: an approved draft asks for no reply of its own.
        const QueryBuilder insert = container.read(backendClientProvider)->from(QStringLiteral("messages")).insert(message);
        co_await insert.execute();
        if (!containerAlive)
            co_return;
        co_await _deleteAllDrafts(container, conversationId);
        container.invalidate(messagesProvider(conversationId));
        container.setState(showAiDraftEditorProvider(conversationId), false);
        if (onApproved)
            onApproved(text);
    } catch (...) {
        if (self && containerAlive)
            report(this, QStringLiteral("Failed to approve draft: ") + errorText(std::current_exception()), container);
    }
    if (self) {
        m_approving = false;
        showBusy();
    }
}

QCoro::Task<> AiDraftEditor::_regenerate()
{
    QPointer self = this;
    ProviderContainer &container = m_container;
    const QPointer<const QObject> containerAlive = container.alive();
    const FunctionsClient functions = container.read(backendClientProvider)->functions();
    const QString conversationId = m_conversationId;
    // The page, not the editor: the editor has usually gone before the backend answers.
    const QPointer<QWidget> page = m_page;
    const QPointer<QWidget> reportTo = m_page ? m_page.data() : this;
    m_regenerating = true;
    showBusy();
    try {
        co_await _deleteAllDrafts(container, conversationId);
        // The page shows the new draft in a new editor only once its list has
        // been empty. That list is read afresh after the deletion, and the read
        // can be slower than the backend's new draft: the list would then go
        // from the old draft straight to the new one, and the editor keep the
        // old text. So the new draft is asked for once the read is in.
        if (page)
            co_await draftsReadAfresh(container, conversationId);
        if (!containerAlive)
            throw NetworkError::clientClosed();
        const FunctionResponse response = co_await callGenerateAi2(functions, conversationId, true);
        if (response.status != 200)
            throw AppException(QStringLiteral("AI error (%1): ").arg(response.status) + response.bodyText());
    } catch (...) {
        if (reportTo && containerAlive)
            report(reportTo, QStringLiteral("Failed to regenerate draft: ") + errorText(std::current_exception()),
                   container);
    }
    if (self) {
        m_regenerating = false;
        showBusy();
    }
}

QCoro::Task<> AiDraftEditor::_cancel()
{
    QPointer self = this;
    ProviderContainer &container = m_container;
    const QPointer<const QObject> containerAlive = container.alive();
    const QString conversationId = m_conversationId;
    m_dismissing = true;
    showBusy();
    try {
        co_await _deleteAllDrafts(container, conversationId);
        container.setState(showAiDraftEditorProvider(conversationId), false);
    } catch (...) {
        if (self && containerAlive)
            report(this, QStringLiteral("Failed to dismiss draft: ") + errorText(std::current_exception()), container);
    }
    if (self) {
        m_dismissing = false;
        showBusy();
    }
}

// ---- look

void AiDraftEditor::showBusy()
{
    const bool busy = isBusy();
    m_title->setText(m_regenerating ? QStringLiteral("Generating new draft...") : QStringLiteral("AI Draft"));
    m_field->setEnabled(!busy);
    m_footer->setCurrentWidget(busy ? m_loader : m_buttons);
}

void AiDraftEditor::applyLook()
{
    const QColor white = Qt::white;
    // The panel is dark in every theme; its own sheet wins over the
    // application's field and button colours.
    setStyleSheet(QStringLiteral("#aiDraftEditor { background: %1; border-radius: 12px; }").arg(css(kPanel)));
    m_title->setFont(style::unitFont(font(), 12, QFont::DemiBold));
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(withAlpha(white, 0.7))));
    m_field->setStyleSheet(
        QStringLiteral("QPlainTextEdit, QPlainTextEdit:focus { background: transparent; color: %1; border: none; "
                       "padding: 0; selection-background-color: %2; selection-color: white; }"
                       "QPlainTextEdit:disabled { color: %3; }")
            .arg(css(white), css(withAlpha(white, 0.3)), css(withAlpha(white, 0.54))));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, withAlpha(white, 0.54));
    m_field->setPalette(palette);
    m_regenerate->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; }")
                                    .arg(css(white), css(withAlpha(white, 0.54))));
    m_dismiss->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(css(withAlpha(white, 0.54))));
    // The raised button in the light scheme's colours of the theme's seed: the
    // dark scheme's raised button is near-black and vanishes on the dark panel.
    const MaterialScheme light = MaterialScheme::fromSeed(ThemeController::instance()->preset().primaryColor, false);
    m_approve->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; } "
                                            "QPushButton:hover { background: %3; }")
                                 .arg(css(light.surfaceContainerLow), css(light.primary),
                                      css(light.surfaceContainerHighest)));
}

void AiDraftEditor::fitHeight()
{
    if (m_window)
        setFixedHeight(qRound(m_window->height() * kHeightShare));
}

bool AiDraftEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        fitHeight();
    return QFrame::eventFilter(watched, event);
}

void AiDraftEditor::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // The window is known once the editor stands in it.
    if (m_window != window()) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    fitHeight();
}

void AiDraftEditor::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_title->setFont(style::unitFont(font(), 12, QFont::DemiBold));
    QFrame::changeEvent(event);
}

} // namespace vormeld
