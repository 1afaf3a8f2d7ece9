/*
 * Builds the page of a Gmail thread and the page of one own-domain message on a shared base, with
 * the reply editor and bottom bar both use. State comes down: each screen's constructor watches a
 * draft provider and a fetch provider and hands their values to showDraft and showFetch. Actions
 * go up: the editor and the bar emit signals, the base calls its virtual methods, and the screen
 * passes them to its draft notifier, whose changes return through the watch. The watches start in
 * the screens' constructors because showFetch needs cardsOf, which is pure virtual while the base
 * is being built.
 */
#include "features/mail/mail_thread_screens.h"

#include "data/core_providers.h"
#include "features/mail/mail_calls.h"
#include "features/mail/mail_rows.h"
#include "features/mail/mail_text.h"
#include "features/mail/mail_widgets.h"
#include "features/mail/mailboxes.h"
#include "platform/async/fire_and_forget.h"
#include "router/router_provider.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/tappable.h"
#include "ui/widgets/vormeld_loader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;
using namespace mailstyle;

namespace {

constexpr double kEditorShare = 0.42;

// A value that mail_detail::textOf reports as absent becomes an empty string, so callers need no
// more than an isEmpty test.
QString textOf(const QVariantMap &map, const QString &key)
{
    return mail_detail::textOf(map, key).value_or(QString());
}

// The editor stands while a draft is held (also one the user emptied, so that
// the field stays to be written in) or being generated.
bool editorWanted(const MailAiDraftState &draft)
{
    return draft.draftText.has_value() || draft.isGenerating;
}

// One message: a header that folds the card (avatar, name, the lines under it,
// an arrow), and the body. The header's click flips the "expanded" property.
class MailMessageCard : public QFrame
{
public:
    // The lines come without a parent. Adding the column that holds them to the header's layout
    // makes them the header's children, so they go away with the card.
    MailMessageCard(const QString &from, const QList<QWidget *> &lines, const QColor &avatarFill,
                    const QColor &avatarLetter, const QString &body)
        : m_arrow(new QLabel), m_divider(new QFrame), m_body(new MailBodyText(body))
    {
        setObjectName(QStringLiteral("messageCard"));
        setSurfaceRole(this, SurfaceRole::Card);
        auto *header = new QWidget;
        header->setObjectName(QStringLiteral("cardHeader"));
        // The flip reads the property back instead of a member: the dynamic property is the one
        // record of whether the card is open.
        makeTappable(header, [this] { setExpanded(!property("expanded").toBool()); }, TapKeys::EnterAndSpace, 8);
        auto *avatar = new LetterAvatar(senderInitial(from), 40);
        avatar->setObjectName(QStringLiteral("cardAvatar"));
        avatar->setColors(avatarFill, avatarLetter);
        auto *name = new ElidedLabel(senderLabel(from));
        name->setObjectName(QStringLiteral("cardName"));
        name->setFont(unitFont(15, QFont::DemiBold));
        setTextColor(name, TextColor::Primary);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(name);
        for (QWidget *line : lines)
            texts->addWidget(line);
        m_arrow->setObjectName(QStringLiteral("cardArrow"));
        auto *headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(0, 0, 0, 0);
        headerLayout->setSpacing(12);
        headerLayout->addWidget(avatar, 0, Qt::AlignTop);
        headerLayout->addLayout(texts, 1);
        headerLayout->addWidget(m_arrow, 0, Qt::AlignTop);

        m_divider->setFrameShape(QFrame::HLine);
        m_divider->setFixedHeight(1);
        m_divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                     .arg(css(VormeldAdaptive(this).borderNormal())));
        m_body->setFont(unitFont(14));

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 14);
        layout->setSpacing(12);
        layout->addWidget(header);
        layout->addWidget(m_divider);
        layout->addWidget(m_body);
        // Has to follow the layout calls: they give the divider and the body their parent, and
        // setVisible(true) on a widget without one would open it as a window of its own.
        setExpanded(true);
    }

private:
    // Sets the property, the arrow and the visibility together so that they cannot disagree. A
    // hidden divider and body take no room in the layout, so a folded card shrinks to its header.
    void setExpanded(bool expanded)
    {
        setProperty("expanded", expanded);
        const VormeldAdaptive adaptive(this);
        m_arrow->setPixmap(icons::appIcon(expanded ? AppIcon::ChevronUp : AppIcon::ChevronDown, adaptive.textSecondary())
                               .pixmap(22, 22));
        m_divider->setVisible(expanded);
        m_body->setVisible(expanded);
    }

    QLabel *m_arrow;
    QFrame *m_divider;
    MailBodyText *m_body;
};

// The label is returned without a parent; the card that receives it in its lines takes it over.
// The name is an object name, not shown text.
QLabel *cardLine(const QString &text, const char *name)
{
    auto *label = plainLabel(text, 12);
    label->setObjectName(QString::fromLatin1(name));
    setTextColor(label, TextColor::Caption);
    return label;
}

// The stretches on both sides keep the loader in the middle whatever the width. The box has no
// parent until the editor's layout takes it.
QWidget *busyLoader(qreal size)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("draftBusy"));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(new VormeldLoader(size));
    layout->addStretch();
    return box;
}

} // namespace

// ---- MailDraftEditor

MailDraftEditor::MailDraftEditor(const MailReplyStyle &style, QWidget *parent)
    : QWidget(parent)
    , m_title(new ElidedLabel)
    , m_to(new ElidedLabel)
    , m_middle(new QStackedWidget)
    , m_field(new QPlainTextEdit)
    , m_error(new QLabel)
{
    setObjectName(QStringLiteral("draftEditor"));
    // A QWidget subclass does not paint a style sheet's background by itself; without this
    // attribute the background and the top border set below would not be drawn.
    setAttribute(Qt::WA_StyledBackground);
    const MaterialScheme colors = currentScheme();
    const VormeldAdaptive adaptive(this);
    // The rule names the editor's object name, so the background and border stay off the widgets
    // inside it.
    setStyleSheet(QStringLiteral("QWidget#draftEditor { background: %1; border-top: 1px solid %2; }")
                      .arg(css(adaptive.cardBgStrong()), css(adaptive.borderNormal())));

    auto *sparkle = new QLabel;
    icons::setLabelIcon(sparkle, AppIcon::SparklePair, kAmber, 18);
    m_title->setObjectName(QStringLiteral("draftTitle"));
    m_title->setFont(unitFont(14, QFont::DemiBold));
    setTextColor(m_title, TextColor::Primary);
    m_to->setObjectName(QStringLiteral("draftTo"));
    m_to->setFont(unitFont(12));
    m_to->setAlignment(Qt::AlignRight);
    setTextColor(m_to, TextColor::Secondary);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(sparkle);
    // Title and address have the same stretch and share the width left by the icon. Both are
    // elided labels, so a long address is cut short and does not push the title out.
    header->addWidget(m_title, 1);
    header->addWidget(m_to, 1);

    auto *loader = new QWidget;
    loader->setObjectName(QStringLiteral("draftLoader"));
    auto *loaderLayout = new QVBoxLayout(loader);
    loaderLayout->addStretch();
    loaderLayout->addWidget(new VormeldLoader(style.loaderSize), 0, Qt::AlignCenter);
    loaderLayout->addStretch();
    m_field->setObjectName(QStringLiteral("draftField"));
    m_field->setPlaceholderText(QStringLiteral("Edit reply…"));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit, QPlainTextEdit:focus { background: transparent; border: none; "
                                          "padding: 0; }"));
    m_field->setFont(unitFont(14));
    // Every change sends the field's whole text, not a difference, so the receiver can simply
    // replace the draft it holds.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { emit edited(m_field->toPlainText()); });
    // The order of these two calls counts: showDraft picks the page by number, 0 for the loader
    // and 1 for the field.
    m_middle->addWidget(loader);
    m_middle->addWidget(m_field);

    m_error->setObjectName(QStringLiteral("draftError"));
    // Error text may hold "<" or "&"; plain text format shows them as they are, where QLabel's
    // default would guess at rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(unitFont(12));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors.error)));
    m_error->hide();

    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    // "&&" shows one ampersand; a single one would mark a keyboard shortcut.
    auto *approve = new QPushButton(QStringLiteral("Approve && Send"));
    approve->setObjectName(QStringLiteral("approveButton"));
    approve->setIcon(icons::appIcon(AppIcon::SendFilled, Qt::white));
    paintButton(approve, kGreen, 20);
    connect(approve, &QPushButton::clicked, this, &MailDraftEditor::approveClicked);
    rowLayout->addWidget(approve, 1);
    if (style.canRegenerate) {
        auto *regen = new QPushButton(QStringLiteral("Regen"));
        regen->setObjectName(QStringLiteral("regenButton"));
        setButtonStyle(regen, ButtonStyle::Outlined);
        connect(regen, &QPushButton::clicked, this, [this] {
            // Cleared before the signal, because the page's handler runs inside the emit and may
            // bring a new draft state back before it returns. With the flag still set, that draft
            // would not be loaded into the field.
            m_filled = false;
            emit regenClicked();
        });
        rowLayout->addWidget(regen);
    }
    auto *dismiss = new QPushButton(QStringLiteral("Dismiss"));
    dismiss->setObjectName(QStringLiteral("dismissButton"));
    // Without "Regen" this is the one button beside "Approve & Send", so it takes the outlined
    // look that "Regen" has otherwise.
    setButtonStyle(dismiss, style.canRegenerate ? ButtonStyle::Text : ButtonStyle::Outlined);
    connect(dismiss, &QPushButton::clicked, this, [this] {
        // Makes the field ready for a later draft even if no generating state is seen in between.
        // Cleared ahead of the signal for the same reason as in "Regen".
        m_filled = false;
        emit dismissClicked();
    });
    rowLayout->addWidget(dismiss);
    m_buttons = row;
    m_busy = busyLoader(style.loaderSize);
    // The button row and the loader stand for each other: the row shows at first, and from then on
    // showDraft makes exactly one of them visible.
    m_busy->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    layout->addLayout(header);
    // placeEditor fixes the editor's height; the stretch gives the field whatever the header, the
    // error and the buttons leave of it.
    layout->addWidget(m_middle, 1);
    layout->addWidget(m_error);
    layout->addWidget(m_buttons);
    layout->addWidget(m_busy);
}

// Runs for each state the page passes on, including those that come from the user's own typing.
// Example: a generating state clears m_filled and shows the loader; the state with "Hi" fills the
// field and sets m_filled; the user types "Hi Ann", edited sends it up, and the state that returns
// with "Hi Ann" leaves the field alone.
void MailDraftEditor::showDraft(const MailAiDraftState &draft)
{
    if (draft.isGenerating)
        m_filled = false; // the next draft delivered goes into the field
    m_title->setText(draft.isGenerating ? QStringLiteral("Generating draft…") : QStringLiteral("AI Reply Draft"));
    m_to->setText(draft.replyToEmail ? QStringLiteral("To: ") + *draft.replyToEmail : QString());
    m_to->setVisible(draft.replyToEmail.has_value());
    // Loading the text again on every state would throw the cursor back to the start and drop the
    // undo history while the user types.
    if (!draft.isGenerating && draft.draftText && !m_filled) {
        // setPlainText makes the field emit textChanged. Unblocked, filling the field would send
        // the draft back up as an edit, in the middle of showing a state.
        const QSignalBlocker quiet(m_field);
        m_field->setPlainText(*draft.draftText);
        m_filled = true;
    }
    m_middle->setCurrentIndex(draft.isGenerating ? 0 : 1);
    // Locked while the reply is being sent, so that the text on screen cannot move away from the
    // text that was approved.
    m_field->setEnabled(!draft.isSending);
    m_error->setText(draft.error.value_or(QString()));
    m_error->setVisible(draft.error.has_value());
    // Generating and sending both hide the buttons, so a second approval, a new generation or a
    // dismissal cannot be clicked while either runs.
    const bool busy = draft.isGenerating || draft.isSending;
    m_buttons->setVisible(!busy);
    m_busy->setVisible(busy);
}

// ---- MailDraftBottomBar

MailDraftBottomBar::MailDraftBottomBar(const MailReplyStyle &style, QWidget *parent)
    : QWidget(parent)
    , m_error(new QLabel)
    , m_button(new LoadingButton(QStringLiteral("AI Draft Reply"), icons::appIcon(AppIcon::SparklePair, Qt::white)))
{
    setObjectName(QStringLiteral("threadBottomBar"));
    m_error->setObjectName(QStringLiteral("bottomError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(unitFont(13));
    // The colours come from the style because the two pages differ here: Gmail has fixed ones, the
    // own-domain page those of the colour scheme.
    m_error->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 8px 12px;")
                               .arg(css(style.errorPanel), css(style.errorPanelText)));
    m_error->hide();
    m_button->setObjectName(QStringLiteral("draftReplyButton"));
    paintButton(m_button, brandPrimary(), 20);
    connect(m_button, &QPushButton::clicked, this, &MailDraftBottomBar::generateClicked);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 12);
    layout->setSpacing(8);
    layout->addWidget(m_error);
    layout->addWidget(m_button);
}

// The error is shown here as well as in the editor because the editor is hidden when no draft is
// held: a generation that fails without leaving a draft can be reported in this bar alone.
void MailDraftBottomBar::showDraft(const MailAiDraftState &draft)
{
    m_error->setText(draft.error.value_or(QString()));
    m_error->setVisible(draft.error.has_value());
    m_button->setLoading(draft.isGenerating, QStringLiteral("Generating…"));
}

// ---- MailThreadPage

MailThreadPage::MailThreadPage(const QString &fallbackTitle, const std::optional<QString> &subject,
                               const std::optional<QString> &from, const MailReplyStyle &style,
                               ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_bar(new MailTopBar(subject.value_or(fallbackTitle)))
    , m_body(new QStackedWidget)
    , m_loading(new CenteredLoader)
    , m_thread(new QWidget)
    , m_cards(new QVBoxLayout)
    , m_editor(new MailDraftEditor(style))
    , m_bottomBar(new MailDraftBottomBar(style))
{
    // The page does not close itself; the router pops the route.
    connect(m_bar->addBackButton(), &QToolButton::clicked, this,
            [this] { m_container.read(routerProvider)->pop(); });
    if (from && !from->isEmpty())
        m_bar->setSubtitle(senderDisplayName(*from));

    auto *cardsContent = new QWidget;
    cardsContent->setObjectName(QStringLiteral("messageListContent"));
    auto *cardsLayout = new QVBoxLayout(cardsContent);
    cardsLayout->setContentsMargins(12, 12, 12, 12);
    cardsLayout->setSpacing(10);
    // The cards have a layout of their own inside the outer one, so showCards can empty it
    // completely without losing the stretch that keeps the cards at the top.
    cardsLayout->addLayout(m_cards);
    cardsLayout->addStretch(1);
    auto *list = new QScrollArea;
    list->setObjectName(QStringLiteral("messageList"));
    list->setWidget(cardsContent);
    // The content follows the width of the view, which it must, as there is no horizontal scroll
    // bar to reach anything wider.
    list->setWidgetResizable(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_editor->hide();
    // These handlers call methods that are pure virtual in this class. They run when a signal
    // arrives, and by then the screen's own part of the object exists.
    connect(m_editor, &MailDraftEditor::edited, this, [this](const QString &text) { updateDraft(text); });
    connect(m_editor, &MailDraftEditor::approveClicked, this,
            [this] { fireAndForget(approve(), QStringLiteral("MailThreadPage.approve")); });
    connect(m_editor, &MailDraftEditor::regenClicked, this, [this] { generate(); });
    connect(m_editor, &MailDraftEditor::dismissClicked, this, [this] { dismiss(); });
    connect(m_bottomBar, &MailDraftBottomBar::generateClicked, this, [this] { generate(); });

    auto *threadLayout = new QVBoxLayout(m_thread);
    threadLayout->setContentsMargins(0, 0, 0, 0);
    threadLayout->setSpacing(0);
    threadLayout->addWidget(list, 1);
    threadLayout->addWidget(m_editor);
    threadLayout->addWidget(m_bottomBar);

    m_loading->setObjectName(QStringLiteral("loading"));
    // The first page added to a stacked widget is its current one, so the loader shows until
    // showFetch decides otherwise.
    m_body->addWidget(m_loading);
    m_body->addWidget(m_thread);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_body, 1);

    // The cards take their colours when made: a new theme makes them anew.
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, [this] {
        // With the loader or an error in view there is nothing to repaint: the next fetched value
        // builds its cards in the new colours anyway. Before the first fetch m_loaded is empty,
        // and the own-domain page would make an "(empty message)" card from it.
        if (m_body->currentWidget() == m_thread)
            showCards();
    });
}

// Shows one of three pages, with loading tested first, so a fetch that runs again brings the
// loader back. m_loaded changes only when a value arrives; while loading or after an error it
// still holds the previous one.
void MailThreadPage::showFetch(const AsyncValue<QVariantMap> &fetch)
{
    if (fetch.isLoading()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (fetch.hasError()) {
        // Each error state gets a view of its own with its text. "Retry" goes to the screen, which
        // invalidates its fetch provider; the outcome returns through the watch to this method.
        auto *error = new MailErrorView(fetch.errorText());
        connect(error, &MailErrorView::retryRequested, this, [this] { retry(); });
        showInPlace(m_body, m_error, error);
        return;
    }
    m_loaded = fetch.value();
    // The cards are rebuilt before the page is brought to the front, so the previous ones are not
    // shown with it.
    showCards();
    m_body->setCurrentWidget(m_thread);
}

// Replaces the cards with new ones made from m_loaded, after a fetch and after a theme change. The
// fold is kept in the card itself, so cards that were folded come back open.
void MailThreadPage::showCards()
{
    // takeAt passes the item to the caller, who must delete it. Deleting the item does not delete
    // its widget, so the card is released separately, with deleteLater putting that off until
    // control is back in the event loop.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        if (QWidget *card = item->widget())
            card->deleteLater();
        delete item;
    }
    // cardsOf returns widgets without a parent; adding them to the layout makes them children of
    // the scrolled content, which then owns them.
    for (QWidget *card : cardsOf(m_loaded))
        m_cards->addWidget(card);
}

// The editor and the bar both receive every state, also while the editor is hidden, so its texts
// are up to date the moment it appears.
void MailThreadPage::showDraft(const MailAiDraftState &draft)
{
    m_editor->showDraft(draft);
    m_bottomBar->showDraft(draft);
    m_editor->setVisible(editorWanted(draft));
    placeEditor();
}

void MailThreadPage::resizeEvent(QResizeEvent *event)
{
    // The base handles the event first; the editor is then measured against the new size.
    QWidget::resizeEvent(event);
    placeEditor();
}

void MailThreadPage::placeEditor()
{
    // The share is taken of the whole window, not of this page, and the fraction is cut off: 805 *
    // 0.42 = 338.1 gives 338. A page built without a parent is its own window, so the height set
    // during construction is provisional and resizeEvent sets it again.
    m_editor->setFixedHeight(int(window()->height() * kEditorShare));
}

// Sends the draft and, on success, lets the screen react. It is a coroutine: it is suspended while
// the send runs, and the page can be closed in the meantime.
QCoro::Task<> MailThreadPage::approve()
{
    // Lives in the coroutine's frame, not in the page, so it can still be asked after the page is
    // gone; it turns null when the page is destroyed.
    QPointer self = this;
    const bool sent = co_await send();
    // The pointer has to be tested before any member is touched. A send that reports false ends
    // here, and the page stays as it is.
    if (!self || !sent)
        co_return;
    afterSent();
}

// ---- GmailThreadScreen

namespace {

MailReplyStyle gmailReplyStyle()
{
    // In the order of MailReplyStyle's fields: has "Regen", loader size, error panel, error panel
    // text.
    return {true, 20, kRed, Qt::white};
}

MailReplyStyle domainReplyStyle()
{
    // The scheme is read when the page is built, and the colours are handed on as plain values.
    const MaterialScheme colors = currentScheme();
    return {false, 80, colors.errorContainer, colors.onErrorContainer};
}

void showSent(QWidget *anchor, ProviderContainer &container, const QString &text)
{
    // The bar gets the container's clock, the one the Gmail cards are dated by, and not the
    // system's time directly.
    MessageBar::show(anchor, text, {MessageKind::Success, kGreen, std::chrono::seconds(4)},
                     *container.read(clockProvider));
}

} // namespace

GmailThreadScreen::GmailThreadScreen(QString threadId, std::optional<QString> subject, std::optional<QString> from,
                                     ProviderContainer &container, QWidget *parent)
    : MailThreadPage(QStringLiteral("Email Thread"), subject, from, gmailReplyStyle(), container, parent)
    , m_threadId(std::move(threadId))
{
    setObjectName(QStringLiteral("GmailThreadScreen"));
    // watch returns the present state, which is shown at once; the callback brings the later ones.
    // The thread id is already set here, as members are initialised before this body runs.
    showDraft(container.watch(gmailAiDraftProvider(m_threadId), this,
                              [this](const GmailAiDraftState &draft) { showDraft(draft); }));
    // Can build cards right away if the fetch already has a value. That works here because the
    // base is complete and cardsOf resolves to this class.
    showFetch(container.watch(gmailThreadProvider(m_threadId), this,
                              [this](const AsyncValue<QVariantMap> &fetch) { showFetch(fetch); }));
    // Once the page has been drawn; nothing of it shows here.
    QTimer::singleShot(0, this, [this] {
        // The timer is tied to this page, so if the page is destroyed before the event loop comes
        // round, the call is not made.
        fireAndForget(m_container.notifier(gmailMailboxProvider).markAsRead(m_threadId),
                      QStringLiteral("GmailMailbox.markAsRead"));
    });
}

QList<QWidget *> GmailThreadScreen::cardsOf(const QVariantMap &loaded)
{
    // Read once, so that every message's date is worked out against the same moment.
    const QDateTime now = m_container.read(clockProvider)->now();
    QList<QWidget *> cards;
    // A missing "messages" entry reads as an empty list, and the page then has no cards.
    for (const QVariant &item : loaded.value(QStringLiteral("messages")).toList()) {
        const QVariantMap message = item.toMap();
        const QString from = textOf(message, QStringLiteral("from"));
        QList<QWidget *> lines;
        const QString date = gmailMessageDate(textOf(message, QStringLiteral("date")), now);
        if (!date.isEmpty())
            lines << cardLine(date, "cardDate");
        // Trimmed before the test, so a body of nothing but blanks and line breaks also shows
        // "(empty)".
        const QString body = textOf(message, QStringLiteral("body")).trimmed();
        cards << new MailMessageCard(from, lines, kBlue, Qt::white,
                                     body.isEmpty() ? QStringLiteral("(empty)") : body);
    }
    return cards;
}

void GmailThreadScreen::retry()
{
    // Starts no fetch by hand: dropping the provider's value is enough, since this page watches it
    // and showFetch receives what follows.
    m_container.invalidate(gmailThreadProvider(m_threadId));
}

void GmailThreadScreen::generate()
{
    // The thread id that selects the notifier is all it is given; the own-domain screen has to
    // pass the message along as well.
    fireAndForget(m_container.notifier(gmailAiDraftProvider(m_threadId)).generate(),
                  QStringLiteral("GmailAiDraft.generate"));
}

QCoro::Task<bool> GmailThreadScreen::send()
{
    // Hands the notifier's task on without awaiting it; approve awaits it and takes its bool as
    // "sent".
    return m_container.notifier(gmailAiDraftProvider(m_threadId)).send();
}

void GmailThreadScreen::updateDraft(const QString &text)
{
    // Runs for each change in the field. The state that comes back does not reload the field, as
    // the editor counts it as filled.
    m_container.notifier(gmailAiDraftProvider(m_threadId)).updateDraft(text);
}

void GmailThreadScreen::dismiss()
{
    // The editor goes away through the state: once neither a draft text nor a generation is left,
    // editorWanted is false and showDraft hides it.
    m_container.notifier(gmailAiDraftProvider(m_threadId)).dismiss();
}

void GmailThreadScreen::afterSent()
{
    showSent(this, m_container, QStringLiteral("Reply sent via Gmail!"));
}

// ---- DomainMailThreadScreen

DomainMailThreadScreen::DomainMailThreadScreen(QString uid, std::optional<QString> subject,
                                               std::optional<QString> from, ProviderContainer &container,
                                               QWidget *parent)
    : MailThreadPage(QStringLiteral("Email"), subject, from, domainReplyStyle(), container, parent)
    , m_uid(std::move(uid))
{
    setObjectName(QStringLiteral("DomainMailThreadScreen"));
    // Set up as in the Gmail screen: the present draft and fetch are shown at once, later ones
    // through the callbacks, and the uid is the key of both providers.
    showDraft(container.watch(domainMailAiDraftProvider(m_uid), this,
                              [this](const DomainMailAiDraftState &draft) { showDraft(draft); }));
    showFetch(container.watch(domainMailThreadProvider(m_uid), this,
                              [this](const AsyncValue<QVariantMap> &fetch) { showFetch(fetch); }));
    QTimer::singleShot(0, this, [this] {
        // Runs from the event loop, after the constructor has returned, and not at all if the page
        // is gone by then.
        fireAndForget(m_container.notifier(domainMailboxProvider).markAsRead(m_uid),
                      QStringLiteral("DomainMailbox.markAsRead"));
    });
}

// Gives exactly one card: here the fetched map is the message itself, not a holder of a "messages"
// list.
QList<QWidget *> DomainMailThreadScreen::cardsOf(const QVariantMap &loaded)
{
    const QString from = textOf(loaded, QStringLiteral("from"));
    const QString to = textOf(loaded, QStringLiteral("to"));
    const QString replyTo = textOf(loaded, QStringLiteral("replyTo"));
    QList<QWidget *> lines;
    if (!to.isEmpty())
        lines << cardLine(QStringLiteral("To: ") + to, "cardTo");
    if (!replyTo.isEmpty() && replyTo != from) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("cardReplyTo"));
        auto *icon = new QLabel;
        icons::setLabelIcon(icon, AppIcon::Reply, amberText(currentScheme().dark), 14);
        auto *text = new ElidedLabel(QStringLiteral("Reply to: ") + replyTo);
        text->setObjectName(QStringLiteral("cardReplyToText"));
        text->setFont(unitFont(12));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(css(amberText(currentScheme().dark))));
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(4);
        lineLayout->addWidget(icon);
        // The stretch gives the text the width beside the icon, and as an elided label it is
        // shortened when that is too little.
        lineLayout->addWidget(text, 1);
        lines << line;
    }
    const QString date = domainMessageDate(textOf(loaded, QStringLiteral("date")));
    // An empty result adds no line, so the card has no blank row where the date would be.
    if (!date.isEmpty())
        lines << cardLine(date, "cardDate");
    const QString body = textOf(loaded, QStringLiteral("body")).trimmed();
    const MaterialScheme colors = currentScheme();
    return {new MailMessageCard(from, lines, colors.primaryContainer, colors.onPrimaryContainer,
                                body.isEmpty() ? QStringLiteral("(empty message)") : body)};
}

void DomainMailThreadScreen::retry()
{
    m_container.invalidate(domainMailThreadProvider(m_uid));
}

void DomainMailThreadScreen::generate()
{
    // Passes the fetched message to the notifier. The buttons that lead here sit on the thread
    // page, which comes to the front only after showFetch has stored m_loaded.
    fireAndForget(m_container.notifier(domainMailAiDraftProvider(m_uid)).generate(m_loaded),
                  QStringLiteral("DomainMailAiDraft.generate"));
}

QCoro::Task<bool> DomainMailThreadScreen::send()
{
    return m_container.notifier(domainMailAiDraftProvider(m_uid)).send();
}

void DomainMailThreadScreen::updateDraft(const QString &text)
{
    m_container.notifier(domainMailAiDraftProvider(m_uid)).updateDraft(text);
}

void DomainMailThreadScreen::dismiss()
{
    m_container.notifier(domainMailAiDraftProvider(m_uid)).dismiss();
}

void DomainMailThreadScreen::afterSent()
{
    showSent(this, m_container, QStringLiteral("Reply sent!"));
    // Started without waiting for it: the message bar is already up, and the reload of the mailbox
    // goes on by itself.
    fireAndForget(m_container.notifier(domainMailboxProvider).refresh(), QStringLiteral("DomainMailbox.refresh"));
}

} // namespace vormeld
