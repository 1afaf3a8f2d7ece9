#pragma once

#include "data/repositories/social_records.h"
#include "features/schedule/share_send_rules.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vormeld {

class BusyButton;
class ErrorBox;
class LoadingButton;
class ProviderContainer;

namespace schedule::detail {
class AccountRow;
class PlatformToggleChip;
} // namespace schedule::detail

// The last sections of the schedule share sheet's preview: "Post to Social Media"
// (the caption, and the image when there is one, to the connected Facebook page
// and, when switched on, the Instagram account) and "Share via Email". The sheet
// hands it what it prepared and keeps it current as the user edits.
class ShareSendSections : public QWidget
{
    Q_OBJECT
public:
    explicit ShareSendSections(ProviderContainer &container, QWidget *parent = nullptr);

    // The caption as it stands in the editor (live, on every edit; may be empty).
    void setCaption(const QString &caption);
    // The share text of the entries: the post's topic and the e-mail body when
    // there is no caption.
    void setShareText(const QString &shareText);
    // The generated image's address, when there is one.
    void setImageUrl(const std::optional<QString> &imageUrl);
    // A new selection: forget the last post's and e-mail's outcome (posted, sent,
    // their errors); the account choices and the typed address stay.
    void resetOutcome();

private:
    QWidget *buildPostSection();
    QWidget *buildEmailSection();
    void setFacebookPages(const QList<SocialAccount> &pages);
    void setInstagramAccount(const std::optional<SocialAccount> &account);
    void rebuildPageRows();
    void toggleFacebook();
    void toggleInstagram();
    void choosePage(const SocialAccount &page);
    schedule::PostTargets targets() const;
    bool canPost() const;
    void refreshPosting();
    void refreshPostButton();
    void refreshEmail();
    QCoro::Task<> confirmAndPost();
    QCoro::Task<> publish();
    QCoro::Task<> shareViaEmail();

    ProviderContainer &m_container;
    QString m_caption;
    QString m_shareText;
    std::optional<QString> m_imageUrl;

    QList<SocialAccount> m_fbPages;
    std::optional<SocialAccount> m_igAccount;
    std::optional<SocialAccount> m_selectedFbPage;
    std::optional<SocialAccount> m_selectedIgAccount;
    bool m_postToFacebook = true;
    bool m_postToInstagram = false;
    bool m_posting = false;
    bool m_posted = false;
    std::optional<QString> m_postError;
    bool m_sendingEmail = false;
    bool m_emailSent = false;
    std::optional<QString> m_emailError;

    QFrame *m_noAccountsNote = nullptr;
    QWidget *m_postBody = nullptr;
    schedule::detail::PlatformToggleChip *m_facebookChip = nullptr;
    schedule::detail::PlatformToggleChip *m_instagramChip = nullptr;
    QWidget *m_facebookBlock = nullptr;
    QVBoxLayout *m_pageRows = nullptr;
    QList<schedule::detail::AccountRow *> m_pageRowWidgets;
    QWidget *m_instagramBlock = nullptr;
    schedule::detail::AccountRow *m_instagramRow = nullptr;
    QWidget *m_instagramWarning = nullptr;
    QFrame *m_postedBox = nullptr;
    QLabel *m_postedLabel = nullptr;
    ErrorBox *m_postErrorBox = nullptr;
    LoadingButton *m_postButton = nullptr;

    QFrame *m_emailSentBox = nullptr;
    QWidget *m_emailForm = nullptr;
    ErrorBox *m_emailErrorBox = nullptr;
    QLineEdit *m_recipient = nullptr;
    BusyButton *m_sendButton = nullptr;
};

} // namespace vormeld
