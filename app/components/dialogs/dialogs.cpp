/*
 * Builds a new dialog on each call and returns it without a parent. Nothing is shown or remembered
 * here, so the caller has to hand the pointer on to be shown.
 */
#include "components/dialogs/dialogs.h"

ExitDialog* Dialogs::exitDialog()
{
    return new ExitDialog;
}

ConfirmationDialog* Dialogs::deleteDownloadedFolderConfirmationDialog(const QString& message,
                                                                      std::function<void()> onConfirm)
{
    return new ConfirmationDialog(message, std::move(onConfirm), QStringLiteral("Подтвердить удаление"),
                                  QStringLiteral("Удалить"));
}

ConfirmationDialog* Dialogs::cancelDownloadsConfirmationDialog(const QString& message, std::function<void()> onConfirm)
{
    return new ConfirmationDialog(message, std::move(onConfirm), QStringLiteral("Остановить скачивание?"),
                                  QStringLiteral("Остановить"));
}

TextDialog* Dialogs::textDialog()
{
    return new TextDialog;
}

ApplicationRulesDialog* Dialogs::applicationRulesDialog(std::function<void()> onContinue)
{
    return new ApplicationRulesDialog(std::move(onContinue));
}

// appleId comes back unchanged as the first argument of onSubmit.
AppleNicknameDialog* Dialogs::appleNicknameDialog(const QString& appleId, AppleNicknameDialog::Submit onSubmit)
{
    return new AppleNicknameDialog(appleId, std::move(onSubmit));
}

// The dialog keeps its own copy of the message, so the reference only has to last for this call.
AppNotificationDialog* Dialogs::notificationDialog(const RemoteNotificationMessage& message)
{
    return new AppNotificationDialog(message);
}

NewPlayerInfoDialog* Dialogs::newPlayerInfoDialog()
{
    return new NewPlayerInfoDialog;
}

AnimeEnhancementDisclaimerDialog* Dialogs::animeEnhancementDisclaimerDialog()
{
    return new AnimeEnhancementDisclaimerDialog;
}

