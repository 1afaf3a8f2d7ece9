#pragma once

#include "data/repositories/social_posts_repository.h"
#include "ui/widgets/bottom_sheet.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace vormeld {

class Clock;
class LoadingButton;
class ProviderContainer;
struct PublishTargets;

// "Generate Social Post": the sheet that has the AI write a post and its
// hashtags, takes photos and AI images, an optional publishing time, and saves
// a draft, schedules, or publishes at once. While a save or publish runs the
// sheet cannot be dismissed, so its outcome always shows and a failed upload
// loses nothing typed. Its result reaches the page through the live list.
class SocialPostForm : public QWidget
{
    Q_OBJECT
public:
    SocialPostForm(ProviderContainer &container, QWidget *page, QWidget *parent = nullptr);

    // Opens the form in a sheet over `page`'s window.
    static SocialPostForm *open(QWidget *page, ProviderContainer &container);

    QString platform() const { return m_platform; }
    QString tone() const { return m_tone; }
    bool isBusy() const { return m_generating || m_generatingHashtags || m_saving || m_posting || m_picking; }
    // Whether picked photos are being read and scaled.
    bool isPicking() const { return m_picking; }
    std::optional<QDateTime> scheduledTime() const { return m_scheduled; }
    const QList<MediaFile> &pickedFiles() const { return m_picked; }
    const QStringList &aiImages() const { return m_aiImages; }
    BottomSheet *sheet() const { return m_sheet; }

    QCoro::Task<> generate();
    QCoro::Task<> generateHashtags();
    QCoro::Task<> pickMedia();
    QCoro::Task<> addAiImage();
    QCoro::Task<> pickDateTime();
    void clearSchedule();
    void copy();
    QCoro::Task<> save();
    QCoro::Task<> showPostNowPicker();
    QCoro::Task<> postNow(PublishTargets targets);

private:
    void refresh();
    void rebuildMedia();
    void setBusyLock();
    void showSnack(const QString &text);
    void showErrorSnack(const QString &text);
    void showParentSnack(const QString &text);
    QCoro::Task<QStringList> uploadAllMedia();
    static QCoro::Task<QString> writePost(std::shared_ptr<SocialPostsRepository> repository,
                                          std::optional<QString> draft, NewSocialPost post);
    QWidget *buildTopPart();
    QWidget *buildEditingPart();
    QWidget *buildMediaPart();
    QWidget *buildBottomPart();

    ProviderContainer &m_container;
    Clock &m_clock;
    std::shared_ptr<SocialPostsRepository> m_repository;
    QPointer<QWidget> m_page;
    QPointer<BottomSheet> m_sheet;
    // What a failed attempt leaves for the next: the photos it uploaded, and
    // the draft a Post Now created.
    struct Uploaded
    {
        MediaFile file;
        QString address;
    };
    QList<Uploaded> m_uploaded;
    std::optional<QString> m_postNowDraft;

    QString m_platform = QStringLiteral("both");
    QString m_tone = QStringLiteral("professional");
    bool m_generating = false;
    bool m_generatingHashtags = false;
    bool m_saving = false;
    bool m_posting = false;
    // Picked photos are read and scaled; a pick asked for meanwhile waits its
    // turn and starts once this one is done.
    bool m_picking = false;
    bool m_pickWaiting = false;
    bool m_generated = false;
    bool m_hasAccounts = false;
    std::optional<QDateTime> m_scheduled;
    QList<MediaFile> m_picked;
    QStringList m_aiImages;

    QToolButton *m_facebook;
    QButtonGroup *m_tones;
    QPlainTextEdit *m_topic;
    LoadingButton *m_generate;
    QWidget *m_editing;
    QPlainTextEdit *m_content;
    LoadingButton *m_hashtagsButton;
    QPlainTextEdit *m_hashtags;
    QLabel *m_counter;
    QPushButton *m_aiImageButton;
    LoadingButton *m_addButton;
    QWidget *m_strip;
    QHBoxLayout *m_stripLayout;
    QPushButton *m_scheduleBox;
    QLabel *m_scheduleIcon;
    QLabel *m_scheduleText;
    QToolButton *m_clearSchedule;
    QPushButton *m_copy;
    LoadingButton *m_save;
    LoadingButton *m_postNow;
    QLabel *m_noAccounts;
};

} // namespace vormeld
