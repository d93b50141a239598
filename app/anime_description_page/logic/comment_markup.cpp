/*
 * Cuts a comment's text into tokens, decides which of them show as chips or links, and works out
 * where a tap leads. buildSpans() drives the first part: tokenize() splits the text and classify()
 * judges each token against the configured hosts. tapTarget() later parses the token again, since
 * a span stores no address. Both rely on parseLink(), so they agree on what counts as an address,
 * and both compare against hosts that hostOf() has already lower-cased. Folding is separate:
 * isLong() lays the text out through countLines().
 */
#include "anime_description_page/logic/comment_markup.h"

#include <QTextLayout>
#include <QTextOption>
#include <QUrl>
#include <optional>

#include "utils/build_settings.h"

namespace comment_markup_detail {

// "host", "host:port" or "https://host:port/path" → "host" (lower case); "" for an empty setting.
QString hostOf(const QString& setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return {};
    // Without the leading "//" a bare "host:8080" would parse as a scheme and a path and give no
    // host; the prefix makes it an authority.
    const QUrl url = text.contains(QLatin1String("://")) ? QUrl(text) : QUrl(QStringLiteral("//") + text);
    return url.host().toLower();
}

bool isSpaceUnit(QChar c)
{
    return c.isSpace();
}

// The token read as an address: "https://" prefixed unless it starts with "http"; only a valid
// http(s) address with a host and without a user name counts.
std::optional<QUrl> parseLink(const QString& token)
{
    // The added prefix is what lets "example.org/anime/5" count as an address. A word like
    // "httpfoo" gets no prefix, so it has no scheme and fails the test below.
    const QUrl url(CommentMarkup::outsideUrl(token), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

// `host` is `listed` or a subdomain of it.
bool hostMatches(const QString& host, const QString& listed)
{
    if (listed.isEmpty() || host.isEmpty())
        return false;
    const QString h = host.toLower();
    return h == listed || h.endsWith(QLatin1Char('.') + listed);
}

// Path segments as the address writes them, decoded: "/anime/5/" → "anime", "5", "".
QStringList pathSegments(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    // Splitting an empty string would give one empty segment, so a bare host or "/" returns no
    // segments here.
    if (path.isEmpty())
        return {};
    return path.split(QLatin1Char('/'));
}

// An optional sign and ASCII digits that fit a 64-bit integer.
bool isIntegerText(const QString& text)
{
    qsizetype i = 0;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')))
        i = 1;
    if (i >= text.size())
        return false;
    // Digits are checked by hand because toLongLong() also accepts surrounding white space; the
    // conversion afterwards catches numbers too large for 64 bits.
    for (qsizetype k = i; k < text.size(); ++k) {
        if (text[k] < QLatin1Char('0') || text[k] > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

struct ChipLabel {
    const char* segment;
    const char* label; // UTF-8
};

constexpr ChipLabel kProductLabels[] = {{"anime", "АНИМЕ"}, {"profile", "ПРОФИЛЬ"}};
constexpr ChipLabel kSiblingLabels[] = {{"manga", "МАНГА"}, {"user", "ПРОФИЛЬ"}, {"top", "ТОП"}};

// Builds a chip from the first two path segments, or returns a plain span if the first is not in
// `labels` or the second is not an integer. Later segments and the query are ignored:
// "/anime/12/reviews?x=1" gives the label "АНИМЕ" and the id "12". The id keeps its written form,
// so "-5" also makes a chip, though inAppRoute() refuses it.
template <size_t N>
CommentSpan chip(const QString& token, const QUrl& url, const ChipLabel (&labels)[N], CommentSpanKind kind)
{
    CommentSpan span;
    span.token = token;
    const QStringList segments = pathSegments(url);
    if (segments.isEmpty())
        return span;
    QString label;
    for (const ChipLabel& l : labels) {
        if (segments.first() == QLatin1String(l.segment))
            label = QString::fromUtf8(l.label);
    }
    const QString idText = segments.size() >= 2 ? segments[1] : QString();
    if (label.isEmpty() || !isIntegerText(idText))
        return span;
    span.kind = kind;
    span.label = label;
    span.idText = idText;
    return span;
}

// "/anime/<id>" or "/profile/<id>" with a positive id → the route built from the number.
std::optional<QString> inAppRoute(const QUrl& url)
{
    if (url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    for (const QLatin1String prefix : {QLatin1String("/anime/"), QLatin1String("/profile/")}) {
        if (!path.startsWith(prefix))
            continue;
        // The rest of the path must be digits only, so "/anime/5/" and "/anime/+5" give no route.
        const QString id = path.mid(prefix.size());
        if (id.isEmpty())
            return std::nullopt;
        for (const QChar c : id) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        bool ok = false;
        const qint64 value = id.toLongLong(&ok);
        if (!ok || value <= 0)
            return std::nullopt;
        // Rebuilding from the number normalises the id: "/anime/007" gives "/anime/7".
        return QString(prefix) + QString::number(value);
    }
    return std::nullopt;
}

} // namespace comment_markup_detail

CommentLinkHosts CommentLinkHosts::fromBuildSettings()
{
    using comment_markup_detail::hostOf;
    const BuildSettings& s = BuildSettings::instance();
    CommentLinkHosts hosts;
    hosts.productSiteHost = hostOf(s.productSiteHost);
    hosts.productWebAppHost = hostOf(s.webHost);
    hosts.siblingSiteHost = hostOf(s.siblingSiteHost);
    hosts.makerSiteHost = hostOf(s.makerWebHost);
    hosts.chatLinkHost = hostOf(s.chatLinkHost);
    for (const QString& handle : s.makerChatHandles.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString h = handle.trimmed();
        // SkipEmptyParts drops only parts of zero length; in "a; ;b" the middle part becomes empty
        // after trimming and is dropped here.
        if (!h.isEmpty())
            hosts.makerChatHandles << h;
    }
    return hosts;
}

QStringList CommentLinkHosts::chatHandles() const
{
    QStringList out;
    // Without the service's host a handle cannot be opened, so it is no link either.
    if (chatLinkHost.isEmpty())
        return out;
    for (const QString& handle : makerChatHandles) {
        if (handle.isEmpty())
            continue;
        // Lower-cased because classify() looks up the lower-cased token in this list.
        out << (chatLinkHost + QLatin1Char('/') + handle).toLower();
        out << (QLatin1Char('@') + handle).toLower();
    }
    return out;
}

QStringList CommentLinkHosts::linkHosts() const
{
    return {productSiteHost, siblingSiteHost, makerSiteHost};
}

namespace CommentMarkup {

QStringList tokenize(const QString& text)
{
    QStringList tokens;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
        // The end-of-text test comes first so that text[i] is not read past the end; it also
        // closes the last run. "a  b" gives "a", two spaces, "b"; an empty text never enters the
        // loop and gives no tokens.
        if (i == text.size()
            || comment_markup_detail::isSpaceUnit(text[i]) != comment_markup_detail::isSpaceUnit(text[i - 1])) {
            tokens << text.mid(start, i - start);
            start = i;
        }
    }
    return tokens;
}

CommentSpan classify(const QString& token, const CommentLinkHosts& hosts)
{
    using namespace comment_markup_detail;
    CommentSpan plain;
    plain.token = token;
    // One unit is enough to recognise white space, because tokenize() never mixes it with other
    // characters in a token.
    if (token.isEmpty() || isSpaceUnit(token[0]))
        return plain;
    // The first matching host decides. On the product or sibling site a path without a known label
    // and id stays plain and does not fall back to a link; on the maker's site any path is a link.
    // Punctuation stuck to the address counts as part of it, so "/anime/5," is no chip.
    if (const std::optional<QUrl> url = parseLink(token)) {
        const QString host = url->host().toLower();
        if (hostMatches(host, hosts.productSiteHost))
            return chip(token, *url, kProductLabels, CommentSpanKind::productChip);
        if (hostMatches(host, hosts.siblingSiteHost))
            return chip(token, *url, kSiblingLabels, CommentSpanKind::siblingChip);
        if (hostMatches(host, hosts.makerSiteHost)) {
            CommentSpan link = plain;
            link.kind = CommentSpanKind::link;
            return link;
        }
    }
    // A handle counts only as the whole token ("https://" + handle does not).
    if (hosts.chatHandles().contains(token.toLower())) {
        CommentSpan link = plain;
        link.kind = CommentSpanKind::link;
        return link;
    }
    return plain;
}

QList<CommentSpan> buildSpans(const QString& text, const CommentLinkHosts& hosts)
{
    QList<CommentSpan> spans;
    qsizetype offset = 0;
    for (const QString& token : tokenize(text)) {
        CommentSpan span = classify(token, hosts);
        // classify() sees only the token and leaves start at 0. Summing token sizes gives the
        // right offset because the tokens cover the text without gaps.
        span.start = offset;
        offset += token.size();
        spans << span;
    }
    return spans;
}

CommentLinkTarget tapTarget(const CommentSpan& span, const CommentLinkHosts& hosts)
{
    using namespace comment_markup_detail;
    const QString& token = span.token;
    // The web-app host must match exactly, without subdomains. An address there that inAppRoute()
    // refuses falls through and opens outside. The span's kind is not checked, so callers should
    // ask only for interactive spans.
    if (const std::optional<QUrl> url = parseLink(token);
        url && !hosts.productWebAppHost.isEmpty() && url->host().toLower() == hosts.productWebAppHost) {
        if (const std::optional<QString> route = inAppRoute(*url))
            return {CommentLinkTarget::Kind::route, *route};
    }
    const QString lower = token.toLower();
    if (!hosts.chatLinkHost.isEmpty()) {
        // The lower-cased copy is only for comparing; the address keeps the token's own case.
        // "@Name" loses its "@" and becomes the chat host, a slash and "Name".
        if (lower.startsWith(hosts.chatLinkHost + QLatin1Char('/')))
            return {CommentLinkTarget::Kind::url, QStringLiteral("https://") + token};
        if (token.startsWith(QLatin1Char('@')))
            return {CommentLinkTarget::Kind::url,
                    QStringLiteral("https://") + hosts.chatLinkHost + QLatin1Char('/') + token.mid(1)};
    }
    return {CommentLinkTarget::Kind::url, outsideUrl(token)};
}

QString outsideUrl(const QString& text)
{
    return text.startsWith(QLatin1String("http")) ? text : QStringLiteral("https://") + text;
}

QString layoutText(const QString& text)
{
    QString out = text;
    // Pairs are replaced first, otherwise "\r\n" would turn into two separators and show an extra
    // empty line. Each pair shortens the text by one, so span offsets do not apply to the result.
    out.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    for (QChar& c : out) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
    }
    return out;
}

int countLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    QTextLayout layout(layoutText(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    // Running while lines <= maxLines allows one line beyond the limit, which is how a caller
    // learns that the text overflows: with a limit of 5 the result is at most 6.
    while (lines <= maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what fills the line, and the next createLine() continues where it
        // ended. The minimum of 1 covers a zero or negative width.
        line.setLineWidth(qMax<qreal>(width, 1));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

bool isLong(const QString& text, const QFont& font, qreal width)
{
    return countLines(text, font, width, kFoldLines) > kFoldLines;
}

} // namespace CommentMarkup
