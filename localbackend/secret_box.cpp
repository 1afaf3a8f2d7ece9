/*
 * Seals and opens short secrets with AES-256-GCM and keeps their key in a file of the data folder.
 * folderSecretKey yields the 32 bytes that seal and unseal both demand, and its empty result on
 * failure makes them refuse in turn. A value opens only with the same key and the same associated
 * bytes it was sealed with.
 */
#include "localbackend/secret_box.h"

#include "localbackend/jwt.h"

#include <QFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vormeld::localbackend {

QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &associated)
{
    // GCM must not meet the same nonce twice under one key, so each call draws its own and stores
    // it with the value.
    const QByteArray nonce = randomBytes(12);
    QByteArray out(plain.size(), '\0');
    QByteArray tag(16, '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    int m = 0;
    // The update with a null output feeds the associated bytes into the tag only; they are not
    // stored, so the caller must supply them again to unseal.
    const bool ok = ctx && key.size() == 32
        && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const uchar *>(key.constData()),
                              reinterpret_cast<const uchar *>(nonce.constData()))
        && EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const uchar *>(associated.constData()),
                             int(associated.size()))
        && EVP_EncryptUpdate(ctx, reinterpret_cast<uchar *>(out.data()), &n,
                             reinterpret_cast<const uchar *>(plain.constData()), int(plain.size()))
        && EVP_EncryptFinal_ex(ctx, reinterpret_cast<uchar *>(out.data()) + n, &m)
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    return ok ? (nonce + out + tag).toBase64() : QByteArray();
}

std::optional<QByteArray> unseal(const QByteArray &key, const QByteArray &sealed, const QByteArray &associated)
{
    const QByteArray all = QByteArray::fromBase64(sealed);
    // 12 bytes of nonce and 16 of tag make 28: a 5-byte secret takes 33, and exactly 28 is an
    // empty secret.
    if (all.size() < 28 || key.size() != 32)
        return std::nullopt;
    const QByteArray nonce = all.left(12);
    const QByteArray cipher = all.mid(12, all.size() - 28);
    QByteArray tag = all.right(16);
    QByteArray out(cipher.size(), '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    int m = 0;
    // The final call compares the tag, which must be set before it; until it succeeds, out holds
    // unverified bytes and must not be returned.
    const bool ok = ctx
        && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const uchar *>(key.constData()),
                              reinterpret_cast<const uchar *>(nonce.constData()))
        && EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const uchar *>(associated.constData()),
                             int(associated.size()))
        && EVP_DecryptUpdate(ctx, reinterpret_cast<uchar *>(out.data()), &n,
                             reinterpret_cast<const uchar *>(cipher.constData()), int(cipher.size()))
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data())
        && EVP_DecryptFinal_ex(ctx, reinterpret_cast<uchar *>(out.data()) + n, &m) > 0;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? std::optional(out) : std::nullopt;
}

QByteArray folderSecretKey(const QString &dataDir)
{
    const QString path = dataDir + QStringLiteral("/mail-secret.key");
    const QByteArray nativePath = QFile::encodeName(path);
    // O_EXCL makes this fail when the file exists, so a present key is kept and read below, and
    // values sealed with it still open.
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        const QByteArray key = randomBytes(32).toBase64();
        const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size();
        ::close(fd);
        if (!written) {
            // A partial file left behind would block creation on the next call and then fail the
            // length check below.
            QFile::remove(path);
            return {};
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray key = QByteArray::fromBase64(file.readAll().trimmed());
    return key.size() == 32 ? key : QByteArray();
}

} // namespace vormeld::localbackend
