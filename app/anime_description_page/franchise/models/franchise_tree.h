#pragma once
// A title's franchise as the backend answers "GetFranchise": the franchise root, each title listing
// its related titles with a relation kind, recursively.
//
// Reading is tolerant and never throws. Bad numbers, dates and placeholder images of a title read
// as 0, an absent date and an absent image; an unknown or unreadable relation code reads as
// `other`; related entries that are not objects, or whose "anime" is not an object, are skipped.
// The answer is unreadable (nothing, with the reason in `error`) when "root" is missing or not an
// object, a node's "anime" is missing or not an object, the franchise "name" or a title's "name" or
// "russianName" is neither text nor null, or the short-form title reader rejects a title.
//
// The tree is kept flat (nodes in an array, relations by index): reading walks an explicit stack,
// so a deep answer grows no call stack, and dropping a deep tree recurses nowhere. Relations can
// only be added below an existing node, so a tree is always a tree.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "anime_description_page/franchise/models/franchise_relation_type.h"
#include "anime_description_page/models/anime.h"

struct FranchiseTreeEdge {
    FranchiseRelationType type = FranchiseRelationType::other;
    int node = 0; // index of the related title's node in its tree
};

struct FranchiseTreeNode {
    AnimePtr anime;
    QList<FranchiseTreeEdge> related; // answer order
};

class FranchiseTree {
public:
    // A tree of the root title alone.
    explicit FranchiseTree(AnimePtr rootAnime, QString name = {});

    // Reads the decoded answer; nothing when it cannot be read (see above).
    static std::optional<FranchiseTree> fromJson(const QJsonObject& json, QString* error = nullptr);

    QString name; // the empty text when the answer has none

    const FranchiseTreeNode& root() const { return nodes_.front(); }
    const FranchiseTreeNode& node(int index) const { return nodes_.at(std::size_t(index)); }
    int nodeCount() const { return int(nodes_.size()); }
    // Appends a related title below the node at `parent`; gives the new node's index.
    int addRelation(int parent, FranchiseRelationType type, AnimePtr anime);

private:
    FranchiseTree() = default;
    std::vector<FranchiseTreeNode> nodes_;
};

// Cleans one title object of the answer and reads it with the short-form title reader: integers,
// names, images, "rating", "date" and "kind" are made readable first; every other key passes
// through. Empty image fields and the placeholder date come out absent. Null when the short-form
// reader still rejects the title (reason in `error`).
AnimePtr franchiseAnimeFromJson(const QJsonObject& json, QString* error = nullptr);
