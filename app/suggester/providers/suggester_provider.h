#pragma once
// The suggester's card queue (one per suggester screen): predicted titles one card at a time, the
// refill rule, the hand-over with the stack animation, one-step undo, the friend-suggestions
// setting and the value shown by the mark gauge.
//
// Answers of loads started before the setting was switched are dropped; a rating whose request
// failed never becomes the undo card (undo would delete a status the title already had).
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <memory>

#include "suggester/providers/predicted_anime_provider.h"
#include "suggester/providers/stack_animation.h"
#include "utils/change_notifier.h"

class SharedPrefs;
class SuggesterService;

class SuggesterProvider : public ChangeNotifier {
    Q_OBJECT
public:
    // A refill starts when fewer cards than this are queued after a rating.
    static constexpr int kRefillBelow = 7;

    // `animation` belongs to the screen (0 to 1 over 300 ms); the holder listens to it, starts it
    // and resets it.
    explicit SuggesterProvider(StackAnimation* animation, QObject* parent = nullptr);
    SuggesterProvider(StackAnimation* animation, SharedPrefs& prefs, QObject* parent = nullptr);
    ~SuggesterProvider() override;

    bool isUndoing = false;
    bool showFriendSuggestions = true;
    // Identity of the front card; renewed whenever the front card changes.
    quint64 cardKey = 0;
    QList<PredictedAnimeProviderPtr> queue;
    PredictedAnimeProviderPtr lastRated;
    bool isLoading = false;

    // The mark shown by the gauge during an upward drag; -1 after a card was rated.
    double markGauge() const { return markGauge_; }
    void setMarkGauge(double value);

    // Full load with the loading flag (the screen's first load).
    QCoro::Task<void> loadPredictions();
    // Refill: appends the titles not queued yet; no loading flag.
    QCoro::Task<void> loadMore();
    // A card's status request succeeded: the card leaves the stack (animated or at once).
    void onAnimeStatusSelected(PredictedAnimeProvider* card, bool needAnimation);
    // A card's status request failed: the card stays at the front with fresh drag state.
    void onAnimeStatusFailed(PredictedAnimeProvider* card);
    // The status of `card` was removed from outside the stack (the title page): when it is the
    // last rated card it comes back to the front.
    void onStatusRemoved(PredictedAnimeProvider* card);
    // Brings the last rated card back (deleting its status unless it was skipped).
    void undo();
    // Flips and stores the setting, empties the queue and loads again.
    void toggleShowFriendSuggestions();

    StackAnimation* animation() const { return animation_; }

signals:
    void markGaugeChanged(double value);

private:
    void onAnimationChanged();
    void renewCardKey() { ++cardKey; }
    QList<PredictedAnimeProviderPtr> cardsOf(const QList<AnimePtr>& titles);
    static void showError();

    QPointer<StackAnimation> animation_;
    SharedPrefs& prefs_;
    std::unique_ptr<SuggesterService> service_;
    double markGauge_ = 0.0;
    // The card whose rating animation runs.
    PredictedAnimeProvider* animatingCard_ = nullptr;
    // Renewed when the queue is emptied for a new setting.
    quint64 generation_ = 0;
    int pendingFullLoads_ = 0;
};
