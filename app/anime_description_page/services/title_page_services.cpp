/*
 * Gives the title page its side effects: snack bars, push topics, analytics, clipboard, external
 * links and the suggest dialog. Callers use instance(), which returns the installed object or a
 * built-in fallback whose methods forward to application services. Push topics and the advert
 * counter need a service from the locator and are skipped while it is not ready. The methods
 * return nothing, so callers get no word of a skipped or failed action.
 */
#include "anime_description_page/services/title_page_services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "components/snack_bars.h"
#include "navigation/global_navigator.h"
#include "utils/ad_service.h"
#include "utils/analytics_service.h"
#include "utils/async.h"
#include "utils/get_it.h"
#include "utils/notification_service.h"

namespace title_page_services_detail {
// Not owned, so the object must outlive its installation; setInstance(nullptr) goes back to the
// fallback.
TitlePageServices* installed = nullptr;
std::function<void(qint64)>& suggestOpener()
{
    // A function-local static is constructed on first use, so the opener can be registered at any
    // point of start-up, whatever the order in which globals are initialised.
    static std::function<void(qint64)> opener;
    return opener;
}
} // namespace title_page_services_detail

TitlePageServices& TitlePageServices::instance()
{
    static TitlePageServices fallback;
    return title_page_services_detail::installed ? *title_page_services_detail::installed : fallback;
}

void TitlePageServices::setInstance(TitlePageServices* services)
{
    title_page_services_detail::installed = services;
}

QString TitlePageServices::snackBarText(SnackBar kind)
{
    // There is no default branch, which lets the compiler warn when a new kind is added but not
    // handled. The empty string after the switch is for a value outside the enum.
    switch (kind) {
    case SnackBar::error: return QStringLiteral("Что-то пошло не так");
    case SnackBar::copiedToClipboard: return QStringLiteral("Скопированно");
    case SnackBar::favoriteAdded: return QStringLiteral("Добавлено в избранные");
    case SnackBar::favoriteDubAdded: return QStringLiteral("Озвучка добавлена в избранные");
    case SnackBar::onlyForAuthorized: return QStringLiteral("Доступно после регистрации");
    }
    return QString();
}

void TitlePageServices::showSnackBar(SnackBar kind)
{
    auto& navigator = GlobalNavigator::instance();
    // The bars come from SnackBars and not from snackBarText(), so a changed text or a new kind
    // has to be handled in both places.
    switch (kind) {
    case SnackBar::error: navigator.showSnackBar(SnackBars::error()); break;
    case SnackBar::copiedToClipboard: navigator.showSnackBar(SnackBars::copiedToClipboard()); break;
    case SnackBar::favoriteAdded: navigator.showSnackBar(SnackBars::favoriteAdded()); break;
    case SnackBar::favoriteDubAdded: navigator.showSnackBar(SnackBars::favoriteDubAdded()); break;
    case SnackBar::onlyForAuthorized: navigator.showSnackBar(SnackBars::onlyForAuthorized()); break;
    }
}

namespace title_page_services_detail {
// The push-topic service once the locator has it ready; none before that (and in tools).
std::shared_ptr<NotificationService> notifications()
{
    return getIt().getIfReady<NotificationService>();
}
} // namespace title_page_services_detail

void TitlePageServices::subscribeToAnime(qint64 animeId)
{
    // The topic change is started and not awaited, so returning from here does not mean the
    // subscription is in place. The same holds for the other three topic methods.
    if (auto n = title_page_services_detail::notifications())
        spawn(n->subscribeToAnime(animeId));
}

void TitlePageServices::unsubscribeFromAnime(qint64 animeId)
{
    if (auto n = title_page_services_detail::notifications())
        spawn(n->unsubscribeFromAnime(animeId));
}

void TitlePageServices::subscribeToDub(qint64 animeId, qint64 dubId)
{
    if (auto n = title_page_services_detail::notifications())
        spawn(n->subscribeToDub(animeId, dubId));
}

void TitlePageServices::unsubscribeFromDub(qint64 animeId, qint64 dubId)
{
    if (auto n = title_page_services_detail::notifications())
        spawn(n->unsubscribeFromDub(animeId, dubId));
}

void TitlePageServices::incrementDescriptionAdvertisementCount()
{
    // An opening that happens before the AdService is ready is not counted later.
    if (auto ads = getIt().getIfReady<AdService>())
        ads->incrementDescriptionAdvertisementCount();
}

void TitlePageServices::analyticsSetAnime(qint64 animeId)
{
    AnalyticsService().setAnime(animeId);
}

void TitlePageServices::analyticsShare(const QString& contentType, qint64 id, const QString& name)
{
    AnalyticsService().share(contentType, id, name);
}

void TitlePageServices::copyToClipboard(const QString& text)
{
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void TitlePageServices::openExternal(const QString& url)
{
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    QDesktopServices::openUrl(u);
}

void TitlePageServices::openSuggestDialog(qint64 animeId)
{
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (auto& opener = title_page_services_detail::suggestOpener())
        opener(animeId);
}

void TitlePageServices::setSuggestDialogOpener(std::function<void(qint64 animeId)> opener)
{
    // Replaces the previous opener, so the last registration wins; an empty function unregisters
    // the dialog.
    title_page_services_detail::suggestOpener() = std::move(opener);
}
