/*
 * Makes and checks HS256 tokens, and supplies the random, hash and encoding helpers around them.
 * Signing joins two base64url parts with a dot and appends an HMAC over exactly that text;
 * verification splits the token again, recomputes the HMAC over the parts as received and only
 * then judges the claims. The part decoder returns an empty optional on bad input, which
 * verification turns into a failure reason.
 */
#include "localbackend/jwt.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace vormeld::localbackend {

QByteArray base64Url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

QString randomToken(int bytes)
{
    // Three bytes become four characters and there is no padding, so 32 bytes give 43 characters.
    return QString::fromLatin1(base64Url(randomBytes(bytes)));
}

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the full length, so the time taken does not tell where the
    // first mismatch lies.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

namespace {

QByteArray hmac(const QByteArray &secret, const QByteArray &data)
{
    return QMessageAuthenticationCode::hash(data, secret, QCryptographicHash::Sha256);
}

std::optional<QJsonObject> decodePart(const QByteArray &part)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

QByteArray Jwt::sign(const QJsonObject &claims) const
{
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signingInput = header + '.' + payload;
    return signingInput + '.' + base64Url(hmac(m_secret, signingInput));
}

std::optional<Jwt::Verified> Jwt::verify(const QByteArray &token, const QDateTime &now, Failure *failure,
                                         qint64 *expiredSecondsAgo) const
{
    *failure = Failure::Malformed;
    // Until a later check names a better reason, a return means Malformed; failure must not be
    // null.
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3 || m_secret.isEmpty())
        return std::nullopt;
    const auto header = decodePart(parts[0]);
    const auto claims = decodePart(parts[1]);
    if (!header || !claims)
        return std::nullopt;
    // Only our own algorithm: "none" or anything else is never accepted.
    if (header->value("alg").toString() != "HS256") {
        *failure = Failure::BadSignature;
        return std::nullopt;
    }
    const auto signature = QByteArray::fromBase64Encoding(
        parts[2], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // The HMAC covers the text as received, since encoding the parsed JSON again could change its
    // bytes.
    if (!signature || !constantTimeEquals(*signature, hmac(m_secret, parts[0] + '.' + parts[1]))) {
        *failure = Failure::BadSignature;
        return std::nullopt;
    }
    const QJsonValue exp = claims->value("exp");
    if (!exp.isDouble() || !claims->value("role").isString()) {
        *failure = Failure::MissingClaims;
        return std::nullopt;
    }
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    // A token ends at the very second of its exp: with exp 1000 and now 1000 it is expired, 0
    // seconds ago. Fractions of exp are cut off.
    if (qint64(exp.toDouble()) <= nowSeconds) {
        *failure = Failure::Expired;
        if (expiredSecondsAgo)
            *expiredSecondsAgo = nowSeconds - qint64(exp.toDouble());
        return std::nullopt;
    }
    *failure = Failure::None;
    return Verified{*claims};
}

} // namespace vormeld::localbackend
