#pragma once

#include "data/repositories/social_records.h"

#include <QCoroTask>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace vormeld {

// Where "Post Now" publishes: the platforms of the chosen accounts in list
// order, the first chosen Facebook page's id, and (never from here) an
// Instagram account id.
struct PublishTargets
{
    QStringList platforms;
    std::optional<QString> fbPageId;
    std::optional<QString> igAccountId;
};

// "Choose where to post": the connected Facebook pages as tiles, all selected at
// first; a tap toggles one. The button reads "Post Now (n accounts)" and is off
// while nothing is selected.
class AccountPicker : public QWidget
{
    Q_OBJECT
public:
    AccountPicker(QList<SocialAccount> accounts, QString platform, QWidget *parent = nullptr);

    // Opens the picker in a sheet over `anchor`'s window; nothing when it is
    // dismissed.
    static QCoro::Task<std::optional<PublishTargets>> choose(QWidget *anchor, QList<SocialAccount> accounts,
                                                             QString platform);

    PublishTargets targets() const;
    QSet<QString> selectedKeys() const { return m_selected; }
    void toggle(const QString &key);

signals:
    void confirmed();

private:
    void refresh();
    QList<SocialAccount> facebookAccounts() const;

    QList<SocialAccount> m_accounts;
    QString m_platform;
    QSet<QString> m_selected;
    QList<std::pair<QString, QWidget *>> m_tiles;
    QPushButton *m_confirm;
};

} // namespace vormeld
