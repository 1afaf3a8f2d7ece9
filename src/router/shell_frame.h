#pragma once

#include <QWidget>

class QStackedWidget;
class QVBoxLayout;

namespace vormeld {

// The frame RouterView puts around the pages of shell routes. One frame stays
// while the location stays inside the shell; only its child (the page shown)
// changes. Pages shown before stay in the frame, hidden, until the host deletes
// them. MainShell derives from it and adds its tab bar below the content.
class ShellFrame : public QWidget
{
    Q_OBJECT
public:
    explicit ShellFrame(QWidget *child = nullptr, QWidget *parent = nullptr);

    // Shows `page` as the content (the frame becomes its parent); null shows nothing.
    void setChild(QWidget *page);
    QWidget *child() const;
    // Where the pages shown in the frame go: a page made as its child is in
    // its place for setChild.
    QWidget *pageParent() const;

protected:
    // The content area comes first; a subclass adds its own parts after it.
    QVBoxLayout *frameLayout() const { return m_layout; }

private:
    QVBoxLayout *m_layout;
    QStackedWidget *m_content;
};

} // namespace vormeld
