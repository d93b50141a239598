/*
 * Asks before signing out and starts the sign-out when the button is pressed. The work is in the
 * static logOut(), which uses the action set by setLogOut() or, if there is none, its own default
 * steps.
 */
#include "components/dialogs/exit_dialog.h"

#include "components/buttons/soft_icon_button.h"
#include "components/dialogs/dialog_parts.h"
#include "components/kit_text.h"
#include "components/kit_navigator.h"
#include "utils/account/session_state.h"
#include "utils/async.h"
#include "utils/shared_prefs.h"

namespace exit_dialog_detail {
ExitDialog::LogOut& installed()
{
    static ExitDialog::LogOut logOut;
    return logOut;
}
} // namespace exit_dialog_detail

void ExitDialog::setLogOut(LogOut logOut)
{
    exit_dialog_detail::installed() = std::move(logOut);
}

QCoro::Task<void> ExitDialog::logOut()
{
    // op is a copy, so a later setLogOut() cannot replace the action while it is awaited.
    if (auto op = exit_dialog_detail::installed()) {
        co_await op();
        co_return;
    }
    // The reset is awaited first, so that the session notice and the route change come after it
    // has finished.
    co_await SharedPrefs::instance().resetUser();
    SessionState::instance().notifySessionChanged();
    KitNavigator::instance().pushNamedAndRemoveUntil(QStringLiteral("/"));
}

ExitDialog::ExitDialog(QWidget* parent) : KitDialog(parent)
{
    const MyTheme& theme = MyTheme::current();
    setDismissKey(QStringLiteral("exitDialog"));
    QVBoxLayout* column = dialog_parts::cardLook(this, 55, QStringLiteral("Выход"));
    column->addSpacing(14);
    column->addWidget(dialog_parts::text(QStringLiteral("Вы действительно хотите выйти из аккаунта?"),
                                         theme.dialogTextStyle, Qt::AlignHCenter));
    column->addSpacing(26);
    // The lambda captures nothing, so the sign-out does not depend on the dialog's lifetime.
    button_ = new SoftIconButton(AppIcons::signOut(), QStringLiteral("Выйти"), [] { spawn(ExitDialog::logOut()); });
    column->addWidget(button_);
}
