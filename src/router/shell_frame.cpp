/*
 * Stacks the shell's pages in one content area and switches between them, so a page shown earlier
 * keeps its widget and its state.
 */
#include "router/shell_frame.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace vormeld {

ShellFrame::ShellFrame(QWidget *child, QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_content(new QStackedWidget(this))
{
    m_content->setObjectName(QStringLiteral("shellContent"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Stretch 1 gives the content the spare height, leaving parts added after it without stretch
    // at their own size.
    m_layout->addWidget(m_content, 1);
    setChild(child);
}

void ShellFrame::setChild(QWidget *page)
{
    if (!page)
        return m_content->setCurrentIndex(-1);
    // A page shown before is already in the stack and is only brought forward.
    if (m_content->indexOf(page) < 0)
        m_content->addWidget(page);
    m_content->setCurrentWidget(page);
}

QWidget *ShellFrame::pageParent() const
{
    return m_content;
}

QWidget *ShellFrame::child() const
{
    return m_content->currentWidget();
}

} // namespace vormeld
