/*
 * Moves list filters between their fields and comma-separated text. typeString, statusString and
 * createGenreString write the text; readKindParam and readGenreParams fill the fields from route
 * parameters, both through textParam. A parameter that is absent leaves its fields as they were,
 * so values set beforehand act as defaults.
 */
#include "anime_description_page/models/list_filter_base.h"

#include <QStringList>

QString createGenreString(const QList<Genre>& genres)
{
    QStringList names;
    names.reserve(genres.size());
    for (const Genre& g : genres)
        names.append(g.name);
    // lookUpGenres splits at the same comma, so a genre name must not contain one if it is to be
    // found again.
    return names.join(QLatin1Char(','));
}

bool listsAreEqual(const QList<Genre>& a, const QList<Genre>& b)
{
    if (a.size() != b.size())
        return false;
    // Order does not matter and only ids are compared: ids 1, 2 equal ids 2, 1. Searching in one
    // direction is enough because the sizes match, provided that no list holds an id twice.
    for (const Genre& g : a) {
        bool found = false;
        for (const Genre& h : b) {
            if (h.genreId == g.genreId) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

QString ListFilterBase::typeString() const
{
    // The order is fixed, so equal flags give equal text: `ova` and `tv` give "ova,tv", and no
    // flag gives an empty text.
    QStringList kinds;
    if (ova)
        kinds.append(QStringLiteral("ova"));
    if (movie)
        kinds.append(QStringLiteral("movie"));
    if (tv)
        kinds.append(QStringLiteral("tv"));
    return kinds.join(QLatin1Char(','));
}

QString ListFilterBase::statusString() const
{
    QStringList statuses;
    if (ongoing)
        statuses.append(QStringLiteral("ongoing"));
    if (anons)
        statuses.append(QStringLiteral("anons"));
    if (released)
        statuses.append(QStringLiteral("released"));
    return statuses.join(QLatin1Char(','));
}

QString ListFilterBase::boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<QString> ListFilterBase::textParam(const RouteParameters& params, const QString& key)
{
    const auto it = params.constFind(key);
    // An empty text can still come back as a value, which is why readGenreParams tests for it
    // separately.
    if (it == params.constEnd() || !it->isValid() || it->isNull())
        return std::nullopt;
    return it->toString();
}

std::optional<qint64> ListFilterBase::intParam(const RouteParameters& params, const QString& key)
{
    const auto text = textParam(params, key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // The whole text must be a decimal number that fits: " 42 " gives 42, while "42a" or an
    // overflow gives nothing rather than 0.
    const qint64 value = text->trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

bool ListFilterBase::readKindParam(const RouteParameters& params)
{
    const auto type = textParam(params, QStringLiteral("type"));
    if (!type)
        return false;
    // All three flags are overwritten, so "ova,tv" also clears `movie`, and a text naming no kind
    // clears them all and still returns true. The match is by substring, not by whole word.
    ova = type->contains(QStringLiteral("ova"));
    movie = type->contains(QStringLiteral("movie"));
    tv = type->contains(QStringLiteral("tv"));
    return true;
}

namespace list_filter_base_detail {

QList<Genre> lookUpGenres(const QString& text, const QList<Genre>& offered)
{
    QList<Genre> found;
    // Results follow the order of the text, not of `offered`. Names must match exactly, spaces and
    // case included; unknown ones are dropped, and a repeated one is added again.
    const QStringList names = text.split(QLatin1Char(','));
    for (const QString& name : names) {
        for (const Genre& g : offered) {
            if (g.name == name) {
                found.append(g);
                break;
            }
        }
    }
    return found;
}

} // namespace list_filter_base_detail

void ListFilterBase::readGenreParams(const RouteParameters& params, const QList<Genre>& offeredGenres)
{
    // Without offered genres no name could be resolved, and going on would replace the current
    // lists with empty ones.
    if (offeredGenres.isEmpty())
        return;
    // A text in which no name is known does replace the list, leaving it empty.
    if (const auto genre = textParam(params, QStringLiteral("genre")); genre && !genre->isEmpty())
        genres = list_filter_base_detail::lookUpGenres(*genre, offeredGenres);
    if (const auto ban = textParam(params, QStringLiteral("genreBan")); ban && !ban->isEmpty())
        bannedGenres = list_filter_base_detail::lookUpGenres(*ban, offeredGenres);
}
