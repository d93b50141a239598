#pragma once
// The markup of a comment's text: what of the plain body shows as an in-app chip, a tappable link
// or plain text, where a tap on a chip or link leads, and whether the text is long enough to fold.
//
// Comment texts are outside input. They are only ever shown as text: nothing here produces HTML or
// rich text, and a token becomes a chip or a link only when it parses as an http(s) address whose
// host is one of the listed hosts (equal to it or a subdomain of it) and carries no user name; a
// listed host met in a path, a query or a user name leaves the token plain. A tap leads into the
// application only for an address on the web-app host whose path is exactly "/anime/<id>" or
// "/profile/<id>" with a positive id, and then to the route built from that number; every other
// tap target is an outside address. Nothing here throws; any text (control characters, a lone
// surrogate, a 100 kB word) gives plain spans at worst.
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

// The hosts and handles links are recognised by, taken from the build settings. An empty host or
// handle never matches anything.
struct CommentLinkHosts {
    QString productSiteHost;     // the product's site
    QString productWebAppHost;   // its web app (whose pages open inside the application)
    QString siblingSiteHost;     // the sibling manga product's site
    QString makerSiteHost;       // the maker's site
    QString chatLinkHost;        // short-link host of the messaging service
    QStringList makerChatHandles; // the maker's handles on it

    // From BuildSettings::instance() (hosts lower-cased, a port or scheme in a setting dropped).
    static CommentLinkHosts fromBuildSettings();
    // For each handle: chatLinkHost + "/" + handle, then "@" + handle (lower case); none without
    // a chatLinkHost.
    QStringList chatHandles() const;
    // productSiteHost, siblingSiteHost, makerSiteHost, in this order.
    QStringList linkHosts() const;
};

enum class CommentSpanKind {
    plain,       // shown as it is
    productChip, // logo of the product, label, "#", id
    siblingChip, // logo of the sibling product, label, "#", id
    link,        // the token itself, blue and underlined
};

// One token of a comment text as shown.
struct CommentSpan {
    CommentSpanKind kind = CommentSpanKind::plain;
    QString token;   // the token as written
    qsizetype start = 0; // its offset in the text
    QString label;   // chips: "АНИМЕ", "ПРОФИЛЬ", "МАНГА", "ТОП"
    QString idText;  // chips: the id as written in the address

    bool isInteractive() const { return kind != CommentSpanKind::plain; }
    // What a chip shows after its logo: label + "#" + id.
    QString chipText() const { return label + QLatin1Char('#') + idText; }
    bool operator==(const CommentSpan&) const = default;
};

// Where a tap on a chip or link leads.
struct CommentLinkTarget {
    enum class Kind { route, url };
    Kind kind = Kind::url;
    QString value; // the in-app route ("/anime/123") or the outside address (always http(s))
    bool operator==(const CommentLinkTarget&) const = default;
};

namespace CommentMarkup {

// Lines a text may take before it folds.
inline constexpr int kFoldLines = 5;

// Runs of white space and runs of anything else, alternating; white space is Unicode's (the
// no-break and ideographic spaces included). The tokens concatenate back to the text.
QStringList tokenize(const QString& text);

// How one token shows.
CommentSpan classify(const QString& token, const CommentLinkHosts& hosts);

// Every token of the text in order, classified, with its offset.
QList<CommentSpan> buildSpans(const QString& text, const CommentLinkHosts& hosts);

// Where a tap on an interactive span leads.
CommentLinkTarget tapTarget(const CommentSpan& span, const CommentLinkHosts& hosts);

// The outside address of a text: "https://" prefixed unless it starts with "http".
QString outsideUrl(const QString& text);

// The text as one laid-out paragraph run: line breaks ("\n", "\r\n", "\r", U+2028, U+2029) become
// line separators, the way the display breaks them.
QString layoutText(const QString& text);

// The number of lines the text takes in `font` at `width` logical pixels, wrapping at word
// boundaries and inside words longer than a line, counted up to `maxLines` + 1 (layout stops
// there, so a huge text costs no more than a few lines).
int countLines(const QString& text, const QFont& font, qreal width, int maxLines = kFoldLines);

// Whether the text takes more than kFoldLines lines at `width`.
bool isLong(const QString& text, const QFont& font, qreal width);

} // namespace CommentMarkup
