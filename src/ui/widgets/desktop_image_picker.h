#pragma once

#include "platform/files/image_picker.h"

namespace vormeld {

// The desktop's image picker: a file dialog of image files (object name
// "imagePickerDialog"), opened window-modal over `parent`'s window and awaited;
// the chosen files are read and fitted to the options (fitPickedImage).
// pickImages lets several files be chosen at once and keeps the first
// options.maxCount of them; each is read on its own, so one bad file is named
// and the others are kept.
class DesktopImagePicker final : public ImagePicker
{
public:
    QCoro::Task<std::optional<PickedImage>> pickImage(QObject *parent, ImagePickOptions options) override;
    QCoro::Task<PickedImages> pickImages(QObject *parent, ImagePickOptions options) override;

private:
    static QCoro::Task<QStringList> chooseFiles(QObject *parent, bool several);
};

} // namespace vormeld
