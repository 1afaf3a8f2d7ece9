#pragma once

#include "platform/backend/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vormeld {

// A conversation written out as plain text for people to read and keep: a boxed
// heading, the customer, subject, export time and message count, then one block
// per message (the sender's label with the message's local time, the content
// wrapped before 70 characters and indented by two blanks), each closed by a
// rule, and a closing line. Every line, the last included, ends with "\n".
//
// Times are local: the export time as "yyyy-MM-dd  HH:mm" (two blanks), a
// message's `created_at` as "yyyy-MM-dd HH:mm"; a message without a readable
// time shows its label alone.
QString chatExportText(const QList<Row> &messages, const std::optional<QString> &customerName,
                       const std::optional<QString> &subject, const QDateTime &exportedAt);

// The file name a save dialog proposes: "vormeld_chat_", the customer's name
// cleaned ("chat" without a name), "_", the day as yyyyMMdd and ".txt". The
// cleaned name keeps only ASCII letters and digits, "_", "-" and white space,
// each run of white space turned into one "_", so the name never reaches outside
// the chosen folder.
QString chatExportFileName(const std::optional<QString> &customerName, QDate day);

} // namespace vormeld
