#pragma once
// AppleNicknameDialog: asks a first-time Apple user for a name: header "Введите имя" with a ×, the
// name field (label "Имя", at most 40 characters, longer input cut) and "Войти", enabled while the
// field is not empty. "Войти" with fewer than 4 characters shows "Минимум 4 символа" and stays;
// otherwise it starts the submit action with the identifier and the name (not awaited) and closes.
// Typing that leaves at least 4 characters clears a shown error.
#include <QCoroTask>
#include <functional>

#include "components/dialogs/kit_dialog.h"

class AppTextField;
class SoftButton;

class AppleNicknameDialog : public KitDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 40;
    static constexpr int kMinLength = 4;
    using Submit = std::function<QCoro::Task<void>(QString identifier, QString name)>;

    AppleNicknameDialog(const QString& identifier, Submit onSubmit, QWidget* parent = nullptr);

    AppTextField* nameField() const { return field_; }
    SoftButton* submitButton() const { return submit_; }
    std::optional<QString> errorText() const { return error_; }

private:
    void onTextChanged(const QString& text);
    void submit();
    void rebuild();

    QString identifier_;
    Submit onSubmit_;
    std::optional<QString> error_;
    AppTextField* field_;
    SoftButton* submit_;
    class KitText* submitLabel_;
};
