#include "update/version_check.h"

#include "platform/backend/backend_client.h"
#include "platform/error/error.h"

#include <QDebug>

namespace vormeld {

namespace {

// A column of the row holds a value of another type than the table promises.
class ColumnTypeError : public Error
{
public:
    ColumnTypeError(QString column, QString expected) : m_column(std::move(column)), m_expected(std::move(expected)) {}
    QString text() const override
    {
        return QStringLiteral("app_versions.%1 is not %2").arg(m_column, m_expected);
    }

private:
    QString m_column;
    QString m_expected;
};

std::optional<QString> optionalText(const Row &row, const QString &column)
{
    const QVariant value = row.value(column);
    if (value.isNull())
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        throw ColumnTypeError(column, QStringLiteral("text"));
    return value.toString();
}

bool flag(const Row &row, const QString &column)
{
    const QVariant value = row.value(column);
    if (value.isNull())
        return false;
    if (value.typeId() != QMetaType::Bool)
        throw ColumnTypeError(column, QStringLiteral("a boolean"));
    return value.toBool();
}

} // namespace

QCoro::Task<LatestVersion> checkLatestVersion(const BackendClient &client)
{
    LatestVersion latest;
    try {
        QueryBuilder query = client.from(QStringLiteral("app_versions"));
        query.select()
            .eq(QStringLiteral("platform"), QString::fromLatin1(kAppVersionPlatform))
            .order(QStringLiteral("created_at"), false)
            .limit(1);
        const Row row = co_await query.single();
        // Read in this order, each kept as soon as it is known: a later column of
        // the wrong type leaves the earlier values standing.
        latest.version = optionalText(row, QStringLiteral("version"));
        if (latest.version && latest.version->trimmed().isEmpty())
            latest.version.reset();
        latest.downloadUrl = optionalText(row, QStringLiteral("download_url"));
        latest.forceUpdate = flag(row, QStringLiteral("force_update"));
    } catch (const std::exception &error) {
        latest.forceUpdate = false;
        qWarning().noquote() << QStringLiteral("Version check failed (non-fatal): ") + errorText(error);
    }
    co_return latest;
}

} // namespace vormeld
