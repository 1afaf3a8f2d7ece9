#pragma once

#include "platform/files/image_picker.h"

namespace vormeld {

// The desktop's image picker: a file dialog of image files (object name
// "imagePickerDialog"), opened window-modal over `parent`'s window and awaited;
// the chosen file is read and fitted to the options (fitPickedImage).
class DesktopImagePicker final : public ImagePicker
{
public:
    QCoro::Task<std::optional<PickedImage>> pickImage(QObject *parent, ImagePickOptions options) override;
};

} // namespace vormeld
