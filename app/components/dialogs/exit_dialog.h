#pragma once
// ExitDialog: the sign-out question (card look, swipeable, dismiss key "exitDialog"): header with a
// 55-pixel spacer and "Выход", the question, and "Выйти", which runs the session's log-out. The
// dialog does not close itself: logging out returns the root navigator to "/", which removes it.
#include <QCoroTask>
#include <functional>

#include "components/dialogs/kit_dialog.h"

class SoftIconButton;

class ExitDialog : public KitDialog {
    Q_OBJECT
public:
    using LogOut = std::function<QCoro::Task<void>()>;

    explicit ExitDialog(QWidget* parent = nullptr);
    SoftIconButton* exitButton() const { return button_; }

    // The session holder's log-out (AuthProvider.logOut), installed by the session while it lives.
    // Without a session (tools, tests of the dialog alone) the dialog ends the stored session
    // itself: it clears it in the preference store, tells the shells and returns to "/".
    static void setLogOut(LogOut logOut);
    static QCoro::Task<void> logOut();

private:
    SoftIconButton* button_;
};
