#pragma once

#include "ui/widgets/icons.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QStringList>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vormeld {
class SelectionFade;
}

// The widgets the share sheet's posting and e-mail sections are drawn with.
namespace vormeld::schedule::detail {

inline const QColor kFacebookBlue{0x18, 0x77, 0xF2};
inline const QColor kInstagramPink{0xEC, 0x40, 0x7A};

// A pill that switches a platform on and off: icon and label in the platform
// colour with a check mark while on, grey on the card background while off;
// the change takes 150 ms.
class PlatformToggleChip : public QAbstractButton
{
    Q_OBJECT
public:
    PlatformToggleChip(icons::AppIcon icon, const QString &label, const QColor &colour, QWidget *parent = nullptr);

    void setOn(bool on);
    bool isOn() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    icons::AppIcon m_icon;
    QColor m_colour;
    SelectionFade *m_fade;
};

// One account to post to: the platform's square badge, the name and, while
// chosen, a check circle on a tinted, outlined row (the change takes 150 ms).
class AccountRow : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { Facebook, Instagram };
    explicit AccountRow(Kind kind, QWidget *parent = nullptr);

    void setName(const QString &name);
    QString name() const { return text(); }
    void setChosen(bool chosen);
    bool isChosen() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    SelectionFade *m_fade;
};

// A thin horizontal line in the divider colour.
QFrame *divider();
// A box on the card background with a grey information icon and `text`.
QFrame *infoNote(const QString &text);
// An amber warning icon and `text` in dark orange (11).
QWidget *warningLine(const QString &text);
// A pale green box with a green check and `text` (green, semi-bold); `label`
// receives the text's label.
QFrame *successBox(const QString &text, QLabel **label);
// A full-width filled button in Facebook blue, 44 high.
void styleBlueButton(QPushButton *button);
// The recipient field on the card background.
void styleRecipientField(QLineEdit *field);

// "Post now?" over `parent`, listing `targets`: true only when the user
// presses "Post Now"; "Cancel", Escape, closing it or the parent going away
// give false.
QCoro::Task<bool> askToPost(QWidget *parent, QStringList targets);

} // namespace vormeld::schedule::detail
