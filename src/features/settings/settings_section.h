#pragma once

#include "ui/widgets/icons.h"

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace vormeld::settings {

// A collapsible section of the settings page: a header row (icon, the title in
// capitals, a chevron) that opens and closes the body below it. The body (8 of
// space, the children one under the other, 20 of space) is clipped from its top
// edge as the section opens or closes over 220 ms (ease in and out), and the
// chevron turns a quarter with it.
//
// The body's children are made when the section first opens: most sections of
// the page stay closed, and a closed one costs only its header.
class SettingsSection : public QWidget
{
    Q_OBJECT
public:
    using Content = std::function<QList<QWidget *>()>;

    SettingsSection(const QString &title, icons::AppIcon icon, Content content, bool initiallyExpanded,
                    QWidget *parent = nullptr);

    QString title() const { return m_title; }
    bool isExpanded() const { return m_expanded; }
    // Whether the body's children have been made.
    bool isBuilt() const { return !m_content; }
    // The header row: one click target.
    QAbstractButton *header() const { return m_header; }
    QWidget *body() const { return m_body; }
    // The open fraction shown, from 0 (closed) to 1 (open).
    qreal openness() const { return m_openness; }

    static constexpr int kAnimationMs = 220;

public Q_SLOTS:
    void toggle();

private:
    void buildContent();
    void applyOpenness(qreal value);
    void applyTheme();

    QString m_title;
    Content m_content; // until it has made the body's children
    icons::AppIcon m_icon;
    bool m_expanded;
    qreal m_openness;
    QAbstractButton *m_header;
    QLabel *m_iconLabel;
    QLabel *m_titleLabel;
    QLabel *m_chevron;
    QWidget *m_clip;
    QWidget *m_body;
    QVariantAnimation *m_ctrl;
};

// The box that settings cards are drawn in: corner radius 14, the adaptive
// strong card colour, a soft shadow (black at 8 %, 3 below, blur 10), and an
// inner margin of 16 on the left and right only.
class Card : public QFrame
{
    Q_OBJECT
public:
    explicit Card(QWidget *child = nullptr, QWidget *parent = nullptr);

    // The layout the card's content goes into.
    QVBoxLayout *contentLayout() const { return m_layout; }

    // Paints the card look into `rect` of `widget` (for boxes that draw it themselves).
    static void paintCard(QWidget *widget, QRect rect, qreal radius = 14);
    // The room the shadow takes round the box, kept as the widget's margins.
    static QMargins shadowMargins() { return {2, 1, 2, 5}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};

// A click target made of the widgets in its layout; it paints nothing itself.
class LayoutButton : public QAbstractButton
{
    Q_OBJECT
public:
    // Takes Tab focus, shows the focus ring, and Return, Enter and Space click it.
    explicit LayoutButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override {}
};

// A frameless vertical scroll area over the page background, showing `content`.
QScrollArea *transparentScrollArea(QWidget *content);

// A thin line between the rows of a card.
QFrame *thinDivider();

// The on/off switch of the settings cards: a rounded track with a round knob,
// the track in `onColor` (the theme's primary colour when invalid) when on.
class SettingsSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget *parent = nullptr);
    void setOnColor(const QColor &color);
    QSize sizeHint() const override { return {46, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_onColor;
};

} // namespace vormeld::settings
