#pragma once
// The nine relation kinds of a franchise: how a related title stands to the title that lists it.
// The declaration order is the kind's index (the wire lookup compares in this order); each kind
// carries its wire id (the answer's "type") and its Russian label. Shown labels are lower-cased.
#include <QJsonValue>
#include <QList>
#include <QString>
#include <array>

enum class FranchiseRelationType {
    prequel,
    sequel,
    sameSetting,
    alternative,
    sideStory,
    fullStory,
    summary,
    parentStory,
    other,
};

namespace FranchiseRelation {

inline constexpr std::array<FranchiseRelationType, 9> kAll = {
    FranchiseRelationType::prequel,     FranchiseRelationType::sequel,      FranchiseRelationType::sameSetting,
    FranchiseRelationType::alternative, FranchiseRelationType::sideStory,   FranchiseRelationType::fullStory,
    FranchiseRelationType::summary,     FranchiseRelationType::parentStory, FranchiseRelationType::other,
};

// The kind's index in declaration order.
int index(FranchiseRelationType type);
// The wire id: 1 for `prequel` … 9 for `other`.
int id(FranchiseRelationType type);
// The Russian label as given ("Продолжение"); `shownLabel` is its lower-case form.
QString label(FranchiseRelationType type);
QString shownLabel(FranchiseRelationType type);
// The kind's name as written in code ("sequel", "sideStory"); used in grouping keys.
QString name(FranchiseRelationType type);

// Reads a wire value of any JSON type: a number is truncated to an integer, text is parsed as an
// integer ("3" reads, "3.7" does not); the first kind whose id matches wins, anything else
// (null, unreadable text, an unknown id) is `other`. Never fails.
FranchiseRelationType fromId(const QJsonValue& value);

} // namespace FranchiseRelation
