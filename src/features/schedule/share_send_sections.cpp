/*
 * Builds the posting and e-mail sections, and runs the two requests they start. Account providers,
 * the setters and the user's clicks change the member state, and the refresh methods then copy
 * that state into the widgets, so a state change has to be followed by the matching refresh. A
 * post passes from a confirmation to a stored draft and then to publication, while an e-mail goes
 * out in a single function call. Both requests are coroutines that can outlive the widget, so
 * after a co_await they test a QPointer before touching members.
 */
#include "features/schedule/share_send_sections.h"

#include "data/core_providers.h"
#include "data/repositories/function_reply.h"
#include "data/repositories/social_accounts_repository.h"
#include "data/repositories/social_posts_repository.h"
#include "features/schedule/share_send_widgets.h"
#include "features/social/social_texts.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/error/error.h"
#include "platform/format/string_utils.h"
#include "platform/state/providers.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/loading_button.h"
#include "ui/widgets/message_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;
using schedule::PostTargets;
using schedule::detail::AccountRow;
using schedule::detail::PlatformToggleChip;

namespace {

const QString kInvalidRecipient = QStringLiteral("Enter one valid email address.");

QLabel *sectionHeading(const QString &text)
{
    auto *label = style::plainLabel(text, 15, QFont::Bold);
    label->setObjectName(QStringLiteral("sectionHeading"));
    return label;
}

QLabel *caption(const QString &text)
{
    auto *label = style::plainLabel(text, 13, QFont::DemiBold);
    setTextColor(label, TextColor::Secondary);
    return label;
}

} // namespace

// The sections are built before the providers are watched, because the account setters write to
// chips, rows and labels that must exist by then. Each watch returns the present value, which is
// passed through the same callback that later changes use, so the first display and updates follow
// one path. Those callbacks also refresh the posting section; the e-mail section depends on no
// provider and needs its own first refresh.
ShareSendSections::ShareSendSections(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("shareSendSections"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(buildPostSection());
    layout->addWidget(schedule::detail::divider());
    layout->addWidget(buildEmailSection());

    const auto pagesChanged = [this](const QList<SocialAccount> &pages) { setFacebookPages(pages); };
    pagesChanged(m_container.watch(facebookAccountsProvider, this, pagesChanged));
    const auto instagramChanged = [this](const std::optional<SocialAccount> &account) {
        setInstagramAccount(account);
    };
    instagramChanged(m_container.watch(instagramAccountProvider, this, instagramChanged));
    refreshEmail();
}

// Creates the posting widgets once; what is visible, chosen or enabled is left to refreshPosting.
// The note and the body exclude each other: the note stands while no account is connected, the
// body as soon as there is one.
QWidget *ShareSendSections::buildPostSection()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("postSection"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(sectionHeading(QStringLiteral("Post to Social Media")));

    m_noAccountsNote = schedule::detail::infoNote(
        QStringLiteral("Connect a Facebook or Instagram account in Social \u2192 Accounts to post directly."));
    m_noAccountsNote->setObjectName(QStringLiteral("noAccountsNote"));
    layout->addWidget(m_noAccountsNote);

    m_postBody = new QWidget;
    m_postBody->setObjectName(QStringLiteral("postBody"));
    auto *body = new QVBoxLayout(m_postBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    layout->addWidget(m_postBody);

    body->addWidget(caption(QStringLiteral("Post to:")));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_facebookChip = new PlatformToggleChip(AppIcon::Facebook, QStringLiteral("Facebook"),
                                            schedule::detail::kFacebookBlue);
    m_facebookChip->setObjectName(QStringLiteral("facebookChip"));
    m_instagramChip = new PlatformToggleChip(AppIcon::Camera, QStringLiteral("Instagram"),
                                             schedule::detail::kInstagramPink);
    m_instagramChip->setObjectName(QStringLiteral("instagramChip"));
    // The click handlers flip the member flags, and refreshPosting passes them back through setOn,
    // so the flags rather than the chips hold the truth.
    connect(m_facebookChip, &QAbstractButton::clicked, this, &ShareSendSections::toggleFacebook);
    connect(m_instagramChip, &QAbstractButton::clicked, this, &ShareSendSections::toggleInstagram);
    chips->addWidget(m_facebookChip);
    chips->addWidget(m_instagramChip);
    chips->addStretch();
    body->addLayout(chips);

    m_facebookBlock = new QWidget;
    m_facebookBlock->setObjectName(QStringLiteral("facebookBlock"));
    auto *facebook = new QVBoxLayout(m_facebookBlock);
    facebook->setContentsMargins(0, 4, 0, 0);
    facebook->setSpacing(6);
    facebook->addWidget(caption(QStringLiteral("Facebook Page:")));
    m_pageRows = new QVBoxLayout;
    m_pageRows->setSpacing(6);
    facebook->addLayout(m_pageRows);
    body->addWidget(m_facebookBlock);

    m_instagramBlock = new QWidget;
    m_instagramBlock->setObjectName(QStringLiteral("instagramBlock"));
    auto *instagram = new QVBoxLayout(m_instagramBlock);
    instagram->setContentsMargins(0, 4, 0, 0);
    instagram->setSpacing(6);
    instagram->addWidget(caption(QStringLiteral("Instagram Account:")));
    // One row serves whichever Instagram account is connected: it is marked chosen here for good,
    // has no click handler, and gets its name in refreshPosting. Whether the account is a target
    // depends on the chip.
    m_instagramRow = new AccountRow(AccountRow::Kind::Instagram);
    m_instagramRow->setObjectName(QStringLiteral("instagramRow"));
    m_instagramRow->setChosen(true);
    instagram->addWidget(m_instagramRow);
    m_instagramWarning = schedule::detail::warningLine(
        QStringLiteral("Instagram requires an image. Generate one above or it will be skipped."));
    m_instagramWarning->setObjectName(QStringLiteral("instagramWarning"));
    instagram->addWidget(m_instagramWarning);
    body->addWidget(m_instagramBlock);

    // The box starts without text because its label depends on the targets; the pointer filled in
    // here lets refreshPosting write it.
    m_postedBox = schedule::detail::successBox(QString(), &m_postedLabel);
    m_postedBox->setObjectName(QStringLiteral("postedBox"));
    m_postedLabel->setObjectName(QStringLiteral("postedLabel"));
    body->addWidget(m_postedBox);

    m_postErrorBox = new ErrorBox;
    body->addWidget(m_postErrorBox);

    m_postButton = new LoadingButton(QStringLiteral("Post Now"), icons::appIcon(AppIcon::SendFilled, Qt::white));
    m_postButton->setObjectName(QStringLiteral("postNowButton"));
    schedule::detail::styleBlueButton(m_postButton);
    connect(m_postButton, &QPushButton::clicked, this,
            [this] { fireAndForget(confirmAndPost(), QStringLiteral("Posting a shared schedule")); });
    body->addWidget(m_postButton);
    return section;
}

// The form and the "Email sent!" box take turns: after a success the form stays hidden until
// resetOutcome brings it back.
QWidget *ShareSendSections::buildEmailSection()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("emailSection"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(sectionHeading(QStringLiteral("Share via Email")));

    // The label pointer is needed only for the call, since this box's text is fixed.
    QLabel *sentLabel = nullptr;
    m_emailSentBox = schedule::detail::successBox(QStringLiteral("Email sent!"), &sentLabel);
    m_emailSentBox->setObjectName(QStringLiteral("emailSentBox"));
    layout->addWidget(m_emailSentBox);

    m_emailForm = new QWidget;
    m_emailForm->setObjectName(QStringLiteral("emailForm"));
    auto *form = new QVBoxLayout(m_emailForm);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    m_emailErrorBox = new ErrorBox;
    form->addWidget(m_emailErrorBox);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_recipient = new QLineEdit;
    m_recipient->setObjectName(QStringLiteral("recipientField"));
    m_recipient->setPlaceholderText(QStringLiteral("Recipient email address"));
    m_recipient->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_recipient->addAction(icons::appIcon(AppIcon::Envelope, VormeldAdaptive(this).textSecondary()),
                           QLineEdit::LeadingPosition);
    schedule::detail::styleRecipientField(m_recipient);
    // Return in the field does not go through the send button, so the button's busy state cannot
    // hold it back; the flag is tested here and again in shareViaEmail.
    connect(m_recipient, &QLineEdit::returnPressed, this, [this] {
        if (!m_sendingEmail)
            fireAndForget(shareViaEmail(), QStringLiteral("Sending a shared schedule"));
    });
    row->addWidget(m_recipient, 1);
    m_sendButton = new BusyButton(QStringLiteral("Send"));
    m_sendButton->setObjectName(QStringLiteral("sendEmailButton"));
    setButtonStyle(m_sendButton, ButtonStyle::Filled);
    connect(m_sendButton, &QPushButton::clicked, this,
            [this] { fireAndForget(shareViaEmail(), QStringLiteral("Sending a shared schedule")); });
    row->addWidget(m_sendButton);
    form->addLayout(row);
    layout->addWidget(m_emailForm);
    return section;
}

// Runs on every edit, so it updates just the button: the caption decides whether posting is
// possible, and nothing else shown here depends on it.
void ShareSendSections::setCaption(const QString &caption)
{
    m_caption = caption;
    refreshPostButton();
}

// No refresh is needed, as the share text is not displayed here; publish and shareViaEmail read it
// when they start.
void ShareSendSections::setShareText(const QString &shareText) { m_shareText = shareText; }

// Needs the wider refresh because the Instagram warning depends on whether there is an image.
void ShareSendSections::setImageUrl(const std::optional<QString> &imageUrl)
{
    m_imageUrl = imageUrl;
    refreshPosting();
}

// m_posting and m_sendingEmail are left alone, so a request still under way keeps blocking a
// second one.
void ShareSendSections::resetOutcome()
{
    m_posted = false;
    m_postError.reset();
    m_emailSent = false;
    m_emailError.reset();
    refreshPosting();
    refreshEmail();
}

// The first page is chosen by itself; a choice stays while its page is
// connected, and one whose page was disconnected is dropped, so nothing is
// published to a page the list no longer shows.
void ShareSendSections::setFacebookPages(const QList<SocialAccount> &pages)
{
    m_fbPages = pages;
    if (m_selectedFbPage) {
        // The id is copied before the reset destroys the account it belongs to. The choice is then
        // taken again from the new list, which also picks up a changed name or page id. With B
        // chosen from A and B, a new list of B and C keeps B, while a list of A and C falls back
        // to A.
        const QString chosen = m_selectedFbPage->id;
        m_selectedFbPage.reset();
        for (const SocialAccount &page : pages) {
            if (page.id == chosen)
                m_selectedFbPage = page;
        }
    }
    if (!m_selectedFbPage && !pages.isEmpty())
        m_selectedFbPage = pages.first();
    // The rows must be rebuilt first, because refreshPosting marks the chosen one among them.
    rebuildPageRows();
    refreshPosting();
}

// There is at most one Instagram account; it is the chosen one while it stands.
void ShareSendSections::setInstagramAccount(const std::optional<SocialAccount> &account)
{
    m_igAccount = account;
    m_selectedIgAccount = account;
    refreshPosting();
}

void ShareSendSections::rebuildPageRows()
{
    // Old rows are hidden at once so they don't show beside the new ones, and deleted later by the
    // event loop, which is the proper way to drop a widget that may still be handling an event.
    for (AccountRow *row : std::as_const(m_pageRowWidgets)) {
        row->hide();
        row->deleteLater();
    }
    m_pageRowWidgets.clear();
    for (const SocialAccount &page : std::as_const(m_fbPages)) {
        auto *row = new AccountRow(AccountRow::Kind::Facebook);
        row->setObjectName(QStringLiteral("facebookPageRow"));
        row->setName(page.accountName);
        // refreshPosting finds the chosen row through this property, so it must hold the same id
        // that is compared there.
        row->setProperty("accountId", page.id);
        // The account is captured by value: the handler must not refer into m_fbPages, which a
        // provider update replaces.
        connect(row, &QAbstractButton::clicked, this, [this, page] { choosePage(page); });
        m_pageRows->addWidget(row);
        m_pageRowWidgets.append(row);
    }
}

// A change of targets clears the posted state, because the success label is worked out from the
// current targets and would otherwise name a place the last post did not go to. The same holds for
// toggleInstagram and choosePage.
void ShareSendSections::toggleFacebook()
{
    m_postToFacebook = !m_postToFacebook;
    m_posted = false;
    m_postError.reset();
    refreshPosting();
}

void ShareSendSections::toggleInstagram()
{
    m_postToInstagram = !m_postToInstagram;
    m_posted = false;
    m_postError.reset();
    refreshPosting();
}

void ShareSendSections::choosePage(const SocialAccount &page)
{
    m_selectedFbPage = page;
    m_posted = false;
    m_postError.reset();
    refreshPosting();
}

// Worked out afresh on each call from the chips and choices, so no stored copy can fall behind
// them.
PostTargets ShareSendSections::targets() const
{
    return PostTargets::of(m_postToFacebook, m_selectedFbPage, m_postToInstagram, m_selectedIgAccount);
}

// The common gate for the button and for confirmAndPost: no post under way, some caption, and at
// least one target. With the Facebook chip off and the Instagram chip on but no Instagram account,
// the targets are empty and posting is refused.
bool ShareSendSections::canPost() const
{
    return !m_posting && !m_caption.isEmpty() && !targets().isEmpty();
}

// Brings the whole posting section in line with the members and can be called repeatedly, as it
// changes no member state. It ends with the button, whose state depends on the same members.
void ShareSendSections::refreshPosting()
{
    const bool anyAccount = !m_fbPages.isEmpty() || m_igAccount;
    m_noAccountsNote->setVisible(!anyAccount);
    m_postBody->setVisible(anyAccount);

    m_facebookChip->setVisible(!m_fbPages.isEmpty());
    m_facebookChip->setOn(m_postToFacebook);
    m_instagramChip->setVisible(m_igAccount.has_value());
    m_instagramChip->setOn(m_postToInstagram);

    m_facebookBlock->setVisible(m_postToFacebook && !m_fbPages.isEmpty());
    for (AccountRow *row : std::as_const(m_pageRowWidgets))
        row->setChosen(m_selectedFbPage && row->property("accountId").toString() == m_selectedFbPage->id);

    // An account block needs both its chip on and an account, so a chip left on after a
    // disconnection shows no empty block.
    m_instagramBlock->setVisible(m_postToInstagram && m_igAccount);
    if (m_igAccount)
        m_instagramRow->setName(m_igAccount->accountName);
    // The warning sits inside the Instagram block, so without an image it still appears only while
    // that block is shown.
    m_instagramWarning->setVisible(!m_imageUrl);

    m_postedBox->setVisible(m_posted);
    m_postedLabel->setText(targets().postedLabel());
    m_postErrorBox->setText(m_postError.value_or(QString()));
    refreshPostButton();
}

void ShareSendSections::refreshPostButton()
{
    m_postButton->setIdleText(m_posted ? QStringLiteral("Post Again") : QStringLiteral("Post Now"));
    // The loading state is switched only when it differs from m_posting, because this method also
    // runs on each caption edit, when a post may be under way.
    if (m_posting != m_postButton->isLoading())
        m_postButton->setLoading(m_posting, QStringLiteral("Posting\u2026"));
    // Comes after the loading switch so that canPost has the last word on whether the button is
    // enabled.
    m_postButton->setEnabled(canPost());
}

void ShareSendSections::refreshEmail()
{
    m_emailSentBox->setVisible(m_emailSent);
    m_emailForm->setVisible(!m_emailSent);
    m_emailErrorBox->setText(m_emailError.value_or(QString()));
    m_sendButton->setBusy(m_sendingEmail);
}

// Asks first, then publishes. The lines shown in the question are kept and compared with fresh
// ones afterwards: if "Facebook – A" was confirmed and page B is chosen by then, the texts differ
// and nothing is posted.
QCoro::Task<> ShareSendSections::confirmAndPost()
{
    if (!canPost())
        co_return;
    const QStringList asked = targets().confirmationLines();
    QPointer self = this;
    QCoro::Task<bool> question = schedule::detail::askToPost(this, asked);
    const bool yes = co_await std::move(question);
    // The caption or the accounts may have changed while the question stood:
    // publish only what was confirmed, and only with a caption.
    if (!self || !yes || !canPost() || targets().confirmationLines() != asked)
        co_return;
    QCoro::Task<> work = publish();
    co_await std::move(work);
}

// Expects canPost to have been checked by the caller. Stores the draft, publishes it under the id
// it gets, and reports the outcome in the section, or in the window when the section no longer
// exists.
QCoro::Task<> ShareSendSections::publish()
{
    QPointer self = this;
    // Taken now because the window cannot be asked for once this widget is destroyed; it is a
    // QPointer since the window may go as well.
    const QPointer<QWidget> window = this->window();
    // Set before the first co_await, so canPost refuses a second post from here on.
    m_posting = true;
    m_postError.reset();
    refreshPosting();

    // A snapshot: the draft, the page ids and the platform list come from this one value, so chips
    // switched during the requests cannot make them disagree.
    const PostTargets to = targets();
    SharedDraft draft;
    draft.platform = to.platform();
    draft.content = m_caption;
    draft.imageUrl = m_imageUrl;
    draft.topic = StringUtils::leftUtf16(m_shareText, 100);
    draft.fbPageId = to.fbPage ? to.fbPage->pageId : std::nullopt;
    draft.igPageId = to.igAccount ? to.igAccount->pageId : std::nullopt;
    // The shared pointer keeps the repository alive across both requests, even if the widget goes.
    const std::shared_ptr<SocialPostsRepository> repository = m_container.read(socialRepoProvider);

    std::optional<QString> failure;
    social::PublishReply read;
    // An exception from either step ends in `failure` and leaves `read` as constructed; if storing
    // the draft throws, the publishing call is not reached.
    try {
        QCoro::Task<QString> insert = repository->createSharedDraft(draft);
        const QString postId = co_await std::move(insert);
        // The post was confirmed: it is published even when the sheet closed
        // meanwhile (only what this frame holds is used from here).
        QCoro::Task<QVariantMap> send = repository->postToSocial(draft.fbPageId, draft.igPageId, to.platforms(), postId);
        read = social::readPublishReply(co_await std::move(send));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) {
        // Closed while it ran: a post that did not go out must not pass unnoticed.
        const QString lines = failure ? *failure : read.failureLines();
        if (window && !lines.isEmpty())
            MessageBar::show(window, QStringLiteral("Posting failed: ") + lines, MessageBarOptions::errorUntilClosed());
        co_return;
    }
    m_posting = false;
    if (failure) {
        m_postError = failure;
    } else {
        // The two tests are separate because a reply can be mixed: when Facebook succeeds and
        // Instagram fails, the error lines and the success box are both shown, and the button
        // offers "Post Again".
        if (read.failed())
            m_postError = read.failureLines();
        // A reply that names only failures posted nothing.
        if (!read.publishedNothing())
            m_posted = true;
    }
    refreshPosting();
}

// Checks the typed address, sends one mail and shows either the error or the sent box. An empty
// field is ignored without a message, while a malformed address gets one and sends nothing.
QCoro::Task<> ShareSendSections::shareViaEmail()
{
    if (m_sendingEmail)
        co_return;
    const QString recipient = m_recipient->text().trimmed();
    if (recipient.isEmpty())
        co_return;
    if (!schedule::isOneEmailAddress(recipient)) {
        m_emailError = kInvalidRecipient;
        refreshEmail();
        co_return;
    }
    QPointer self = this;
    // Set before the co_await, so a further click or Return ends at the check at the top.
    m_sendingEmail = true;
    m_emailError.reset();
    refreshEmail();

    // The mail function reads the recipient as `toEmail`; `to` is sent too.
    JsonObjectBuilder body{{QStringLiteral("to"), recipient},
                           {QStringLiteral("toEmail"), recipient},
                           {QStringLiteral("subject"), QStringLiteral("Shared Schedule from Vormeld AI")},
                           {QStringLiteral("body"), m_caption.isEmpty() ? m_shareText : m_caption}};
    // The key is left out altogether when there is no image.
    if (m_imageUrl)
        body.set(QStringLiteral("imageUrl"), *m_imageUrl);
    // Held by value in the coroutine's frame, so the call does not reach through the widget while
    // it waits.
    const FunctionsClient functions = m_container.read(backendClientProvider)->functions();
    const QString function = QStringLiteral("mail_smtp_send");
    std::optional<QString> failure;
    try {
        const FunctionResponse reply = co_await functions.invoke(function, body);
        // The returned map is not used; an exception raised while reading the reply lands in the
        // catch below, like one from the call itself.
        if (reply.status != 200)
            functionReplyMap(reply, QStringLiteral("Email failed to send"));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // Unlike a post, a mail whose section has closed ends silently, whether it succeeded or
    // failed.
    if (!self)
        co_return;
    m_sendingEmail = false;
    if (failure)
        m_emailError = failure;
    else
        m_emailSent = true;
    refreshEmail();
}

} // namespace vormeld
