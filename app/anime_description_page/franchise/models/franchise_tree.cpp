/*
 * Reads a nested franchise answer into a flat list of nodes whose relations refer to each other by
 * index. Each title's JSON is first normalised, with loose numbers, images, dates and kinds
 * brought into one form, and then passed to the general anime reader; placeholders are turned back
 * into absent values afterwards. Broken relation entries are skipped, but a title that cannot be
 * read fails the whole tree.
 */
#include "anime_description_page/franchise/models/franchise_tree.h"

#include <QJsonArray>
#include <QJsonValue>
#include <cmath>
#include <limits>
#include <utility>

#include "utils/iso8601.h"

namespace franchise_tree_detail {

// Placeholder for a missing or unreadable date; it is given to the reader and cleared again once
// the title is made.
const QString kEpochDate = QStringLiteral("1970-01-01T00:00:00.000");
constexpr qint64 kMissingKind = 10;

// The text of a value that may hold a number written out; no other value (true, a list, null)
// holds one.
QString textOf(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    return {};
}

// Fractions are cut towards zero, so 12.9 gives 12. Text must be a whole integer: "12" reads,
// while "12abc", "12.9" and anything that is neither number nor text give 0.
qint64 asInt(const QJsonValue& v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return 0;
        const double t = std::trunc(d);
        // Numbers near or beyond the qint64 range saturate, so 1e19 becomes the maximum, as the
        // cast below would be undefined for them. Text that overflows gives 0 instead.
        if (t >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (t <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(t);
    }
    bool ok = false;
    const qint64 n = textOf(v).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

double asDouble(const QJsonValue& v)
{
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else {
        bool ok = false;
        d = textOf(v).trimmed().toDouble(&ok);
        if (!ok)
            d = 0;
    }
    // Text such as "inf" or "nan" can parse successfully, so the result is checked here for both
    // paths.
    return std::isfinite(d) ? d : 0;
}

QString asImage(const QJsonValue& v)
{
    if (!v.isString())
        return {};
    const QString t = v.toString().trimmed();
    // "none" must be the whole text, while "missing_original" counts anywhere in it, as in a path
    // to a placeholder picture. The empty result becomes an absent image later.
    if (t.isEmpty() || t == QStringLiteral("none") || t.contains(QStringLiteral("missing_original")))
        return {};
    return t;
}

// "name" and "russianName": text stays, absent or null become the empty text, anything else is
// left for the reader to reject.
QJsonValue asName(const QJsonValue& v)
{
    if (v.isUndefined() || v.isNull())
        return QString();
    return v;
}

// Absent or null counts as success with an empty text; any other non-text value fails. On failure
// the output is left untouched, and the reason is written only if the caller passed an error
// pointer.
bool readName(const QJsonObject& json, const QString& key, QString* out, QString* error, const char* where)
{
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull()) {
        *out = QString();
        return true;
    }
    if (!v.isString()) {
        if (error)
            *error = QString::fromLatin1(where) + QStringLiteral(": \"") + key + QStringLiteral("\" is not a text");
        return false;
    }
    *out = v.toString();
    return true;
}

// The node object's title, or null (reason in `error`).
AnimePtr readNodeAnime(const QJsonObject& node, QString* error)
{
    const QJsonValue anime = node.value(QStringLiteral("anime"));
    if (!anime.isObject()) {
        if (error)
            *error = QStringLiteral("FranchiseTreeNode: \"anime\" is missing or not an object");
        return nullptr;
    }
    return franchiseAnimeFromJson(anime.toObject(), error);
}

} // namespace franchise_tree_detail

AnimePtr franchiseAnimeFromJson(const QJsonObject& json, QString* error)
{
    using namespace franchise_tree_detail;
    // Works on a copy, so the caller's object stays as it was, and keys not listed below reach the
    // reader unchanged.
    QJsonObject copy = json;
    for (const QString& key : {QStringLiteral("animeId"), QStringLiteral("episodes"), QStringLiteral("currentEpisodes"),
                              QStringLiteral("memberCount"), QStringLiteral("userRating")})
        copy.insert(key, asInt(json.value(key)));
    for (const QString& key : {QStringLiteral("name"), QStringLiteral("russianName")})
        copy.insert(key, asName(json.value(key)));
    for (const QString& key : {QStringLiteral("image"), QStringLiteral("imageWorldArt"), QStringLiteral("fullImageLink"),
                              QStringLiteral("malImage")})
        copy.insert(key, asImage(json.value(key)));
    copy.insert(QStringLiteral("rating"), asDouble(json.value(QStringLiteral("rating"))));
    const QJsonValue date = json.value(QStringLiteral("date"));
    QString dateText = kEpochDate;
    // Only text that parses as ISO 8601 replaces the placeholder; the original text is kept, not a
    // reformatted one.
    if (date.isString() && Iso8601::parse(date.toString()))
        dateText = date.toString();
    copy.insert(QStringLiteral("date"), dateText);
    const QJsonValue kind = json.value(QStringLiteral("kind"));
    // Only an absent or null kind is filled in; any other value, even an odd one, is left for the
    // reader to judge.
    if (kind.isUndefined() || kind.isNull())
        copy.insert(QStringLiteral("kind"), kMissingKind);

    AnimePtr a = Anime::fromJsonList(copy, error);
    if (!a)
        return nullptr;
    // Empty image texts become nullopt, so callers have a single way to test for a missing
    // picture.
    auto blankToAbsent = [](std::optional<QString>& field) {
        if (field && field->isEmpty())
            field.reset();
    };
    blankToAbsent(a->image);
    blankToAbsent(a->imageWorldArt);
    blankToAbsent(a->fullImageLink);
    blankToAbsent(a->malImage);
    // Compares the text handed to the reader, so an answer carrying exactly the placeholder text
    // also ends up without a date.
    if (dateText == kEpochDate)
        a->date.reset();
    return a;
}

// The root takes index 0, and every relation added later gets a higher index.
FranchiseTree::FranchiseTree(AnimePtr rootAnime, QString treeName)
    : name(std::move(treeName))
{
    nodes_.push_back(FranchiseTreeNode{std::move(rootAnime), {}});
}

// The parent must be the index of a node already in the tree. Relations hold indexes, not
// pointers, so they survive when the node list grows; the first relation added to a new tree
// returns 1.
int FranchiseTree::addRelation(int parent, FranchiseRelationType type, AnimePtr anime)
{
    const int index = int(nodes_.size());
    nodes_.push_back(FranchiseTreeNode{std::move(anime), {}});
    nodes_.at(std::size_t(parent)).related.append(FranchiseTreeEdge{type, index});
    return index;
}

std::optional<FranchiseTree> FranchiseTree::fromJson(const QJsonObject& json, QString* error)
{
    using namespace franchise_tree_detail;
    FranchiseTree tree;
    if (!readName(json, QStringLiteral("name"), &tree.name, error, "FranchiseTree"))
        return std::nullopt;
    const QJsonValue root = json.value(QStringLiteral("root"));
    if (!root.isObject()) {
        if (error)
            *error = QStringLiteral("FranchiseTree: \"root\" is missing or not an object");
        return std::nullopt;
    }

    // Pre-order walk over the answer: a node is made when popped and appended to its parent's
    // relations then, so every list keeps the answer's order.
    struct Pending {
        QJsonObject node;
        int parent;
        FranchiseRelationType type;
    };
    std::vector<Pending> stack;
    // A parent of -1 marks the root, and its relation type is never used.
    stack.push_back(Pending{root.toObject(), -1, FranchiseRelationType::other});
    while (!stack.empty()) {
        // Moved out before the pop, which destroys the stack entry.
        Pending p = std::move(stack.back());
        stack.pop_back();
        AnimePtr anime = readNodeAnime(p.node, error);
        if (!anime)
            return std::nullopt;
        int index = 0;
        if (p.parent < 0)
            tree.nodes_.push_back(FranchiseTreeNode{std::move(anime), {}});
        else
            index = tree.addRelation(p.parent, p.type, std::move(anime));
        const QJsonValue related = p.node.value(QStringLiteral("related"));
        // A node without a proper list is simply a leaf.
        if (!related.isArray())
            continue;
        const QJsonArray list = related.toArray();
        // Pushed backwards because the stack returns the newest first: for A then B, A is popped
        // first and takes its index, its whole subtree follows, and only then comes B.
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            const QJsonValue e = list.at(i);
            if (!e.isObject())
                continue;
            const QJsonObject edge = e.toObject();
            // The edge's "anime" is a whole child node: its own "anime" holds the title and its
            // "related" the next relations.
            const QJsonValue child = edge.value(QStringLiteral("anime"));
            if (!child.isObject())
                continue;
            stack.push_back(Pending{child.toObject(), index, FranchiseRelation::fromId(edge.value(QStringLiteral("type")))});
        }
    }
    return tree;
}
