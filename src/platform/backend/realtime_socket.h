#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace vormeld {

// The one websocket of the realtime client, as text messages. A "wss" address
// goes through QWebSocket; a plain "ws" one (the local backend on this
// machine) through a small client of our own on a TCP socket, because a
// QWebSocket loads the TLS library (some 25 ms and 4 MB) the moment it is
// made, whatever the address it opens.
class RealtimeSocket : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Connects to `url`; connected() follows once the server took the upgrade.
    virtual void open(const QUrl &url) = 0;
    // Sent whole, as one text frame; dropped while not connected.
    virtual void sendTextMessage(const QString &message) = 0;
    // Drops the connection at once; disconnected() follows when it was up.
    virtual void abort() = 0;

Q_SIGNALS:
    void connected();
    void disconnected();
    void textMessageReceived(const QString &message);
    // The connection could not be made, the server refused the upgrade or broke
    // the protocol; disconnected() follows when the TCP connection was up.
    void errorOccurred();
};

// The socket for `url`'s scheme ("ws" or "wss").
std::unique_ptr<RealtimeSocket> makeRealtimeSocket(const QUrl &url, QObject *parent = nullptr);

} // namespace vormeld
