#include "components/dialogs/dialogs.h"

#include <QPointer>

#include "authorization_page/reset_password_dialog.h"
#include "utils/shared_prefs.h"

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

AppleNicknameDialog* Dialogs::appleNicknameDialog(const QString& appleId, AppleNicknameDialog::Submit onSubmit)
{
    return new AppleNicknameDialog(appleId, std::move(onSubmit));
}

AppNotificationDialog* Dialogs::notificationDialog(const RemoteNotificationMessage& message)
{
    return new AppNotificationDialog(message);
}

RankHintDialog* Dialogs::rankHintDialog()
{
    return new RankHintDialog;
}

ResetEpisodeStatusDialog* Dialogs::resetEpisodeStatusDialog(const Anime& anime, const AnimeEpisode& episode)
{
    return new ResetEpisodeStatusDialog(anime, episode);
}

OpenMangaDialog* Dialogs::openMangaDialog(const SourceManga& manga)
{
    return new OpenMangaDialog(SharedPrefs::instance(), manga);
}

NewPlayerInfoDialog* Dialogs::newPlayerInfoDialog()
{
    return new NewPlayerInfoDialog;
}

AnimeEnhancementDisclaimerDialog* Dialogs::animeEnhancementDisclaimerDialog()
{
    return new AnimeEnhancementDisclaimerDialog;
}

DownloadsIssuesDialog* Dialogs::downloadsIssuesDialog()
{
    return new DownloadsIssuesDialog;
}

ResetPasswordDialog* Dialogs::resetPasswordDialog()
{
    static QPointer<ResetPasswordDialog> dialog;
    if (!dialog)
        dialog = new ResetPasswordDialog(ResetPasswordDialog::parkingLot());
    return dialog;
}
