#pragma once

// The entries the schedule's galleries start from: the same four people, one
// entry of each kind, so that the page's and the share sheet's pictures show
// the same schedule. Each gallery adds the fields and entries it needs.

#include "support/backend_fixture.h"
#include "support/run_task.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>

#include <array>

namespace vormeld::test {

struct GalleryEntries
{
    BackendFixture &f;

    // Stores `row` as an entry of the fixture's user.
    void add(Row row) const
    {
        row.insert("user_id", f.user().id);
        runTask(f.user().client->from("appointments").insert(row).execute());
    }

    // The local time on `day` as the stored UTC text.
    static QString at(QDate day, int hour, int minute = 0)
    {
        return QDateTime(day, QTime(hour, minute)).toUTC().toString(Qt::ISODateWithMs);
    }

    // Joanne Miller's boiler service 9-10, the Riverside Club's fundraiser
    // 11:30-14:30, the Q1 Review with Sam Ortiz on Zoom 15-16 and the choir
    // practice 19-21, on `days` in that order; `more` adds fields by kind.
    void addOneOfEachKind(const std::array<QDate, 4> &days, const QHash<QString, Row> &more = {}) const
    {
        const auto with = [&more](Row row) {
            const Row extra = more.value(row.value("entry_type").toString());
            for (auto it = extra.begin(); it != extra.end(); ++it)
                row.insert(it.key(), it.value());
            return row;
        };
        add(with({{"customer_name", "Joanne Miller"}, {"title", "Boiler service and safety check"},
                  {"start_time", at(days[0], 9)}, {"end_time", at(days[0], 10)}, {"entry_type", "appointment"}}));
        add(with({{"customer_name", "Riverside Club"}, {"title", "Spring fundraiser"},
                  {"location", "Central Park, north lawn"}, {"start_time", at(days[1], 11, 30)},
                  {"end_time", at(days[1], 14, 30)}, {"entry_type", "event"}}));
        add(with({{"customer_name", "Sam Ortiz"}, {"title", "Q1 Review"}, {"meeting_platform", "Zoom"},
                  {"start_time", at(days[2], 15)}, {"end_time", at(days[2], 16)}, {"entry_type", "meeting"}}));
        add(with({{"customer_name", ""}, {"title", ""}, {"custom_label", "Choir practice"},
                  {"start_time", at(days[3], 19)}, {"end_time", at(days[3], 21)}, {"entry_type", "other"}}));
    }
};

} // namespace vormeld::test
