#pragma once

#include <QString>

#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace vormeld {

// A page's top bar in the TopBar role: the back arrow ("backButton", only when
// `onBack` is given), then the title, which takes the free width. Actions go
// after it into `row` (margins 8, 8, 16, 8).
struct PageBar
{
    QFrame *bar;
    QHBoxLayout *row;
    QToolButton *back; // null without a way back
    QLabel *title;
};
PageBar pageTopBar(const QString &title, std::function<void()> onBack = {});

// Fills `owner` with the page background and answers the column on it (no
// margins, no spacing) that the page's bar and body go into.
QVBoxLayout *pageColumnOnBackground(QWidget *owner);

} // namespace vormeld
