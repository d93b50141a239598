#pragma once
// The user's list state of a title, with its wire name, label, colour, icon and gradient.
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

enum class UserAnimeState { completed, planToWatch, banned, suggested, skip };

// Style of an icon-font glyph.
enum class GlyphStyle { regular, solid };

// An icon of the icon fonts, addressed by name, style and code point; drawing it is the icon
// registry's business.
struct GlyphRef {
    QString name;
    GlyphStyle style = GlyphStyle::regular;
    char32_t codePoint = 0;

    bool operator==(const GlyphRef&) const = default;
};

// All values in their order.
QList<UserAnimeState> allUserAnimeStates();

// The backend's name of the state, the value name in lower case: "completed", "plantowatch",
// "banned", "suggested" ("skip" for skip, which the backend never sends).
QString userAnimeStateWireName(UserAnimeState state);

// "completed", "plantowatch", "banned" and "suggested" give their state; any other text
// (including a null text and "skip") gives none.
std::optional<UserAnimeState> getUserState(const QString& text);

QString stateString(UserAnimeState state);      // "Complete", "Plan", "Ban", "Suggested", "Skip"
QColor stateColor(UserAnimeState state);
GlyphRef stateIcon(UserAnimeState state);
QList<QColor> stateGradients(UserAnimeState state); // two colours, start first
