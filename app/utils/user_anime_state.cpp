/*
 * Fixed tables that map each list state to its wire name, label, colour, icon and gradient, plus
 * the way back from a wire name. The functions share no data, so a new state needs an entry in
 * each of them. The switches have no default branch, which lets a compiler warn about a state left
 * out; the list of all states and the parser get no such check.
 */
#include "utils/user_anime_state.h"

QList<UserAnimeState> allUserAnimeStates()
{
    return {UserAnimeState::completed, UserAnimeState::planToWatch, UserAnimeState::banned,
            UserAnimeState::suggested, UserAnimeState::skip};
}

QString userAnimeStateWireName(UserAnimeState state)
{
    switch (state) {
    case UserAnimeState::completed:
        return QStringLiteral("completed");
    case UserAnimeState::planToWatch:
        return QStringLiteral("plantowatch");
    case UserAnimeState::banned:
        return QStringLiteral("banned");
    case UserAnimeState::suggested:
        return QStringLiteral("suggested");
    case UserAnimeState::skip:
        return QStringLiteral("skip");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

// The comparison is exact and case-sensitive, so "Completed" gives nothing. As "skip" is not
// accepted, that state does not survive a trip through userAnimeStateWireName and back.
std::optional<UserAnimeState> getUserState(const QString& text)
{
    if (text == QLatin1String("completed"))
        return UserAnimeState::completed;
    if (text == QLatin1String("plantowatch"))
        return UserAnimeState::planToWatch;
    if (text == QLatin1String("banned"))
        return UserAnimeState::banned;
    if (text == QLatin1String("suggested"))
        return UserAnimeState::suggested;
    return std::nullopt;
}

QString stateString(UserAnimeState state)
{
    switch (state) {
    case UserAnimeState::completed:
        return QStringLiteral("Complete");
    case UserAnimeState::planToWatch:
        return QStringLiteral("Plan");
    case UserAnimeState::banned:
        return QStringLiteral("Ban");
    case UserAnimeState::suggested:
        return QStringLiteral("Suggested");
    case UserAnimeState::skip:
        return QStringLiteral("Skip");
    }
    return {};
}

QColor stateColor(UserAnimeState state)
{
    switch (state) {
    case UserAnimeState::completed:
        // The number is read as 0xAARRGGBB: alpha FF (opaque), red FF, green 8F, blue 00. fromRgba
        // keeps the alpha byte, which the QColor constructor taking a QRgb ignores.
        return QColor::fromRgba(0xFFFF8F00);
    case UserAnimeState::planToWatch:
        return QColor::fromRgba(0xFF2962FF);
    case UserAnimeState::banned:
        return QColor::fromRgba(0xFFD32F2F);
    case UserAnimeState::suggested:
        return QColor::fromRgba(0xFF689F38);
    case UserAnimeState::skip:
        return QColor::fromRgba(0xFF9E9E9E);
    }
    return {};
}

GlyphRef stateIcon(UserAnimeState state)
{
    switch (state) {
    case UserAnimeState::completed:
        // GlyphRef compares name, style and code point together, so changing one of them makes a
        // different icon.
        return {QStringLiteral("circle-check"), GlyphStyle::regular, 0xF058};
    case UserAnimeState::planToWatch:
        return {QStringLiteral("clock"), GlyphStyle::regular, 0xF017};
    case UserAnimeState::banned:
        return {QStringLiteral("ban"), GlyphStyle::solid, 0xF05E};
    case UserAnimeState::suggested:
        return {QStringLiteral("lightbulb"), GlyphStyle::regular, 0xF0EB};
    case UserAnimeState::skip:
        return {QStringLiteral("forward-step"), GlyphStyle::solid, 0xF051};
    }
    return {};
}

QList<QColor> stateGradients(UserAnimeState state)
{
    // Keeps the order of its arguments, start colour first. The suggested gradient ends in that
    // state's stateColor, and the skip gradient starts with its own.
    auto pair = [](QRgb a, QRgb b) { return QList<QColor>{QColor::fromRgba(a), QColor::fromRgba(b)}; };
    switch (state) {
    case UserAnimeState::completed:
        return pair(0xFFFFCA28, 0xFFE65100);
    case UserAnimeState::planToWatch:
        return pair(0xFF448AFF, 0xFF303F9F);
    case UserAnimeState::banned:
        return pair(0xFFEF5350, 0xFFD50000);
    case UserAnimeState::suggested:
        return pair(0xFF64DD17, 0xFF689F38);
    case UserAnimeState::skip:
        return pair(0xFF9E9E9E, 0xFF757575);
    }
    // An empty list here, so a caller indexing two colours relies on a valid state.
    return {};
}
