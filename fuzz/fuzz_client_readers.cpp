// Any server reply through the client's readers: JSON values and REST rows, a
// stored session, an error body, and the date readers. The rows a list reply
// gives must equal the JSON they come from, however the reader shares texts,
// value for value and type for type, and a date read must write and read back
// as the same moment.
#include "platform/backend/auth_types.h"
#include "platform/backend/backend_error.h"
#include "platform/backend/json.h"
#include "platform/backend/live_rows.h"
#include "platform/format/date_format.h"
#include "tests/support/same_typed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vormeld;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const QVariant value = json::parse(bytes);
    if (value.isValid() && !json::parse(json::write(value)).isValid())
        std::abort();
    const QList<Row> rows = json::rows(bytes);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError && !rows.isEmpty())
        std::abort();
    if (doc.isArray()) {
        const QJsonArray array = doc.array();
        if (rows.size() != array.size())
            std::abort();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!test::sameTyped(rows[i], array[i].toVariant().toMap()))
                std::abort();
        }
    }
    (void)Session::fromStored(bytes);
    (void)backendtext::serverMessage(bytes, 400, QStringLiteral("Bad Request"));

    const QString text = QString::fromUtf8(bytes);
    if (const auto moment = parseIsoDateTime(text)) {
        if (!moment->isValid())
            std::abort();
        const auto again = parseIsoDateTime(toIsoUtc(*moment));
        if (!again || again->toMSecsSinceEpoch() != moment->toMSecsSinceEpoch())
            std::abort();
    }
    if (const auto date = parseIsoDate(text)) {
        if (!date->isValid() || parseIsoDate(toIsoDate(*date)) != date)
            std::abort();
    }
    const qsizetype half = text.size() / 2;
    (void)detail::compareValues(text.left(half), text.mid(half));
    return 0;
}
