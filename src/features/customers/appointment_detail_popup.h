#pragma once

#include "platform/backend/json.h"

#include <QWidget>

class QFrame;
class QVariantAnimation;

namespace vormeld {

class GrowFadeEffect;

// The details of one schedule entry over the whole window, behind a dark
// barrier (black at 72 %) that does not close it: a dark card with the entry's
// title, a cross, the rows Customer, Date, Time and Status, the notes when
// there are any, and a full-width "Close". It fades in while growing from 92 %
// to its full size (200 ms, easing out). The cross, "Close" and Escape close it;
// it also goes when the page that opened it goes. It edits nothing, and deletes
// itself once closed.
class AppointmentDetailPopup : public QWidget
{
    Q_OBJECT
public:
    // Covers `anchor`'s window.
    AppointmentDetailPopup(const Row &entry, QWidget *anchor);

    void open();
    void dismiss();
    bool isAnimating() const;
    QFrame *card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void setProgress(qreal progress);

    QFrame *m_card;
    GrowFadeEffect *m_effect;
    QVariantAnimation *m_animation;
    qreal m_progress = 0.0;
};

} // namespace vormeld
