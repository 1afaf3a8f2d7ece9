#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QToolButton;
class QWidget;

namespace vormeld {

// Refreshing a scrolling list the desktop way: wheel travel past the list's top
// (three notches, kPullDistance), F5 anywhere inside `scope`, or the button that
// makeButton() gives. Each emits refreshRequested(); the owner decides what a
// refresh does. Lives as a child of the scroll area.
//   auto *pull = new PullToRefresh(list, this);
//   connect(pull, &PullToRefresh::refreshRequested, this, [this] { reload(); });
class PullToRefresh : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPullDistance = 360;

    PullToRefresh(QAbstractScrollArea *area, QWidget *scope);

    // A flat "Refresh" tool button (circling arrow) that requests a refresh.
    QToolButton *makeButton(const QColor &color, QWidget *parent = nullptr);

signals:
    void refreshRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractScrollArea *m_area;
    // Compared by pointer only: events keep coming while the area is destroyed.
    QPointer<QWidget> m_viewport;
    int m_pulled = 0; // wheel travel past the top so far
};

} // namespace vormeld
