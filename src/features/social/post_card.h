#pragma once

#include "data/repositories/social_records.h"

#include <QCoroTask>
#include <QFrame>

#include <memory>

class QLabel;
class QToolButton;

namespace vormeld {

class Clock;
class ProviderContainer;
class SelectionFade;
class SocialPostsRepository;
class VormeldLoader;

// The accounts a post is meant for, as chips: one per connected account, the
// post's Facebook page and Instagram account selected. A tap writes the new
// choice (at most one of each); the change comes back through the live list.
class CardAccountChips : public QWidget
{
    Q_OBJECT
public:
    CardAccountChips(ProviderContainer &container, SocialPost post, std::shared_ptr<SocialPostsRepository> repository,
                     QWidget *parent = nullptr);

    bool isSaving() const { return m_saving; }
    QCoro::Task<> toggle(SocialAccount account);
    // The post's pages changed: the chips change their look over 150 ms.
    void setPost(const SocialPost &post);

private:
    void rebuild(const QList<SocialAccount> &accounts);
    bool isChosen(const SocialAccount &account) const;
    void restyleChip(int index);
    void setSaving(bool saving);

    SocialPost m_post;
    std::shared_ptr<SocialPostsRepository> m_repository;
    QList<SocialAccount> m_accounts;
    QList<QToolButton *> m_chips;
    QList<SelectionFade *> m_fades;
    VormeldLoader *m_loader = nullptr;
    bool m_saving = false;
};

// One post of the Social page: platform and status badges, the menu with
// "Delete", the account chips (not posted), the date line, a thumbnail, the text
// and hashtags, the publishing error with its close mark, and "Copy Post" and
// "View". A tap on the card opens the post page.
class PostCard : public QFrame
{
    Q_OBJECT
public:
    PostCard(ProviderContainer &container, SocialPost post, std::shared_ptr<SocialPostsRepository> repository,
             bool posted, QWidget *parent = nullptr);

    const SocialPost &post() const { return m_post; }
    // Takes `post` in place when it differs from the shown one only in the
    // pages it is meant for (the chips then change their look); false otherwise.
    bool takePageChange(const SocialPost &post);
    void copyPost();
    void open();
    QCoro::Task<> confirmDelete();
    QCoro::Task<> clearError();
    // The date line says "Today · " or "Tomorrow · " by the current date: made
    // again when the day changes.
    void refreshDateLine();

private:
    ProviderContainer &m_container;
    Clock &m_clock;
    SocialPost m_post;
    std::shared_ptr<SocialPostsRepository> m_repository;
    QLabel *m_dateLine = nullptr;
};

} // namespace vormeld
