#pragma once

#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/loading_button.h"

#include <QAbstractButton>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

class QHBoxLayout;
class QToolButton;
class QVariantAnimation;

namespace vormeld {

class VormeldLoader;

// Small pieces the mail screens share: the application's style helpers and
// mail's own colours.
namespace mailstyle {

using style::brandPrimary;
using style::css;
using style::currentScheme;
using style::plainLabel;
using style::unitFont;
using style::withAlpha;

inline const QColor kTeal = QColor(0x00, 0x96, 0x88);
inline const QColor kAmber = QColor(0xF5, 0x9E, 0x0B);
inline const QColor kGreen = QColor(0x38, 0x8E, 0x3C);
inline const QColor kRed = QColor(0xD3, 0x2F, 0x2F);
inline const QColor kBlue = QColor(0x19, 0x76, 0xD2);
inline const QColor kOrange = QColor(0xF5, 0x7C, 0x00);
inline const QColor kGmailRed = QColor(0xEA, 0x43, 0x35);

// Amber for text: the bright tone reads on dark surfaces only, light ones
// take a deep one (amber 800).
inline QColor amberText(bool dark)
{
    return dark ? kAmber : QColor(0x92, 0x40, 0x0E);
}

// A push button filled with `fill` and white text.
void paintButton(QPushButton *button, const QColor &fill, int radius = 12);

} // namespace mailstyle

// The top bar of the mail pages: an optional back button, the title with an
// optional small line under it, and the actions at the end.
class MailTopBar : public QWidget
{
    Q_OBJECT
public:
    explicit MailTopBar(const QString &title, QWidget *parent = nullptr);
    // A back button at the start (the caller connects its click).
    QToolButton *addBackButton();
    void setSubtitle(const QString &subtitle);
    // An icon action with a tooltip, at the end.
    QToolButton *addAction(icons::AppIcon icon, const QString &toolTip, const char *objectName);

    ElidedLabel *title() const { return m_title; }
    ElidedLabel *subtitle() const { return m_subtitle; }

private:
    QHBoxLayout *m_layout;
    ElidedLabel *m_title;
    ElidedLabel *m_subtitle;
};

// A circle with one letter in it.
class LetterAvatar : public QWidget
{
    Q_OBJECT
public:
    LetterAvatar(const QString &letter, int diameter, QWidget *parent = nullptr);
    void setColors(const QColor &fill, const QColor &letter);
    QString letter() const { return m_letter; }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_letter;
    QColor m_fill;
    QColor m_letterColor;
};

// A failed load: an error icon, the error's text centred and "Retry".
class MailErrorView : public QWidget
{
    Q_OBJECT
public:
    explicit MailErrorView(const QString &errorText, QWidget *parent = nullptr);
    QString text() const { return m_text->text(); }
    QPushButton *retryButton() const { return m_retry; }

signals:
    void retryRequested();

private:
    QLabel *m_text;
    QPushButton *m_retry;
};

// A read-only message body: plain text, selectable, line height 1.5, as tall
// as its text at the width it gets.
class MailBodyText : public QTextEdit
{
    Q_OBJECT
public:
    explicit MailBodyText(const QString &text, QWidget *parent = nullptr);
    QString text() const { return toPlainText(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
};

// Plain text wrapped to at most `maxLines` lines, the last one cut with an
// ellipsis when the text goes on.
class ClampedLabel : public QWidget
{
    Q_OBJECT
public:
    ClampedLabel(const QString &text, int maxLines, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The lines shown at `width`, the last one elided where the text goes on.
    QStringList lines(int width) const;

    QString m_text;
    int m_maxLines;
};

// A pill-shaped choice whose fill fades in over 200 ms when it is selected.
class PillChip : public QAbstractButton
{
    Q_OBJECT
public:
    PillChip(const QString &text, const QColor &selectedFill, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_selectedFill;
    bool m_selected = false;
    qreal m_fill = 0.0;
    QVariantAnimation *m_animation;
};

} // namespace vormeld
