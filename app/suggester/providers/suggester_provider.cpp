/*
 * Feeds a stack of title cards and moves them between the queue and the one-step undo slot. A load
 * asks the service for titles and wraps them in cards that point back here. A card whose request
 * succeeded comes to onAnimeStatusSelected, which starts or completes the stack animation, and the
 * completed status then takes the card out of the queue into lastRated. Undo runs the same
 * animation with isUndoing set, so its completion removes nothing. Front card changes renew
 * cardKey, which the screen compares before it rebuilds the card.
 */
#include "suggester/providers/suggester_provider.h"

#include <QSet>
#include <algorithm>

#include "anime_description_page/services/title_page_services.h"
#include "suggester/services/suggester_service.h"
#include "utils/async.h"
#include "utils/shared_prefs.h"

SuggesterProvider::SuggesterProvider(StackAnimation* animation, QObject* parent)
    : SuggesterProvider(animation, SharedPrefs::instance(), parent)
{
}

SuggesterProvider::SuggesterProvider(StackAnimation* animation, SharedPrefs& prefs, QObject* parent)
    : ChangeNotifier(parent), showFriendSuggestions(prefs.showFriendSuggestions()), animation_(animation),
      prefs_(prefs), service_(std::make_unique<SuggesterService>(prefs))
{
    // Connected here, before the screen adds its own handler to the same signal, so the queue has
    // already moved on when the screen redraws.
    if (animation_)
        connect(animation_, &StackAnimation::changed, this, &SuggesterProvider::onAnimationChanged);
}

// Defined here because the unique_ptr needs the full SuggesterService type to delete it.
SuggesterProvider::~SuggesterProvider() = default;

void SuggesterProvider::showError()
{
    TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::error);
}

void SuggesterProvider::setMarkGauge(double value)
{
    if (markGauge_ == value)
        return;
    markGauge_ = value;
    emit markGaugeChanged(value);
}

QList<PredictedAnimeProviderPtr> SuggesterProvider::cardsOf(const QList<AnimePtr>& titles)
{
    QList<PredictedAnimeProviderPtr> cards;
    cards.reserve(titles.size());
    for (const AnimePtr& a : titles)
        cards.append(std::make_shared<PredictedAnimeProvider>(a, this));
    return cards;
}

QCoro::Task<void> SuggesterProvider::loadPredictions()
{
    QPointer<SuggesterProvider> self(this);
    const quint64 generation = generation_;
    ++pendingFullLoads_;
    isLoading = true;
    notifyListeners();

    auto answer = co_await service_->getPrediction(int(queue.size()), showFriendSuggestions);
    if (!self)
        co_return;
    if (generation == generation_) {
        if (!answer)
            showError();
        else
            queue += cardsOf(*answer);
    }
    // Loads can overlap: a setting switched during the first load makes two pending, and the
    // dropped first answer leaves the count at 1, so the flag stays on.
    isLoading = --pendingFullLoads_ > 0;
    notifyListeners();
}

QCoro::Task<void> SuggesterProvider::loadMore()
{
    QPointer<SuggesterProvider> self(this);
    const quint64 generation = generation_;
    auto answer = co_await service_->getPrediction(int(queue.size()), showFriendSuggestions);
    if (!self)
        co_return;
    if (generation == generation_) {
        if (!answer) {
            showError();
        } else {
            // Read after the wait, so titles that another refill queued in the meantime are
            // skipped too.
            QSet<qint64> queued;
            for (const PredictedAnimeProviderPtr& card : std::as_const(queue))
                queued.insert(card->anime->animeId);
            QList<AnimePtr> fresh;
            for (const AnimePtr& a : *answer) {
                if (!queued.contains(a->animeId))
                    fresh.append(a);
            }
            queue += cardsOf(fresh);
        }
    }
    notifyListeners();
}

void SuggesterProvider::onAnimeStatusSelected(PredictedAnimeProvider* card, bool needAnimation)
{
    const auto it = std::find_if(queue.begin(), queue.end(),
                                 [card](const PredictedAnimeProviderPtr& c) { return c.get() == card; });
    if (it == queue.end()) {
        // Not in the stack (already popped, or from a queue emptied meanwhile): nothing to move.
        setMarkGauge(-1.0);
        return;
    }
    animatingCard_ = card;
    if (needAnimation && animation_ && it == queue.begin()) {
        animation_->forward();
    } else if (animation_ && it == queue.begin()) {
        animation_->setValue(1.0); // completes at once: the listener pops the card
    } else {
        // Not the front card (or no animation): it leaves at once.
        lastRated = *it;
        queue.erase(it);
        animatingCard_ = nullptr;
        renewCardKey();
        notifyListeners();
    }
    setMarkGauge(-1.0);
    // An animated card is still counted here, since it leaves on completion: with 7 queued no
    // refill starts, while a card removed at once leaves 6 and starts one.
    if (queue.size() < kRefillBelow)
        spawn(loadMore());
}

void SuggesterProvider::onAnimeStatusFailed(PredictedAnimeProvider* card)
{
    const bool queued = std::any_of(queue.begin(), queue.end(),
                                    [card](const PredictedAnimeProviderPtr& c) { return c.get() == card; });
    if (!queued)
        return;
    setMarkGauge(0.0);
    renewCardKey(); // the screen builds the card again with fresh drag state
    notifyListeners();
}

void SuggesterProvider::onAnimationChanged()
{
    if (!animation_)
        return;
    if (animation_->status() == StackAnimation::Status::completed) {
        if (isUndoing) {
            isUndoing = false;
        } else if (!queue.isEmpty()) {
            auto it = std::find_if(queue.begin(), queue.end(),
                                   [this](const PredictedAnimeProviderPtr& c) { return c.get() == animatingCard_; });
            if (it == queue.end())
                it = queue.begin();
            lastRated = *it;
            queue.erase(it);
        }
        animatingCard_ = nullptr;
        renewCardKey();
        // Comes after the queue, the undo flag and the key are settled: the reset emits changed()
        // synchronously, so the nested call already notifies with the final state.
        animation_->reset(); // re-enters with status dismissed
    }
    notifyListeners();
}

void SuggesterProvider::undo()
{
    if (!lastRated)
        return;
    PredictedAnimeProviderPtr card = lastRated;
    if (card->anime->userState != UserAnimeState::skip)
        spawn(card->removeWithoutCallback());
    queue.prepend(card);
    lastRated.reset();
    isUndoing = true;
    renewCardKey();
    // isUndoing has to be set before this call, which emits changed() at once: the screen reads it
    // to choose the fly-in.
    if (animation_)
        animation_->forward();
    else
        isUndoing = false;
    notifyListeners();
}

void SuggesterProvider::onStatusRemoved(PredictedAnimeProvider* card)
{
    if (!lastRated || lastRated.get() != card)
        return;
    queue.prepend(lastRated);
    lastRated.reset();
    renewCardKey();
    notifyListeners();
}

void SuggesterProvider::toggleShowFriendSuggestions()
{
    showFriendSuggestions = !showFriendSuggestions;
    notifyListeners();
    // The queue is emptied and the generation raised before the new load, which sends the queue
    // size and remembers the generation at its start.
    queue.clear();
    ++generation_; // answers asked with the old setting are dropped
    spawn(prefs_.setShowFriendSuggestions(showFriendSuggestions));
    spawn(loadPredictions());
}
