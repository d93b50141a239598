#pragma once
// ResetPasswordDialog: asks the backend to mail a new password. A centred card at most 460 wide
// (20 px from the window's sides, 30 from top and bottom): a thin progress strip while a request
// runs, the title "Восстановление пароля" with a close button, the address field and the button
// "Восстановить" (enabled when an address is typed). It stays open after a successful reset.
//
// The dialog exists once per run (Dialogs::resetPasswordDialog) with its one ResetPasswordProvider,
// so the typed address and its message survive closing and re-opening. When its route leaves the
// navigator, the dialog takes itself out of the route's layer (which is deleted) and waits, hidden,
// for the next opening.
#include <QPointer>

#include "components/dialogs/kit_dialog.h"

class AppButton;
class AppTextField;
class AuthFieldBinding;
class KitLinearProgress;
class KitText;
class ResetPasswordProvider;

class ResetPasswordDialog : public KitDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;

    explicit ResetPasswordDialog(QWidget* parent = nullptr);
    ~ResetPasswordDialog() override;

    ResetPasswordProvider* provider() const { return provider_; }
    AppTextField* emailField() const { return field_; }
    AppButton* resetButton() const { return button_; }
    KitLinearProgress* progress() const { return progress_; }

    // The hidden widget a closed dialog waits in (deleted when the application ends).
    static QWidget* parkingLot();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyTheme();
    void park();

    ResetPasswordProvider* provider_;
    KitLinearProgress* progress_ = nullptr;
    KitText* title_ = nullptr;
    AppTextField* field_ = nullptr;
    AuthFieldBinding* binding_ = nullptr;
    AppButton* button_ = nullptr;
    QPointer<QWidget> watchedParent_;
};
