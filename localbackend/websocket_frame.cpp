#include "localbackend/websocket_frame.h"

#include <QTcpSocket>
#include <QWebSocket>

#include <sys/socket.h>
#include <sys/uio.h>

namespace vormeld::localbackend {

namespace {

// What a server puts before a payload of `payloadSize` bytes to make it one
// unmasked, final text frame.
QByteArray textFrameHead(qsizetype payloadSize)
{
    QByteArray head;
    head += char(0x81); // final fragment, text
    const auto size = quint64(payloadSize);
    if (size < 126) {
        head += char(size);
    } else if (size <= 0xffff) {
        head += char(126);
        head += char(size >> 8);
        head += char(size & 0xff);
    } else {
        head += char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            head += char((size >> shift) & 0xff);
    }
    return head;
}

} // namespace

void sendTextMessage(QWebSocket &ws, QTcpSocket *tcp, const QByteArray &utf8)
{
    const qintptr fd = tcp ? tcp->socketDescriptor() : -1;
    if (fd < 0 || ws.state() != QAbstractSocket::ConnectedState || tcp->state() != QAbstractSocket::ConnectedState ||
        tcp->bytesToWrite() > 0) {
        ws.sendTextMessage(QString::fromUtf8(utf8));
        return;
    }
    const QByteArray head = textFrameHead(utf8.size());
    iovec parts[2] = {{const_cast<char *>(head.constData()), size_t(head.size())},
                      {const_cast<char *>(utf8.constData()), size_t(utf8.size())}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const ssize_t n = ::sendmsg(int(fd), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    const qsizetype sent = n > 0 ? qsizetype(n) : 0;
    // The rest (all of it after an error, which the socket then reports).
    if (sent < head.size()) {
        tcp->write(head.constData() + sent, head.size() - sent);
        tcp->write(utf8);
    } else if (sent - head.size() < utf8.size()) {
        tcp->write(utf8.constData() + (sent - head.size()), utf8.size() - (sent - head.size()));
    }
}

} // namespace vormeld::localbackend
