#pragma once
// The backend's predicted titles for the suggester ("Prediction").
#include <QCoroTask>
#include <QList>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "utils/api_service.h"

class SharedPrefs;

class SuggesterService {
public:
    SuggesterService();
    explicit SuggesterService(SharedPrefs& prefs);

    // GET "Prediction" with "id" (the signed-in user, "0" for a guest), "skip" (the cards already
    // queued) and "suggestions" (whether friends' suggestions may be included). Nothing when the
    // request failed or the answer is not a list of titles.
    QCoro::Task<std::optional<QList<AnimePtr>>> getPrediction(int skip, bool suggestions);

private:
    QCoro::Task<std::optional<QList<AnimePtr>>> getTitles(QueryItems query);

    SharedPrefs& prefs_;
    ApiService api_;
};
