#pragma once

#include "platform/files/share_service.h"

namespace vormeld {

// The desktop's share service: a save dialog (object name "shareSaveDialog")
// in the Documents folder, proposing the file's name, then a whole-or-nothing
// write (saveBytesWithDialog). A failed write throws FileWriteError.
class DesktopShareService final : public ShareService
{
public:
    QCoro::Task<std::optional<QString>> shareFile(QObject *parent, QByteArray bytes, QString fileName) override;
};

} // namespace vormeld
