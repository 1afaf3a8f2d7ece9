#pragma once

#include "data/repositories/social_records.h"
#include "platform/async/midnight_timer.h"
#include "platform/state/async_value.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vormeld {

class ProviderContainer;
class ScreenRegistry;
class SocialPostsRepository;

// The Social tab ("/social"): whether a Facebook page is connected, and the
// user's posts, live, under "Scheduled & Drafts" and "Posted". Leads to the post
// form, the post page and the AI image creator.
class SocialScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SocialScreen(ProviderContainer &container, QWidget *parent = nullptr);

    void openGenerator();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPosts(const AsyncValue<QList<SocialPost>> &posts);
    void showConnection(const AsyncValue<QList<SocialAccount>> &accounts);

    ProviderContainer &m_container;
    std::shared_ptr<SocialPostsRepository> m_repository;
    QWidget *m_connection;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QLabel *m_error;
    QWidget *m_empty;
    QWidget *m_listPage;
    QVBoxLayout *m_list;
    QPushButton *m_fab;
    // Kept cards say "Today · " and "Tomorrow · " of the current date.
    std::unique_ptr<MidnightTimer> m_newDay;
};

void registerSocialScreen(ScreenRegistry &registry);

} // namespace vormeld
