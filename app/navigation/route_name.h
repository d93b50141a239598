#pragma once
// The route-name grammar shared by the root route table, the phone shell's tab table, the route
// observer, the side bar and the presence reports.
//
// A route name is "/" + a key segment, then optional name/value segment pairs and an optional query:
//   /anime/5114                      key "/anime", parameters {anime: 5114}
//   /anime/5114/comment/88?reply=91  key "/anime", parameters {anime: 5114, comment: 88, reply: "91"}
//   /folder?animeName=…&dubName=…    key "/folder", parameters {animeName: "…", dubName: "…"}
// Segment pairs are counted from the key segment itself (index 0 is a name, index 1 its value, …);
// a path value that is a decimal integer is stored as an integer (qint64), any other value as text;
// query values are always texts and replace path parameters of the same name. A last segment
// without a partner is ignored. Query values are decoded with the shared encoder ("+" is a space,
// "%2B" a plus).
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Parameter map of a route: every value is a qint64 or a QString.
using RouteParameters = QVariantMap;

struct ParsedRouteName {
    // What the name selects before the table is consulted.
    enum class Kind {
        Root,        // the name is exactly "/", or a name without path segments (also unparsable names)
        VkCallback,  // path "/auth/vk/callback"
        Keyed,       // "/" + first segment selects a screen from the table
    };
    Kind kind = Kind::Root;
    QString key;                  // "/" + first path segment (Keyed only)
    RouteParameters parameters;   // Keyed: path pairs then query; VkCallback: the query texts
};

namespace RouteName {

// Parses `name` (absent counts as the empty text). Never fails: anything unparsable is Root.
ParsedRouteName parse(const std::optional<QString>& name);

// The path segments of `name` read as a URI reference (percent-decoded); empty when it does not
// parse. A leading "/" does not yield an empty first segment; "/a/" gives {"a", ""}.
QStringList pathSegments(const QString& name);

// "/" + the first path segment of `name`; "/" for the name "/", an absent or empty name, a name
// without path segments or one that does not parse.
QString keyOf(const std::optional<QString>& name);

// A decimal integer with an optional sign, nothing else (no spaces, no hex), that fits 64 bits.
std::optional<qint64> parseDecimal(QStringView text);

// The parameter `name` when it is stored as an integer; none for texts and absent entries.
std::optional<qint64> intParameter(const RouteParameters& parameters, const QString& name);
// The parameter `name` turned into text (integers in decimal); none when absent.
std::optional<QString> textParameter(const RouteParameters& parameters, const QString& name);

} // namespace RouteName
