#pragma once
// The filter value object behind every catalogue-like list (catalogue, teleported lists, the
// user's lists, season pages): what the user chose in the filter panel and the search field.
// It turns itself into the backend query, reads itself from route parameters, copies itself and
// compares itself with another filter (which is how the filter holder enables "apply" and "reset").
//
// Filters are shared by reference (ListFilterPtr): the filter holder hands its edited filter object
// itself to the list holder on apply.
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "navigation/route_name.h"
#include "utils/url_encoder.h"

class ListFilterBase;
using ListFilterPtr = std::shared_ptr<ListFilterBase>;

// The genres' names joined by ","; empty for an empty list.
QString createGenreString(const QList<Genre>& genres);
// Same length, and every genre of `a` has a genre with the same id in `b`.
bool listsAreEqual(const QList<Genre>& a, const QList<Genre>& b);

class ListFilterBase {
public:
    virtual ~ListFilterBase() = default;

    QString sort = QStringLiteral("popularity"); // "popularity", "score", "datenew", "dateold", "latest"
    QString search;
    int skip = 0; // offset from route parameters; compared, never sent
    bool ova = true;
    bool movie = true;
    bool tv = true;
    bool released = true;
    bool anons = true;
    bool ongoing = true;
    std::optional<QString> studio; // studio name from route parameters; not sent
    bool fromMyList = true;        // false asks for titles not yet in the user's lists
    bool hasVideo = false;
    bool isUserList = false;
    std::optional<qint64> otherUserId; // owner of another user's list; none: the signed-in user
    QList<Genre> genres;
    QList<Genre> bannedGenres;

    // The backend query, keys in the documented order, every value a text.
    virtual QueryItems toQueryParams() const = 0;
    // A new filter of the same class (see each class for what is kept).
    virtual ListFilterPtr copy() const = 0;
    // Fills the filter from route parameters and the genres currently offered.
    virtual void fromUrlParameters(const RouteParameters& params, const QList<Genre>& offeredGenres) = 0;
    // The filter that "reset" returns to from this one.
    virtual ListFilterPtr defaultFilter() const = 0;
    // Filter equality (each class says which fields count); filters of different classes differ.
    virtual bool equals(const ListFilterBase& other) const = 0;

    bool operator==(const ListFilterBase& other) const { return equals(other); }
    bool operator!=(const ListFilterBase& other) const { return !equals(other); }

    // The chosen kinds joined by ",", in the order "ova", "movie", "tv".
    QString typeString() const;
    // The chosen statuses joined by ",", in the order "ongoing", "anons", "released".
    QString statusString() const;
    // "true" / "false", as query values are sent.
    static QString boolText(bool value);

protected:
    ListFilterBase() = default;
    ListFilterBase(const ListFilterBase&) = default;
    ListFilterBase& operator=(const ListFilterBase&) = default;

    // Helpers of the route-parameter readers.
    static std::optional<QString> textParam(const RouteParameters& params, const QString& key);
    static std::optional<qint64> intParam(const RouteParameters& params, const QString& key);
    // "type": sets the three kind flags from the kinds named in it; false when it is absent.
    bool readKindParam(const RouteParameters& params);
    // "genre" / "genreBan": names looked up among the offered genres (unknown names skipped).
    // Ignored when nothing is offered or the value is empty.
    void readGenreParams(const RouteParameters& params, const QList<Genre>& offeredGenres);
};
