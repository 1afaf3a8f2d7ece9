#pragma once

#include <QWidget>

namespace vormeld {

// Shown instead of the application when it cannot start (the backend could not
// be set up): the error's text as plain text and a Quit button.
class StartFailureWindow : public QWidget
{
    Q_OBJECT
public:
    explicit StartFailureWindow(const QString &errorText, QWidget *parent = nullptr);
};

} // namespace vormeld
