#pragma once

#include <QDateTime>
#include <QObject>

#include <memory>

namespace vormeld {
class Clock;
class ClockTimer;
}

namespace vormeld::localbackend {

class FunctionsApi;
class Store;

// The social server functions of the local backend. It has no AI model and no
// way to Facebook, so beyond checking the caller and the request they answer an
// `error` saying so, and change nothing; tests install handlers of their own.
// - generate_social_post: 401 without a user, else 501 (posts and hashtags
//   alike).
// - post_to_social: 401 without a user, 400 without `post_id` or `platforms`,
//   404 for a post the caller cannot see, else 501.
// - meta_oauth "get_oauth_url": 401 without a user, 403 when `user_id` is not
//   the caller, else 501.
// - fetch_fb_insights: 401 without a user, else 501.
void registerSocialFunctions(FunctionsApi &functions);

// Publishing at a scheduled time: this backend cannot publish, so at each
// scheduled post's `scheduled_for` it marks the post "failed" with the reason
// in `post_error`, as a write of its own (announced like every write), so
// that the post's card says what happened instead of "Scheduled" for ever.
class ScheduledPostWatch : public QObject
{
public:
    ScheduledPostWatch(Store &store, Clock &clock, QObject *parent = nullptr);
    ~ScheduledPostWatch() override;

private:
    // Fails the posts now due, then waits for the next one.
    void run();
    void armForNext();

    Store &m_store;
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_next;
    QDateTime m_nextDue;
};

inline constexpr auto kNoSocialPublishing =
    "The local backend cannot publish to Facebook or Instagram, so this scheduled post was not published.";

} // namespace vormeld::localbackend
