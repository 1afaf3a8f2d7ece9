#pragma once

#include "data/repositories/social_posts_repository.h"
#include "data/repositories/social_records.h"

#include <QCoroTask>
#include <QFrame>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace vormeld {

class Clock;
class LoadingButton;
class ProviderContainer;
class ScreenRegistry;
class VormeldLoader;

namespace social {

// A connected Facebook page as a rounded chip with a check mark; selected chips
// are drawn in full Facebook blue, the others faded, changing over 150 ms.
class AccountChip : public QFrame
{
    Q_OBJECT
public:
    AccountChip(const QString &label, bool selected, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QString label() const { return m_label; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_selected;
    qreal m_look; // 0 faded, 1 selected
    QVariantAnimation *m_animation;
};

// "Publish to": the one Facebook page a post is meant for. It takes the post's
// page once, when it is built; a tap selects a page or, on the selected one,
// clears the choice, and is reported at once through `changed`.
class ScheduledAccountSelector : public QWidget
{
    Q_OBJECT
public:
    ScheduledAccountSelector(ProviderContainer &container, const SocialPost &post, QWidget *parent = nullptr);

    std::optional<QString> selected() const { return m_selected; }
    void setSaving(bool saving);
    void tap(const SocialAccount &account);

Q_SIGNALS:
    void changed(std::optional<QString> fbPageId, std::optional<QString> igPageId);

private:
    void rebuild();
    void sync();

    QList<SocialAccount> m_accounts;
    std::optional<QString> m_selected;
    bool m_saving = false;
    QVBoxLayout *m_layout;
    QList<std::pair<AccountChip *, std::optional<QString>>> m_chips;
    VormeldLoader *m_loader = nullptr;
    QLabel *m_none = nullptr;
};

// "Copy" and "Publish Now" under a post not yet published. It reports only
// through the page's callbacks.
class InlinePublishSection : public QWidget
{
    Q_OBJECT
public:
    InlinePublishSection(ProviderContainer &container, std::function<void()> onCopy, std::function<void()> onSuccess,
                         std::function<void(QString)> onFailure, QWidget *parent = nullptr);

    void setPost(const SocialPost &post) { m_post = post; }
    bool isPublishing() const { return m_publishing; }
    QCoro::Task<> publish(QList<SocialAccount> accounts);

private:
    void refresh();

    ProviderContainer &m_container;
    std::shared_ptr<SocialPostsRepository> m_repository;
    SocialPost m_post;
    std::function<void()> m_onCopy;
    std::function<void()> m_onSuccess;
    std::function<void(QString)> m_onFailure;
    bool m_publishing = false;
    LoadingButton *m_publish;
};

} // namespace social

// The page of one post ("/social/:id", the post handed over with the route):
// its platform, status, time, media, text and hashtags. A post not yet
// published can be edited (text, hashtags, one image), given the Facebook page
// it is meant for, copied and published at once. The page keeps its own copy
// of the post, updated after each change it saves.
class SocialPostDetailScreen : public QWidget
{
    Q_OBJECT
public:
    SocialPostDetailScreen(ProviderContainer &container, SocialPost post, QWidget *parent = nullptr);

    const SocialPost &post() const { return m_post; }
    bool isEditing() const { return m_editing; }
    const std::optional<MediaFile> &pickedImage() const { return m_picked; }

    void startEditing();
    QCoro::Task<> saveEdits();
    QCoro::Task<> pickImage();
    QCoro::Task<> saveScheduledAccounts(std::optional<QString> fbPageId, std::optional<QString> igPageId);
    void copy();

private:
    void refresh();
    void rebuildMedia();
    void snack(const QString &text, bool error = false);

    ProviderContainer &m_container;
    Clock &m_clock;
    std::shared_ptr<SocialPostsRepository> m_repository;
    SocialPost m_post;
    bool m_editing = false;
    std::optional<MediaFile> m_picked;
    bool m_savingAccounts = false;
    bool m_savingEdits = false; // "Save" waits: a second press would upload again

    QToolButton *m_edit;
    QToolButton *m_save;
    QLabel *m_time;
    social::ScheduledAccountSelector *m_selector = nullptr;
    QFrame *m_media;
    QLabel *m_contentText;
    QPlainTextEdit *m_contentEdit;
    QWidget *m_hashtagsBlock;
    QLabel *m_hashtagsText;
    QPlainTextEdit *m_hashtagsEdit;
    social::InlinePublishSection *m_publish = nullptr;
};

void registerSocialPostDetailScreen(ScreenRegistry &registry);
// The post page and the AI image creator (ai_image_screen.h).
void registerPostAndImageScreens(ScreenRegistry &registry);

} // namespace vormeld
