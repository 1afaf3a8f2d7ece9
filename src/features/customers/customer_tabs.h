#pragma once

#include "features/customers/info_card_list.h"
#include "platform/state/async_value.h"
#include "ui/widgets/icons.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace vormeld {

class CenteredLoader;
class ProviderContainer;

// What a tab shows where it has no list: its icon drawn large, a text and,
// when there is one, a hint under it.
struct TabNotice
{
    icons::AppIcon icon = icons::AppIcon::Info;
    QString text;
    QString hint;
};

// A notice centred in its place: the icon in the caption colour, the text in
// the secondary text colour, the hint in the caption colour.
class TabNoticeView : public QWidget
{
    Q_OBJECT
public:
    explicit TabNoticeView(QWidget *parent = nullptr);

    void setNotice(const TabNotice &notice);
    QString text() const;
    QString hint() const;

private:
    void applyTheme();

    TabNotice m_notice;
    QLabel *m_icon;
    QLabel *m_text;
    QLabel *m_hint;
};

// One tab of the customer page over a list of rows that is fetched once: the
// loader while it loads, "Error: " and the error's text when it failed, the
// tab's notice when it came back empty, else the cards, 12 in from every side.
// A list that is fetched again stays shown until the new one is there.
class AsyncTab : public QWidget
{
    Q_OBJECT
public:
    enum class Shown { Loading, Error, Empty, List, Notice };

    AsyncTab(icons::AppIcon icon, InfoCardModel::CardFunction card, QWidget *parent = nullptr);

    // What an empty list shows (with the tab's icon).
    void setEmptyText(const QString &text, const QString &hint = {});
    void setValue(const AsyncValue<QList<Row>> &value);
    // Shown instead of everything else while set, whatever the list's state.
    void setNotice(std::optional<TabNotice> notice);

    Shown shown() const { return m_shown; }
    InfoCardList *list() const { return m_list; }
    TabNoticeView *noticeView() const { return m_noticeView; }
    // The text of the failed state, "Error: " included; empty unless failed.
    QString errorText() const;

signals:
    void cardClicked(const Row &row);

private:
    void showCurrent();

    icons::AppIcon m_icon;
    TabNotice m_empty;
    std::optional<TabNotice> m_notice;
    AsyncValue<QList<Row>> m_value;
    Shown m_shown = Shown::Loading;
    QStackedWidget *m_stack;
    CenteredLoader *m_loading;
    QWidget *m_error = nullptr;
    TabNoticeView *m_noticeView;
    InfoCardList *m_list;
};

// The "Team" tab of a company: its members as cards by name, and once the
// list is there (empty or not) the floating "Add Member" button, 16 in from the
// bottom right, which opens the Add Member dialog; after an added member the
// list is fetched again.
class TeamMembersTab : public QWidget
{
    Q_OBJECT
public:
    TeamMembersTab(ProviderContainer &container, QString companyId, QWidget *parent = nullptr);

    void setCompanyName(const QString &name) { m_companyName = name; }
    void setValue(const AsyncValue<QList<Row>> &members);

    AsyncTab *body() const { return m_body; }
    QPushButton *addButton() const { return m_add; }

    QCoro::Task<> _showAddMemberDialog();

signals:
    void memberClicked(const Row &row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyTheme();
    void placeButton();

    ProviderContainer &m_container;
    const QString m_companyId;
    QString m_companyName;
    AsyncTab *m_body;
    QPushButton *m_add;
};

} // namespace vormeld
