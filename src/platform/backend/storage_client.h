#pragma once

#include "platform/backend/client_context.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace vormeld {

class AuthClient;

class StorageBucket
{
public:
    StorageBucket(QPointer<AuthClient> auth, detail::ClientContext context, QString bucket);

    // Stores the bytes at `path` (leading, trailing and repeated "/" dropped) and
    // returns the object's key "<bucket>/<path>". Without `upsert` an existing
    // object is not replaced (StorageError "The resource already exists").
    QCoro::Task<QString> upload(const QString &path, const QByteArray &bytes, const QString &contentType,
                                bool upsert = false) const;
    // The address anyone can read an object of a public bucket at.
    QUrl publicUrl(const QString &path) const;

private:
    QPointer<AuthClient> m_auth;
    detail::ClientContext m_context;
    QString m_bucket;
};

class StorageClient
{
public:
    StorageClient(QPointer<AuthClient> auth, detail::ClientContext context);
    StorageBucket from(const QString &bucket) const { return StorageBucket(m_auth, m_context, bucket); }

private:
    QPointer<AuthClient> m_auth;
    detail::ClientContext m_context;
};

} // namespace vormeld
