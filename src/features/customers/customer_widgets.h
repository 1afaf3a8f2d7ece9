#pragma once

#include <QLabel>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace vormeld {

namespace icons {
enum class AppIcon;
}

// The avatar of a customer: a circle in the theme's primary container colour
// holding a business icon for a company, else the name's initial in bold.
class CustomerAvatar : public QWidget
{
    Q_OBJECT
public:
    CustomerAvatar(int radius, bool company, const QString &initial, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {2 * m_radius, 2 * m_radius}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
    bool m_company;
    QString m_initial;
};

// The small "Company" badge beside or under a company's name.
class CompanyBadge : public QWidget
{
    Q_OBJECT
public:
    CompanyBadge(qreal units, int cornerRadius, QWidget *parent = nullptr);
    QString text() const { return QStringLiteral("Company"); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_font;
    int m_radius;
};

// A label that answers a click, for a value that opens something (a website).
class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A page's top bar: an optional leading button, the title (plain text) and
// action buttons at the end.
class CustomerAppBar : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerAppBar(const QString &title, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setLeading(QToolButton *button);
    void addAction(QToolButton *button);

private:
    QHBoxLayout *m_layout;
    QLabel *m_title;
};

// A tool button with a drawn icon in the top bar's white, and a tooltip.
QToolButton *appBarButton(icons::AppIcon icon, const QString &tooltip, const char *objectName);

} // namespace vormeld
