#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace vormeld {

// How urgent a conversation's remaining time looks.
enum class ExpiryTone {
    Expired, // expired, or less than a day left: dark red, warning triangle
    Soon,    // 1 to 5 days: light red
    Near,    // 6 to 10 days: orange
    Calm,    // more than 10 days: the theme's own colours
};

struct ExpiryNotice
{
    QString text;
    ExpiryTone tone;
    bool semiBold;

    bool operator==(const ExpiryNotice &) const = default;
};

// What the strip under the page's header says about the conversation created at
// `createdAt` (conversations are deleted 30 days after that), seen at `now`;
// std::nullopt when `createdAt` is missing or not an ISO-8601 date and time.
std::optional<ExpiryNotice> expiryNotice(const std::optional<QString> &createdAt, const QDateTime &now);

// The full-width strip showing an ExpiryNotice: a centred icon and text. It
// has no timer; the page sets it again whenever it refreshes.
class ExpiryBanner : public QWidget
{
    Q_OBJECT
public:
    explicit ExpiryBanner(QWidget *parent = nullptr);

    // Hidden for std::nullopt.
    void setNotice(const std::optional<ExpiryNotice> &notice);
    std::optional<ExpiryNotice> notice() const { return m_notice; }
    QString text() const;
    // The strip's colour and its text's, as painted now.
    QColor background() const { return m_background; }
    QColor foreground() const { return m_foreground; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyLook();

    std::optional<ExpiryNotice> m_notice;
    QLabel *m_icon;
    QLabel *m_text;
    QColor m_background;
    QColor m_foreground;
};

} // namespace vormeld
