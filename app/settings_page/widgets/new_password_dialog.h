#pragma once
// NewPasswordDialog: the password change of an e-mail account. A card at most 500 wide and 425
// high with a close button: the title "Смена пароля", the fields "Старый пароль", "Новый пароль"
// and "Повтор пароля" (hidden text, at most 40 characters; the new and repeat fields refuse
// spaces; each shows its message), the server's message, and "Изменить" (enabled while the texts
// can be sent). While a change runs only a ring shows; after success a large green check (a tap
// closes the dialog) and "Пароль изменён". Enter in the old or new field checks its length and
// moves on; in the repeat field it checks the repeat and sends when it can.
//
// The dialog exists once per run (Dialogs::changePasswordDialog) with its one
// ChangePasswordProvider; when it closes, the typed passwords and their messages are emptied.
#include <QPointer>

#include "components/dialogs/kit_dialog.h"

class AppButton;
class AppTextField;
class ChangePasswordProvider;
class KitCircularProgress;
class KitText;
class QLabel;
class QStackedWidget;

class NewPasswordDialog : public KitDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 500;
    static constexpr int kMaxHeight = 425;

    explicit NewPasswordDialog(QWidget* parent = nullptr);
    ~NewPasswordDialog() override;

    ChangePasswordProvider* provider() const { return provider_; }
    AppTextField* oldField() const { return old_; }
    AppTextField* newField() const { return new_; }
    AppTextField* repeatField() const { return repeat_; }
    AppButton* changeButton() const { return button_; }
    QLabel* serverErrorLabel() const { return serverError_; }
    QWidget* successMark() const { return successMark_; }
    // 0 form, 1 ring, 2 success view.
    int stage() const;

    static QWidget* parkingLot();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void park();
    void bindField(AppTextField* field, int which);

    // Null until the constructor builds them: the event filter can run while it does.
    ChangePasswordProvider* provider_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    AppTextField* old_ = nullptr;
    AppTextField* new_ = nullptr;
    AppTextField* repeat_ = nullptr;
    QLabel* serverError_ = nullptr;
    AppButton* button_ = nullptr;
    QWidget* successMark_ = nullptr;
    QPointer<QWidget> watchedParent_;
    KitText* title_ = nullptr;
    KitText* doneText_ = nullptr;
};
