#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

namespace vormeld {

// A labelled single-line input: the label above, the field, and an error line
// below it that shows only while there is an error (the field's border turns to
// the error colour meanwhile). A password field gets a trailing eye that shows
// and hides the text. Label and error are plain text; an empty label takes no room.
class LabeledTextField : public QWidget
{
    Q_OBJECT
public:
    explicit LabeledTextField(const QString &label, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }

    QString label() const;
    void setLabel(const QString &label);

    // An empty text clears the error.
    void setError(const QString &error);
    QString error() const;

    // Obscures the text and adds the visibility toggle (or removes both).
    void setPasswordField(bool password);
    bool isPasswordVisible() const;
    void setPasswordVisible(bool visible);
    QAction *visibilityToggle() const { return m_toggle; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateToggleIcon();

    QLabel *m_label;
    QLineEdit *m_edit;
    QLabel *m_error;
    QAction *m_toggle = nullptr;
};

} // namespace vormeld
