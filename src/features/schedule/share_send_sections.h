#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace vormeld {

class ProviderContainer;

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
    ProviderContainer &m_container;
    QString m_caption;
    QString m_shareText;
    std::optional<QString> m_imageUrl;
};

} // namespace vormeld
