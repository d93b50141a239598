#pragma once
// The genre list of the filter panel, loaded once from the backend. The adult genre (id 12) is
// offered only with the adult-content setting on, always last and with its built-in names.
#include <QCoroTask>
#include <QList>
#include <memory>

#include "anime_description_page/models/anime.h"
#include "utils/change_notifier.h"

class AnimeListService;
class SharedPrefs;

class GenresProvider : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr qint64 kAdultGenreId = 12;

    // Over the process's SharedPrefs. Nothing is loaded until loadGenres (the registry starts it
    // when it creates the holder).
    explicit GenresProvider(QObject* parent = nullptr);
    GenresProvider(SharedPrefs& prefs, QObject* parent = nullptr);
    ~GenresProvider() override;

    // The built-in adult genre: 12 "Hentai" "Хентай".
    static const QList<Genre>& hentaiGenres();

    // A new list on every read: the loaded genres without genre 12, plus the built-in adult genre
    // at the end when the adult-content setting is on.
    QList<Genre> genres() const;
    const QList<Genre>& loadedGenres() const { return loaded_; }
    bool isLoading = false;

    // Appends the backend's genres; a failed request adds nothing.
    QCoro::Task<void> loadGenres();

private:
    SharedPrefs& prefs_;
    std::unique_ptr<AnimeListService> service_;
    QList<Genre> loaded_;
};
