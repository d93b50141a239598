#pragma once
// What the title page's holders ask of the rest of the application besides the backend: snack
// bars, push topics, analytics, the advert counter, the clipboard and the suggest dialog.
//
// One process-wide instance. The default forwards to the application's own services; a test (or
// a platform without some service) installs its own subclass with setInstance().
#include <QString>
#include <functional>

class TitlePageServices {
public:
    enum class SnackBar {
        error,             // "Что-то пошло не так"
        copiedToClipboard, // "Скопированно", 1.5 s
        favoriteAdded,     // "Добавлено в избранные", 4 s
        favoriteDubAdded,  // "Озвучка добавлена в избранные", 4 s
        onlyForAuthorized, // "Доступно после регистрации", 1.5 s
    };

    virtual ~TitlePageServices() = default;

    static TitlePageServices& instance();
    // Installs `services` (not owned); nullptr restores the default.
    static void setInstance(TitlePageServices* services);

    // The text of a snack bar kind.
    static QString snackBarText(SnackBar kind);

    virtual void showSnackBar(SnackBar kind);

    // Push topics: "anime<id>" and "anime<id><dubId>".
    virtual void subscribeToAnime(qint64 animeId);
    virtual void unsubscribeFromAnime(qint64 animeId);
    virtual void subscribeToDub(qint64 animeId, qint64 dubId);
    virtual void unsubscribeFromDub(qint64 animeId, qint64 dubId);

    // Analytics: a title opened; a title shared.
    virtual void analyticsSetAnime(qint64 animeId);
    virtual void analyticsShare(const QString& contentType, qint64 id, const QString& name);

    // The advert counter of opened descriptions.
    virtual void incrementDescriptionAdvertisementCount();

    // Puts `text` on the clipboard.
    virtual void copyToClipboard(const QString& text);
    // Opens an address in the system browser (http and https only).
    virtual void openExternal(const QString& url);

    // Opens the suggest-to-friends dialog for a title. The title screens register the dialog with
    // setSuggestDialogOpener(); without one nothing opens.
    virtual void openSuggestDialog(qint64 animeId);
    static void setSuggestDialogOpener(std::function<void(qint64 animeId)> opener);
};
