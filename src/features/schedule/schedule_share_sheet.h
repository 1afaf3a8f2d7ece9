#pragma once

#include "features/schedule/entry_kinds.h"
#include "platform/backend/json.h"
#include "platform/state/async_value.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vormeld {

class BottomSheet;
class ErrorBox;
class ImageLoader;
class ProviderContainer;
class SelectionFade;
class ShareSendSections;

namespace share {

// A tile of the choice step: a 28-point icon above its label; selected, it is
// filled in the primary container colour and outlined in the primary colour,
// the change shown over 180 ms.
class ModeCard : public QAbstractButton
{
    Q_OBJECT
public:
    ModeCard(icons::AppIcon icon, const QString &label, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    icons::AppIcon m_icon;
    SelectionFade *m_fade;
};

// A clickable card whose look is its style sheet and whose size is its
// layout's (a QPushButton keeps its own height).
class RowButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit RowButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The generated image: full width, 200 high, cropped to fill with rounded
// corners, "Tap to expand" at its bottom left and a close button at its top
// right; a box 80 high saying "Could not load image" when it cannot be loaded.
class SheetImage : public QWidget
{
    Q_OBJECT
public:
    explicit SheetImage(QWidget *parent = nullptr);
    void setAddress(const std::shared_ptr<ImageLoader> &loader, const QString &address);
    QString address() const { return m_address; }
    bool hasFailed() const { return m_failed; }

signals:
    void tapped();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_address;
    QImage m_image;
    bool m_failed = false;
    QWidget *m_badge;
    QToolButton *m_close;
    QLabel *m_failure;
};

} // namespace share

// The schedule's share sheet: the user picks one upcoming entry, or the entries
// of one kind in a month (narrowed by a text); the preview shows them, has the
// AI write a caption and, on request, an image, and hosts the posting and
// e-mail sections. Every month search, caption and image request carries a
// generation: a reply that a newer request or another selection superseded,
// or one that arrives after the sheet closed, changes nothing.
//
// Children by objectName: "closeButton", "choiceStep", "singleModeCard",
// "monthModeCard", "singlePicker" ("pickerLoader", "pickerError", "noUpcoming",
// "entryRow" buttons), "monthOptions" ("kindChip" buttons with property
// "kind", "filterField", "filterNote", "previousMonth", "monthLabel",
// "nextMonth", "findButton", "searchError"), "previewStep" ("noEntries",
// "goBackButton", "changeSelection", "sharingHeading", "previewEntry" boxes,
// "moreEntries", "captionLoader", "captionError", "retryCaption",
// "captionEditor", "copyCaption", "regenerateCaption", "generateCaption",
// "imagePrompt", "styleChip" buttons with property "styleKey",
// "generateImage", "imageLoader", "imageError", "sheetImage"), and the
// ShareSendSections.
class ScheduleShareSheet : public QWidget
{
    Q_OBJECT
public:
    ScheduleShareSheet(ProviderContainer &container, std::optional<Row> singleEntry, QWidget *parent = nullptr);
    ~ScheduleShareSheet() override;

    int step() const { return m_step; }
    bool isFullMonth() const { return m_fullMonth; }
    EntryType selectedType() const { return m_type; }
    QDateTime selectedMonth() const { return m_month; }
    QList<Row> entries() const { return m_entries; }
    QString caption() const { return m_caption; }
    bool isGeneratingCaption() const { return m_generatingCaption; }
    std::optional<QString> captionError() const { return m_captionError; }
    bool isGeneratingImage() const { return m_generatingImage; }
    std::optional<QString> imageUrl() const { return m_imageUrl; }
    std::optional<QString> imageError() const { return m_imageError; }
    QString imageStyle() const { return m_imageStyle; }
    ShareSendSections *sendSections() const { return m_send; }
    // The share text of the entries shown.
    QString shareText() const;
    // "Find all Events for March", or with a search text
    // "Find "summit" Events for March".
    QString findLabel() const;

    void setFullMonth(bool fullMonth);
    void selectType(EntryType type);
    void showPreviousMonth();
    void showNextMonth();
    void pickEntry(const Row &row);
    QCoro::Task<> findMonth();
    void changeSelection();
    void goBack();
    QCoro::Task<> generateCaption();
    QCoro::Task<> generateImage();
    void selectStyle(const QString &key);
    void removeImage();
    void showImageFullscreen();
    // The sheet has closed: replies still under way change nothing.
    void markClosed() { m_closed = true; }

signals:
    void closeRequested();

private:
    QWidget *buildChoiceStep();
    QWidget *buildPreviewStep();
    QWidget *buildCaptionSection();
    QWidget *buildImageSection();
    void rebuildPicker();
    void rebuildPreviewCards();
    void setEntries(QList<Row> entries);
    // A change of selection: advances the caption and image generations and
    // clears what they produced.
    void forgetGenerated();
    void setImageUrl(std::optional<QString> url);
    void refresh();
    void refreshCaption();
    void refreshImage();
    bool canGenerateImage() const;
    bool superseded(int generation, int current) const { return m_closed || generation != current; }

    ProviderContainer &m_container;
    const std::optional<Row> m_singleEntry;
    std::shared_ptr<ImageLoader> m_loader;

    int m_step = 0;
    bool m_fullMonth = false;
    EntryType m_type = EntryType::appointment;
    QDateTime m_month;
    QList<Row> m_entries;
    QString m_caption;
    bool m_generatingCaption = false;
    bool m_generatingImage = false;
    std::optional<QString> m_imageUrl;
    std::optional<QString> m_captionError;
    std::optional<QString> m_imageError;
    std::optional<QString> m_searchError;
    QString m_imageStyle;
    AsyncValue<QList<Row>> m_upcoming;

    int m_searchGeneration = 0;
    int m_captionGeneration = 0;
    int m_imageGeneration = 0;
    bool m_closed = false;

    QWidget *m_choice = nullptr;
    QWidget *m_preview = nullptr;
    share::ModeCard *m_singleCard = nullptr;
    share::ModeCard *m_monthCard = nullptr;
    QWidget *m_picker = nullptr;
    QVBoxLayout *m_pickerRows = nullptr;
    QWidget *m_monthOptions = nullptr;
    QList<QPushButton *> m_kindChips;
    QLineEdit *m_filter = nullptr;
    QAction *m_filterIcon = nullptr;
    QLabel *m_filterNote = nullptr;
    QLabel *m_monthLabel = nullptr;
    QPushButton *m_find = nullptr;
    ErrorBox *m_searchErrorBox = nullptr;

    QWidget *m_noEntries = nullptr;
    QWidget *m_previewContent = nullptr;
    QPushButton *m_changeSelection = nullptr;
    QVBoxLayout *m_previewCards = nullptr;
    QWidget *m_captionLoader = nullptr;
    QWidget *m_captionErrorRow = nullptr;
    ErrorBox *m_captionErrorBox = nullptr;
    QWidget *m_editorBlock = nullptr;
    QPlainTextEdit *m_captionEdit = nullptr;
    QPushButton *m_generateCaption = nullptr;
    QWidget *m_imageSection = nullptr;
    QLineEdit *m_imagePrompt = nullptr;
    QList<QPushButton *> m_styleChips;
    QPushButton *m_generateImage = nullptr;
    QWidget *m_imageLoaderBox = nullptr;
    ErrorBox *m_imageErrorBox = nullptr;
    share::SheetImage *m_image = nullptr;
    ShareSendSections *m_send = nullptr;
};

// Opens the share sheet over `page` (85 % of the window's height, dragged
// between 50 % and 95 %) and returns at once: on the choice step, or with
// `singleEntry` directly on the preview of that entry.
BottomSheet *showScheduleShareSheet(QWidget *page, ProviderContainer &container,
                                    std::optional<QVariantMap> singleEntry = std::nullopt);

} // namespace vormeld
