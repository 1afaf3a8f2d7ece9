#pragma once

#include "features/analytics/fb_insights.h"
#include "platform/state/async_value.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

namespace vormeld {

class ProviderContainer;

// A date's age as a short text: "just now" under 2 minutes, "5m ago", "23h ago",
// then whole days ("2d ago").
QString fbTimeAgo(const QDateTime &date, const QDateTime &now);
// "Synced 2 of 5 posts from Facebook." or, for a total of 0, "No published
// Facebook posts found to sync."
QString fbSyncMessage(const QVariantMap &reply);
// The failure's text without its first "Exception: ".
QString fbSyncFailureText(QString text);

// The impressions of the first eight posts as bars that grow once, over 800 ms,
// when first shown (not again on later updates).
class FbBarChart : public QWidget
{
    Q_OBJECT
public:
    explicit FbBarChart(QWidget *parent = nullptr);
    void setPosts(const QList<FbPostInsight> &sorted);
    void setProgress(double t); // tests, screenshots
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QList<FbPostInsight> m_posts; // at most 8
    qint64 m_max = 0;
    double m_progress = 0;
    bool m_started = false;
    QVariantAnimation *m_anim;
};

// All posts by impressions, ten at a time; "Show more (n remaining)" adds ten.
class FbPostList : public QWidget
{
    Q_OBJECT
public:
    FbPostList(ProviderContainer &container, QWidget *parent = nullptr);
    void setPosts(const QList<FbPostInsight> &sorted);
    int shownCount() const { return m_shown; }

private:
    void rebuild();

    ProviderContainer &m_container;
    QList<FbPostInsight> m_posts;
    int m_shown = 10;
    QVBoxLayout *m_rows;
};

// The detail sheet of one post: its image, content, the six metrics (or a note
// that there are none yet), a comments note and "View on Facebook".
void openFbPostDetail(QWidget *anchor, ProviderContainer &container, const FbPostInsight &post);

// The Facebook post analytics of the analytics page: the sync button with the
// time of the last sync, three chips, the bar chart, the top post and the list.
class FbAnalyticsSection : public QWidget
{
    Q_OBJECT
public:
    explicit FbAnalyticsSection(ProviderContainer &container, QWidget *parent = nullptr);

    // The sync: asks the backend for fresh metrics and reports how it went.
    QCoro::Task<> refresh();
    bool isSyncing() const { return m_syncing; }

private:
    void showState(const AsyncValue<QList<FbPostInsight>> &value);
    void showContent(const QList<FbPostInsight> &posts);
    QWidget *syncButton();
    void setSyncing(bool syncing);

    ProviderContainer &m_container;
    bool m_syncing = false;
    QVBoxLayout *m_layout;
    QWidget *m_state = nullptr; // the loader, error card or empty card
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentTop = nullptr; // the sync button and the chips
    QVBoxLayout *m_topSlot = nullptr;    // the top post
    FbBarChart *m_chart = nullptr;
    FbPostList *m_list = nullptr;
    QList<QPointer<QPushButton>> m_syncButtons;
};

} // namespace vormeld
