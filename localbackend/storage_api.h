#pragma once

#include "localbackend/gateway.h"
#include "localbackend/http_server.h"

#include <QString>
#include <QUrl>
#include <QStringList>

#include <optional>

namespace vormeld::localbackend {

class Database;

// An object of this backend by its public address (as a client reached the
// backend at `authority`, its host and port), with its bytes; std::nullopt
// for any other address.
struct PublicObject
{
    QString fileName;
    QByteArray contentType;
    QByteArray data;
};
std::optional<PublicObject> publicObjectAt(Database &db, const QString &dataDir, const QUrl &url,
                                           const QString &authority);

// /storage/v1: the public buckets "social-images" and "social-videos". Objects
// are kept as files named by their id (never by their key) under
// <data>/storage/objects, and each records the user who uploaded it: only that
// user may overwrite, download through the authenticated route, list or
// delete it, while anyone may read it at its public address.
class StorageApi
{
public:
    StorageApi(Database &db, const Gateway &gateway, const QString &dataDir);

    void handle(const HttpRequest &request, const QString &route, const HttpResponder &responder);
    // Public reads need no API key.
    static bool isPublicRead(const HttpRequest &request, const QString &route);
    static bool isUpload(const HttpRequest &request, const QString &route);
    // Removes the records of every object the user uploaded, inside the
    // caller's transaction; their blobs' ids, for removeBlobs once it committed.
    std::optional<QStringList> removeObjectRowsOf(const QString &userId);
    // Removes the stored files; those that stay are logged and tried again
    // at the next start. False when any stayed.
    bool removeBlobs(const QStringList &ids);

private:
    struct Object
    {
        QString id;
        QString bucket;
        QString name;
        QString owner;
        QString contentType;
        QString cacheControl;
        qint64 size = 0;
        QString createdAt;
        QString updatedAt;
    };

    HttpResponse respond(const HttpRequest &request, const QString &route);
    HttpResponse upload(const HttpRequest &request, const QString &bucket, const QString &key, const QString &userId,
                        bool upsert);
    HttpResponse download(const HttpRequest &request, const Object &object);
    HttpResponse removeOne(const QString &bucket, const QString &key, const QString &userId);
    HttpResponse removeMany(const QString &bucket, const QByteArray &body, const QString &userId);
    HttpResponse list(const QString &bucket, const QByteArray &body, const QString &userId);

    std::optional<Object> find(const QString &bucket, const QString &name);
    bool erase(const Object &object);
    QString blobPath(const QString &id) const;
    void removeUnrecordedBlobs();

    Database &m_db;
    const Gateway &m_gateway;
    QString m_objectsDir;
};

} // namespace vormeld::localbackend
