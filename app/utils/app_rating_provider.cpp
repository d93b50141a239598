/*
 * Decides which prompt to raise, from stored answers and dates plus a few in-memory flags, and
 * tells listeners when a banner goes up or down. ratingStep() runs first and falls through to the
 * chat step, which falls through to the ads step. The remove methods record the user's response in
 * the preferences and lower the banner.
 */
#include "utils/app_rating_provider.h"

#include <QDebug>
#include <QPointer>

#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/shared_prefs.h"

QCoro::Task<bool> StoreReview::isAvailable()
{
    co_return false;
}

AppRatingProvider::AppRatingProvider(QObject* parent) : AppRatingProvider(SharedPrefs::instance(), nullptr, parent) {}

// QRandomGenerator::bounded excludes its upper limit, so hi + 1 makes hi reachable: for 3 and 9 it
// draws from bounded(3, 10), which gives 3 to 9.
AppRatingProvider::AppRatingProvider(SharedPrefs& prefs, StoreReview* review, QObject* parent)
    : ChangeNotifier(parent),
      prefs_(prefs),
      review_(review ? review : &ownReview_),
      random_([](int lo, int hi) { return int(QRandomGenerator::global()->bounded(lo, hi + 1)); })
{
    tryShowRelevantAdsBanner();
}

AppRatingProvider::~AppRatingProvider() = default;

bool AppRatingProvider::hasTelegramLinks()
{
    const BuildSettings& s = BuildSettings::instance();
    return !s.telegramChatUrl.isEmpty() || !s.telegramChannelUrl.isEmpty();
}

void AppRatingProvider::tryShowRatingBanner()
{
    spawn(ratingStep());
}

QCoro::Task<void> AppRatingProvider::ratingStep()
{
    // The provider may be destroyed while the coroutine is suspended, so this guard is tested
    // after the wait, before any member is used.
    QPointer<AppRatingProvider> self(this);
    if (displayed_)
        co_return;
    const auto askDate = prefs_.ratingAskDate();
    const QDateTime now = Clock::instance().now();
    // A stored date that has passed is required. With no date the step is skipped but not marked
    // finished, so the chat step then depends on ratingAsked() alone.
    if (!ratingStageFinished_ && !prefs_.ratingAsked() && askDate && *askDate < now) {
        qDebug() << "try show RATING banner";
        bool available = false;
        try {
            available = co_await review_->isAvailable();
        } catch (...) {
            available = false; // an error of the review service counts as none
        }
        if (!self)
            co_return;
        if (available) {
            rating_ = true;
            notifyListeners();
            co_return;
        }
        // Kept in memory only: a new provider asks the review service again.
        ratingStageFinished_ = true;
    }
    tryShowTelegramBanner();
}

void AppRatingProvider::tryShowTelegramBanner()
{
    if (displayed_)
        return;
    // Unlike the rating step, a missing ask date does not block the chat banner; a date still
    // ahead does.
    const bool ratingOver = ratingStageFinished_ || prefs_.ratingAsked();
    const auto askDate = prefs_.ratingAskDate();
    if (hasTelegramLinks() && ratingOver && !prefs_.telegramAsked()
        && (!askDate || *askDate < Clock::instance().now())) {
        qDebug() << "try show TELEGRAM banner";
        telegram_ = true;
        notifyListeners();
        return;
    }
    tryShowRelevantAdsBanner();
}

void AppRatingProvider::tryShowRelevantAdsBanner()
{
    // The personalised-ads prompt has no advert network behind it on the desktop: it is never
    // raised here; a raised one is lowered once tracking is allowed.
    if (prefs_.allowTrackingAds() && ads_) {
        ads_ = false;
        notifyListeners();
    }
}

void AppRatingProvider::markRelevantAdsBannerDisplayed()
{
    markBannerDisplayed();
    spawn(prefs_.registerRelevantAdsBannerShown());
}

QCoro::Task<void> AppRatingProvider::removeRatingBanner()
{
    QPointer<AppRatingProvider> self(this);
    QString method = QStringLiteral("SetAskedToRate");
    QueryItems query;
    ApiJsonBody body;
    const HttpResponse r = co_await api_.httpPost(std::move(method), std::move(query), std::move(body));
    if (!self)
        co_return;
    // Any other status, including 599 for a failed request, stores false. The new date is still
    // set and the banner still lowered.
    const bool asked = r.statusCode == 200;
    co_await prefs_.setRatingAsked(asked);
    if (!self)
        co_return;
    // A draw of 5 moves the next ask five days ahead. The chat step reads the same date, so it is
    // held back as well.
    const int days = random_(kAskMinDays, kAskMaxDays);
    const QDateTime next = Clock::instance().now().addDays(days);
    co_await prefs_.setRatingAskDate(next);
    if (!self)
        co_return;
    rating_ = false;
    notifyListeners();
}

void AppRatingProvider::removeTelegramBanner()
{
    spawn(prefs_.setTelegramAsked());
    telegram_ = false;
    notifyListeners();
}

void AppRatingProvider::removeRelevantAdsBanner(bool snooze)
{
    if (snooze)
        spawn(prefs_.hideRelevantAdsBanner());
    ads_ = false;
    notifyListeners();
}

void AppRatingProvider::openReviewDialog()
{
    review_->requestReview();
}
