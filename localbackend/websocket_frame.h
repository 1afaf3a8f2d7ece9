#pragma once

#include <QByteArray>

class QTcpSocket;
class QWebSocket;

namespace vormeld::localbackend {

// Sends `utf8` as one text message of `ws`. When nothing of the websocket
// waits in the buffer of `tcp` (the socket under it), the frame goes to the
// kernel at once, as the HTTP replies do, without a turn of the event loop or
// the switching on and off of the socket's write notifier; what the kernel
// does not take stays with `tcp`, in order. Otherwise, or without `tcp`, the
// websocket sends it.
void sendTextMessage(QWebSocket &ws, QTcpSocket *tcp, const QByteArray &utf8);

} // namespace vormeld::localbackend
