#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vormeld::localbackend {

// Secrets the backend keeps for its users (mailbox passwords, Google tokens)
// are stored sealed: AES-256-GCM with a random nonce, base64 of
// nonce + cipher text + tag. `associated` binds a value to its place (the
// user's id, the column), so a value copied into another row does not open.
QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &associated);
std::optional<QByteArray> unseal(const QByteArray &key, const QByteArray &sealed, const QByteArray &associated);

// The 32-byte key of a data folder, "mail-secret.key" beside the JWT secret,
// created on first use with owner-only permissions. Empty when it cannot be
// created or read.
QByteArray folderSecretKey(const QString &dataDir);

} // namespace vormeld::localbackend
