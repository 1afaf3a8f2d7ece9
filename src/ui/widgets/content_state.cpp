/*
 * Builds the centred loader and error pages, and swaps one page of a stack for another.
 */
#include "ui/widgets/content_state.h"

#include "ui/widgets/vormeld_loader.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vormeld {

CenteredLoader::CenteredLoader(QWidget *parent) : QWidget(parent), m_loader(new VormeldLoader(80, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_loader, 0, Qt::AlignCenter);
}

ErrorText::ErrorText(const QString &errorText, QWidget *parent) : QWidget(parent)
{
    auto *label = new QLabel(QStringLiteral("Error: ") + errorText, this);
    label->setObjectName(QStringLiteral("errorText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(label, 0, Qt::AlignCenter);
}

// Finds the label by the object name the constructor gave it, so the two names must stay equal.
// The result includes the "Error: " prefix.
QString ErrorText::text() const { return findChild<QLabel *>(QStringLiteral("errorText"))->text(); }

void detail::replaceStackPage(QStackedWidget *stack, QWidget *old, QWidget *page)
{
    // Null before the first page is shown. removeWidget() only takes the page out of the stack
    // without deleting it, hence the deleteLater().
    if (old) {
        stack->removeWidget(old);
        old->deleteLater();
    }
    stack->addWidget(page);
    stack->setCurrentWidget(page);
}

} // namespace vormeld
