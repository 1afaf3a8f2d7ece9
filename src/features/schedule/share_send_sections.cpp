#include "features/schedule/share_send_sections.h"

namespace vormeld {

ShareSendSections::ShareSendSections(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
}

void ShareSendSections::setCaption(const QString &caption) { m_caption = caption; }
void ShareSendSections::setShareText(const QString &shareText) { m_shareText = shareText; }
void ShareSendSections::setImageUrl(const std::optional<QString> &imageUrl) { m_imageUrl = imageUrl; }
void ShareSendSections::resetOutcome() {}

} // namespace vormeld
