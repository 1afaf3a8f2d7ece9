#pragma once

#include "features/settings/changelog.h"

#include <QFrame>
#include <QList>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace vormeld {

class ProviderContainer;

namespace settings {

// One release of the change log: a header (version pill, "Latest" on the
// newest, date, count of changes, chevron) that opens and closes its list of
// changes. Only the latest starts open; each card opens on its own.
class VersionCard : public QFrame
{
    Q_OBJECT
public:
    VersionCard(const ChangelogEntry &entry, bool isLatest, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    QAbstractButton *header() const { return m_header; }
    QWidget *changes() const { return m_changes; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void toggle();
    void applyTheme();

    bool m_latest;
    bool m_expanded;
    QAbstractButton *m_header;
    QLabel *m_versionPill;
    QLabel *m_chevron;
    QWidget *m_changes;
};

} // namespace settings

// "What's New" ("/settings/whats-new", pushed over the settings page): the
// change log, one card per release, newest first.
class WhatsNewScreen : public QWidget
{
    Q_OBJECT
public:
    explicit WhatsNewScreen(ProviderContainer &container, QWidget *parent = nullptr);

    QList<settings::VersionCard *> cards() const { return m_cards; }

private:
    QList<settings::VersionCard *> m_cards;
};

} // namespace vormeld
