/*
 * Stacks a label, a line edit and an error line in one widget and adds an optional eye action that
 * shows or hides a password. The action pointer doubles as the mode flag: m_toggle is non-null
 * exactly while the field is a password field. Whether the text can be read is not stored
 * separately but read back from the edit's echo mode. A click on the eye and a call from code both
 * end in setPasswordVisible(), which keeps echo mode, check state, tooltip and icon in step.
 */
#include "ui/widgets/labeled_text_field.h"

#include "ui/theme/adaptive.h"
#include "ui/widgets/icons.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace vormeld {

LabeledTextField::LabeledTextField(const QString &label, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(label, this)), m_edit(new QLineEdit(this)), m_error(new QLabel(this))
{
    m_label->setObjectName(QStringLiteral("vormeldFieldLabel"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setBuddy(m_edit);
    m_edit->setObjectName(QStringLiteral("field"));
    m_error->setObjectName(QStringLiteral("vormeldFieldError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->hide();
    m_label->setVisible(!label.isEmpty());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addWidget(m_error);
    setFocusProxy(m_edit);
}

QString LabeledTextField::label() const { return m_label->text(); }

void LabeledTextField::setLabel(const QString &label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
}

void LabeledTextField::setError(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    m_edit->setProperty("hasError", !error.isEmpty());
    // Changing a dynamic property does not make Qt match style sheet selectors on it again;
    // unpolishing and polishing the edit does.
    m_edit->style()->unpolish(m_edit);
    m_edit->style()->polish(m_edit);
    m_edit->update();
}

QString LabeledTextField::error() const { return m_error->text(); }

void LabeledTextField::setPasswordField(bool password)
{
    // Asking for the mode the field is already in changes nothing, so a second true neither adds
    // another eye nor hides text the user has revealed.
    if (password == (m_toggle != nullptr))
        return;
    if (password) {
        m_toggle = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
        m_toggle->setObjectName(QStringLiteral("togglePasswordVisibility"));
        m_toggle->setCheckable(true);
        connect(m_toggle, &QAction::toggled, this, &LabeledTextField::setPasswordVisible);
        // A new action is already unchecked, so setChecked(false) emits nothing here; this direct
        // call is what sets the echo mode, tooltip and icon.
        setPasswordVisible(false);
    } else {
        delete m_toggle;
        m_toggle = nullptr;
        m_edit->setEchoMode(QLineEdit::Normal);
    }
}

// Also true for a field that is not a password field, since its echo mode is Normal.
bool LabeledTextField::isPasswordVisible() const { return m_edit->echoMode() == QLineEdit::Normal; }

void LabeledTextField::setPasswordVisible(bool visible)
{
    if (!m_toggle)
        return;
    m_edit->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    // This may emit toggled and enter this method once more with the same value; the check state
    // then no longer changes, which ends the loop.
    m_toggle->setChecked(visible);
    m_toggle->setToolTip(visible ? tr("Hide password") : tr("Show password"));
    updateToggleIcon();
}

void LabeledTextField::updateToggleIcon()
{
    if (m_toggle)
        m_toggle->setIcon(icons::visibility(isPasswordVisible(), VormeldAdaptive(this).textSecondary()));
}

void LabeledTextField::changeEvent(QEvent *event)
{
    // The icon is built with a fixed colour, so it has to be made again when the theme's colours
    // change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateToggleIcon();
    QWidget::changeEvent(event);
}

} // namespace vormeld
