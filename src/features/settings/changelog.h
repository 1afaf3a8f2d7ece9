#pragma once

#include <QList>
#include <QString>

namespace vormeld::settings {

// The kind of one change in the change log, in the order they are listed.
enum class ChangeType { newFeature, improvement, fix, removed };

struct ChangeItem
{
    ChangeType type;
    QString text;
};

struct ChangelogEntry
{
    QString version; // shown after a "v"
    QString date;    // shown as it is
    QList<ChangeItem> items;
};

// The application's change log, newest release first, in display order (not
// sorted by version: two releases carry the same number).
const QList<ChangelogEntry> &changelog();

} // namespace vormeld::settings
