/*
 * Works out which backend the application talks to and which support address it shows. Values come
 * from an environment file, with build-time defaults filling the gaps. Reading never judges the
 * values: checkBackendConfig does that separately and throws, so it has to be called before the
 * configuration is used.
 */
#include "app/backend_config.h"

#include "platform/envfile/env_file.h"
#include "platform/launcher/url_launcher.h"
#include "ui/theme/assets.h"

#include <QByteArray>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace vormeld {

namespace {

const QString kUrlKey = QStringLiteral("SUPABASE_URL");
const QString kAnonKeyKey = QStringLiteral("ANON_KEY");

// The role a Supabase JWT key grants (its payload's "role"); empty when the key
// is not a JWT.
QString jwtRole(const QString &key)
{
    // The payload is the middle of three dot-separated parts. It is only decoded, with no check of
    // the signature. Broken Base64 or JSON does not throw but ends in an empty role.
    const QStringList parts = key.split(u'.');
    if (parts.size() != 3)
        return {};
    const QByteArray payload = QByteArray::fromBase64(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QJsonDocument::fromJson(payload).object().value(QStringLiteral("role")).toString();
}

} // namespace

QString envAssetPath()
{
    return assetPath(QString::fromLatin1(kEnvAsset));
}

BackendConfig defaultBackendConfig()
{
    BackendConfig config;
    config.url = QUrl(QStringLiteral(VORMELD_DEFAULT_SUPABASE_URL));
    config.anonKey = QStringLiteral(VORMELD_DEFAULT_ANON_KEY);
    return config;
}

BackendConfig backendConfigFromEnvFile(const QString &envFilePath, const BackendConfig &defaults)
{
    QHash<QString, QString> values;
    try {
        // An empty path takes the same way out as a file that fails to load: one warning, then the
        // defaults.
        if (envFilePath.isEmpty())
            throw EnvFileError(EnvFileError::Kind::NotFound, QStringLiteral(".env"));
        values = EnvFile::load(envFilePath);
    } catch (const EnvFileError &error) {
        qWarning().noquote() << QStringLiteral("dotenv failed, using hardcoded fallback: ") + error.text();
        return defaults;
    }
    // Each key is replaced on its own, so a file with only SUPABASE_URL gives its address together
    // with the default key.
    BackendConfig config = defaults;
    if (const QString url = values.value(kUrlKey); !url.isEmpty())
        config.url = QUrl(url);
    if (const QString key = values.value(kAnonKeyKey); !key.isEmpty())
        config.anonKey = key;
    return config;
}

QString supportEmailFromEnvFile(const QString &envFilePath)
{
    QString address;
    try {
        // Trimmed before the test for emptiness, so an address of spaces alone also gives way to
        // the default.
        if (!envFilePath.isEmpty())
            address = EnvFile::load(envFilePath).value(QStringLiteral("SUPPORT_EMAIL")).trimmed();
    } catch (const EnvFileError &) {
        // Already reported by the backend configuration.
    }
    return address.isEmpty() ? QStringLiteral(VORMELD_DEFAULT_SUPPORT_EMAIL) : address;
}

void checkBackendConfig(const BackendConfig &config)
{
    // The error text may be shown or logged, so a user name and password in the address are cut
    // out of it.
    if (!isWebUrl(config.url))
        throw AppException(QStringLiteral("The backend address is not a web address: ")
                           + config.url.toString(QUrl::RemoveUserInfo));
    // A key that is not a JWT has an empty role, so the secret key format is recognized by its
    // prefix instead.
    if (jwtRole(config.anonKey) == u"service_role" || config.anonKey.startsWith(u"sb_secret_"))
        throw AppException(QStringLiteral("The backend key is a service key; the application needs the "
                                          "project's public anon key"));
}

} // namespace vormeld
