#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vormeld::localbackend {

// HS256 JSON Web Tokens signed with the data folder's secret.
class Jwt
{
public:
    enum class Failure { None, Malformed, BadSignature, Expired, MissingClaims };

    struct Verified
    {
        QJsonObject claims;
    };

    explicit Jwt(QByteArray secret = {}) : m_secret(std::move(secret)) {}

    QByteArray sign(const QJsonObject &claims) const;
    // The claims of a token whose signature is ours and whose `exp` lies after
    // `now`; otherwise the reason, with the seconds since expiry for Expired.
    std::optional<Verified> verify(const QByteArray &token, const QDateTime &now, Failure *failure,
                                   qint64 *expiredSecondsAgo = nullptr) const;

private:
    QByteArray m_secret;
};

bool constantTimeEquals(const QByteArray &a, const QByteArray &b);
QByteArray base64Url(const QByteArray &data);
QByteArray randomBytes(int count);
// A random, URL-safe token of `bytes` random bytes.
QString randomToken(int bytes);
QString sha256Hex(const QByteArray &data);

} // namespace vormeld::localbackend
