#pragma once
// Dialogs: the catalogue of the application's dialogs. Each member gives a dialog that the caller
// shows with GlobalNavigator::openDialog (which takes it and completes with its result):
//
//   co_await GlobalNavigator::instance().openDialog(Dialogs::exitDialog());
//
// The dialogs of the kit close with no result, except resetEpisodeStatusDialog ({"reset": true,
// "season": …}) and animeEnhancementDisclaimerDialog (true). Confirm and continue actions run only
// after their dialog has closed, once. A widget can be shown once, so the catalogue's "constant"
// members build a new, identical dialog for every opening.
//
// Dialogs whose bodies belong to other parts of the application (password reset and change, the
// download dialogs, the rank ladder, the title page's episode reset and manga invitation,
// suggestions to friends, avatars) join the catalogue with those parts: their members are defined
// there, beside the dialog, and a caller includes that part's header to show one.
#include <QString>
#include <functional>

#include "components/dialogs/anime_enhancement_disclaimer_dialog.h"
#include "components/dialogs/app_notification_dialog.h"
#include "components/dialogs/apple_nickname_dialog.h"
#include "components/dialogs/application_rules_dialog.h"
#include "components/dialogs/confirmation_dialog.h"
#include "components/dialogs/exit_dialog.h"
#include "components/dialogs/kit_dialog.h"
#include "components/dialogs/new_player_info_dialog.h"
#include "components/dialogs/rank_hint_dialog.h"
#include "components/dialogs/text_dialog.h"

class Anime;
class AnimeEpisode;
class AvatarsDialog;
class DownloadProvider;
class DownloadsIssuesDialog;
class OpenMangaDialog;
class ResetEpisodeStatusDialog;
class NewPasswordDialog;
class ResetPasswordDialog;
class SettingsPageProvider;
class SourceManga;

class Dialogs {
public:
    static ExitDialog* exitDialog();
    static ConfirmationDialog* deleteDownloadedFolderConfirmationDialog(const QString& message, std::function<void()> onConfirm);
    static ConfirmationDialog* cancelDownloadsConfirmationDialog(const QString& message, std::function<void()> onConfirm);
    static TextDialog* textDialog();
    static ApplicationRulesDialog* applicationRulesDialog(std::function<void()> onContinue);
    static AppleNicknameDialog* appleNicknameDialog(const QString& appleId, AppleNicknameDialog::Submit onSubmit);
    static AppNotificationDialog* notificationDialog(const RemoteNotificationMessage& message);
    static RankHintDialog* rankHintDialog();
    static ResetEpisodeStatusDialog* resetEpisodeStatusDialog(const Anime& anime, const AnimeEpisode& episode);
    static OpenMangaDialog* openMangaDialog(const SourceManga& manga);
    static NewPlayerInfoDialog* newPlayerInfoDialog();
    static AnimeEnhancementDisclaimerDialog* animeEnhancementDisclaimerDialog();
    static DownloadsIssuesDialog* downloadsIssuesDialog();
    // The download dialog (a DownloadDialog) over `downloads` (the app-lifetime download holder when
    // none is given).
    static KitDialog* downloadDialog(DownloadProvider* downloads = nullptr);
    // The password-reset dialog: made on first use and the same one for every opening (with its
    // one state), so the typed address survives closing and re-opening. Closing it hides it
    // instead of deleting it.
    static ResetPasswordDialog* resetPasswordDialog();
    // The password change of the signed-in e-mail account: made on first use and the same one
    // for the whole run (its state keeps the success view between openings; the typed passwords
    // are emptied whenever it closes). Closing it hides it instead of deleting it.
    static NewPasswordDialog* changePasswordDialog();
    // The avatar choices of the settings screen's holder `holder`.
    static AvatarsDialog* userAvatarsDialog(SettingsPageProvider* holder);
};
