/*
 * Runs a modal image dialog behind a replaceable picker, which instance() creates on first use.
 */
#include "settings_page/widgets/file_picker.h"

#include <QApplication>
#include <QFileDialog>

namespace file_picker_detail {

class DialogFilePicker : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage() override
    {
        QFileDialog dialog(QApplication::activeWindow());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QStringLiteral("Изображения (*.jpeg *.png *.gif *.jpg *.jpe *.jif *.jfif *.webp);;Все файлы (*)"));
        // exec() runs a nested event loop: other events are handled meanwhile, and the coroutine
        // finishes without suspending.
        if (dialog.exec() != QDialog::Accepted)
            co_return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        co_return files.isEmpty() ? QString() : files.first();
    }
};

// The local static is built on first call, whatever the order of static initialisation.
std::unique_ptr<FilePicker>& slot()
{
    static std::unique_ptr<FilePicker> picker;
    return picker;
}

} // namespace file_picker_detail

FilePicker& FilePicker::instance()
{
    auto& picker = file_picker_detail::slot();
    if (!picker)
        picker = std::make_unique<file_picker_detail::DialogFilePicker>();
    return *picker;
}

// Destroys the previous picker, so a reference from instance() must not be kept across this call.
void FilePicker::setInstance(std::unique_ptr<FilePicker> picker)
{
    file_picker_detail::slot() = std::move(picker);
}
