#pragma once
// Picks one image file for the avatar upload: the toolkit's own (non-native) file dialog. Tests
// install a picker that hands back a fixture path.
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The picked file's path ("" when the pick has no path); nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> pickImage() = 0;

    static FilePicker& instance();
    // Replaces the run's picker (null: back to the file dialog).
    static void setInstance(std::unique_ptr<FilePicker> picker);
};
