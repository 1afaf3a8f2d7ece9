#pragma once

#include <QFrame>

class QLabel;

namespace vormeld {

// The failure note of a form dialog: a pale red box with a red border, an error
// icon and the error's text (plain text). Hidden while it has no text.
class ErrorBox : public QFrame
{
    Q_OBJECT
public:
    explicit ErrorBox(QWidget *parent = nullptr);

    // Shows the box with `text`, scrolled into view; an empty text hides it.
    void setText(const QString &text);
    QString text() const;

private:
    QLabel *m_text;
};

// Scrolls the scroll area round `widget`, once the layout has placed it, so
// that it shows: an error that appears out of view would go unseen.
void scrollIntoView(QWidget *widget);

} // namespace vormeld
