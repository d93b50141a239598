/*
 * Supplies one set of link hosts in two forms, written into a settings object or built directly,
 * and a checker that sends a text through the markup calls. The checker tokenizes first, then
 * builds spans and compares them with the tokens by position, then resolves the target of each
 * interactive span, and last counts lines. It stops at the first broken property and returns a
 * message, so an empty string means success and the caller needs no test framework to use it.
 */
#pragma once
// The link hosts the comment-markup tests run with, and the one check of the whole markup path
// (tokenise → classify → spans → tap targets → fold) that the table tests and the fuzz target
// tests/fuzz/targets/fuzz_comment_markup.cpp share. Header-only; needs Qt Gui (fonts).
#include <QFont>
#include <QRegularExpression>
#include <QString>

#include "anime_description_page/logic/comment_markup.h"
#include "utils/build_settings.h"

namespace markuptest {

// Overwrites six fields and leaves the others as they were. The values must stay equal to those in
// hosts(), where webHost is called productWebAppHost and the handles are a list, not one string
// split by semicolons.
inline void installHosts(BuildSettings& s)
{
    s.productSiteHost = QStringLiteral("velmora.tv");
    s.webHost = QStringLiteral("app.velmora.tv");
    s.siblingSiteHost = QStringLiteral("quillory.io");
    s.makerWebHost = QStringLiteral("tarn.dev");
    s.chatLinkHost = QStringLiteral("t.me");
    s.makerChatHandles = QStringLiteral("tarnteam;TarnDev;velmora_chat;tarn_news");
}

inline CommentLinkHosts hosts()
{
    CommentLinkHosts h;
    h.productSiteHost = QStringLiteral("velmora.tv");
    h.productWebAppHost = QStringLiteral("app.velmora.tv");
    h.siblingSiteHost = QStringLiteral("quillory.io");
    h.makerSiteHost = QStringLiteral("tarn.dev");
    h.chatLinkHost = QStringLiteral("t.me");
    h.makerChatHandles = {QStringLiteral("tarnteam"), QStringLiteral("TarnDev"), QStringLiteral("velmora_chat"),
                          QStringLiteral("tarn_news")};
    return h;
}

// A printable form of a text for failure messages: code units outside printable ASCII as \uXXXX.
inline QString escaped(const QString& text, qsizetype limit = 200)
{
    QString out;
    for (qsizetype i = 0; i < text.size() && i < limit; ++i) {
        const ushort u = text[i].unicode();
        out += (u >= 0x20 && u < 0x7F) ? QString(QChar(u)) : QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    if (text.size() > limit)
        out += QStringLiteral("…(%1 units)").arg(text.size());
    return out;
}

// Runs the text through the whole markup path; "" when every property holds, else what broke.
inline QString checkMarkupPath(const QString& text, const CommentLinkHosts& hosts, const QFont& font, qreal width)
{
    const QStringList tokens = CommentMarkup::tokenize(text);
    if (tokens.join(QString()) != text)
        return QStringLiteral("tokens do not concatenate to the text");
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // Must come before the next check, which reads the first character of this token and of
        // the one before it.
        if (tokens[i].isEmpty())
            return QStringLiteral("empty token");
        // Words and white space must alternate: "a  b" gives "a", "  ", "b", never two spaces as
        // separate tokens.
        if (i > 0 && tokens[i][0].isSpace() == tokens[i - 1][0].isSpace())
            return QStringLiteral("two neighbouring tokens of one kind");
    }
    const QList<CommentSpan> spans = CommentMarkup::buildSpans(text, hosts);
    if (spans.size() != tokens.size())
        return QStringLiteral("span count differs from token count");
    // An id in a route has no sign and no leading zero, so 0, -5 and 007 all fail here.
    static const QRegularExpression route(QStringLiteral("^/(anime|profile)/[1-9][0-9]*$"));
    static const QStringList labels = {QStringLiteral("АНИМЕ"), QStringLiteral("ПРОФИЛЬ"), QStringLiteral("МАНГА"),
                                       QStringLiteral("ТОП")};
    // Sum of the token lengths so far, in UTF-16 units. Each span has to start exactly there,
    // which rules out gaps and overlaps.
    qsizetype offset = 0;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const CommentSpan& span = spans[i];
        if (span.token != tokens[i] || span.start != offset)
            return QStringLiteral("span %1 does not match its token").arg(i);
        offset += span.token.size();
        if (!span.isInteractive())
            continue;
        if (span.token[0].isSpace())
            return QStringLiteral("white space became a link");
        if (span.kind == CommentSpanKind::productChip || span.kind == CommentSpanKind::siblingChip) {
            if (!labels.contains(span.label) || span.idText.isEmpty())
                return QStringLiteral("chip without label or id");
        }
        const CommentLinkTarget target = CommentMarkup::tapTarget(span, hosts);
        if (target.kind == CommentLinkTarget::Kind::route) {
            if (!route.match(target.value).hasMatch())
                return QStringLiteral("route out of form: ") + escaped(target.value);
        } else if (!target.value.startsWith(QLatin1String("https://")) && !target.value.startsWith(QLatin1String("http://"))) {
            return QStringLiteral("outside address not http(s): ") + escaped(target.value);
        }
    }
    const int lines = CommentMarkup::countLines(text, font, width);
    // Counting stops one line past the fold, which is enough to know that the text is too long.
    // Zero is accepted as well.
    if (lines < 0 || lines > CommentMarkup::kFoldLines + 1)
        return QStringLiteral("line count out of range: %1").arg(lines);
    return QString();
}

} // namespace markuptest
