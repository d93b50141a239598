// Reading benchmark of a comment thread: a 450-comment page as the backend sends it (a third of
// the comments with 1 to 6 replies, texts from one word to several paragraphs, links and chips
// among them), timed in stages: JSON decode, + the strict page reader, + spans of every comment and
// reply text, + the fold measure (lines at a 1280-px window in the 18-px body font).
//   bench_comments_page [iterations]
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "anime_description_page/logic/comment_markup.h"
#include "anime_description_page/models/comment.h"

namespace bench_comments_page_detail {

// Link, handle and emoji stand beside plain words so that the span stage has more than plain text
// to go through. The list has 11 entries; adding or removing some changes the generated texts, and
// with them the timings.
const QStringList kWords{QStringLiteral("аниме"), QStringLiteral("серия"), QStringLiteral("озвучка"),
                         QStringLiteral("финал"), QStringLiteral("сюжет"), QStringLiteral("персонаж"),
                         QStringLiteral("https://example.org/anime/123"), QStringLiteral("@handle"),
                         QStringLiteral("отлично!"), QStringLiteral("так себе"), QStringLiteral("😀")};

// Builds a text from the seed alone, so repeated runs of the program time the same input. The seed
// must not be negative, or the remainder could index before the start of kWords.
QString text(int seed)
{
    // Multiples of 7 draw from 1 to 160 words, other seeds from 1 to 40. Seed 7 gives 259 % 160 =
    // 99, so 100 words; seed 1 gives 38; seed 0 gives a single word.
    const int words = 1 + (seed * 37) % (seed % 7 == 0 ? 160 : 40);
    QString out;
    for (int i = 0; i < words; ++i) {
        if (i)
            out += (i % 23 == 0) ? QStringLiteral("\n") : QStringLiteral(" ");
        // Steps of 7 through 11 entries share no common factor, so a text uses each entry once
        // before repeating: seed 1 takes 1, 8, 4, 0, 7 and so on.
        out += kWords[(seed + i * 7) % kWords.size()];
    }
    return out;
}

// Makes the fields that comments and replies share; page() adds "parentId" to replies and
// "replies" to comments.
QJsonObject item(qint64 id, int seed)
{
    return QJsonObject{{"id", id},
                       {"animeId", 5},
                       {"userId", 100 + seed % 50},
                       {"userName", QStringLiteral("Пользователь %1").arg(seed % 50)},
                       {"userRank", QJsonObject{{"rankId", 1}, {"nameEng", "Novice"}, {"nameRus", "Новичок"},
                                                {"requiredMMR", 0}, {"commentLength", 500},
                                                {"firstColor", "#FF8800"}, {"secondColor", "#0088FF"}}},
                       {"text", text(seed)},
                       {"date", "2026-01-01T10:00:00.123Z"},
                       {"likes", seed % 17},
                       {"disLikes", seed % 5},
                       {"userLike", seed % 3 == 0 ? QJsonValue("like") : QJsonValue()},
                       {"imageUrl", QStringLiteral("https://cdn.example/a/%1.png").arg(seed)},
                       {"containsSpoilers", seed % 11 == 0},
                       {"isTrash", false},
                       {"crown", seed % 13 == 0 ? QJsonValue(QJsonArray{1, 2.5, 3}) : QJsonValue()},
                       {"isToxic", seed % 29 == 0}};
}

QByteArray page()
{
    QJsonArray a;
    // Ids count down through comments and replies together, so none repeats: the first comment is
    // 100000, its reply 99999, the second comment 99998.
    qint64 next = 100000;
    for (int i = 0; i < 450; ++i) {
        QJsonObject c = item(next--, i);
        QJsonArray replies;
        if (i % 3 == 0)
            for (int r = 0; r < 1 + i % 6; ++r) {
                // The first reply's seed is a multiple of 7, so it draws from the longer word
                // range: i = 3, r = 0 gives seed 21 and 138 words.
                QJsonObject reply = item(next--, i * 7 + r);
                reply["parentId"] = c["id"];
                replies.append(reply);
            }
        // QJsonObject holds values, so the array must be complete before it is stored here, and
        // the comment complete before it is appended.
        c["replies"] = replies;
        a.append(c);
    }
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Takes the samples by value to sort its own copy, and needs at least one. With an even count the
// median is the upper middle one: index 10 of 20.
void report(const char* label, std::vector<double> us, int iterations)
{
    std::sort(us.begin(), us.end());
    std::printf("%-44s median %9.1f us   min %9.1f us   (%d runs)\n", label, us[us.size() / 2], us.front(), iterations);
}

} // namespace bench_comments_page_detail

using namespace bench_comments_page_detail;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // An argument that is not a number reads as 0 and is raised to 1, which keeps report() from
    // getting an empty list.
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const QByteArray body = page();
    const CommentLinkHosts hosts = CommentLinkHosts::fromBuildSettings();
    QFont font;
    font.setPixelSize(18);
    // Comes to 1084 px.
    const qreal width = 1280 - 2 * 40 - 80 - 12 - 24; // the text column of a comment card
    std::printf("page: %lld bytes\n", static_cast<long long>(body.size()));

    // Collects a result from each stage, so the work has a visible use and cannot be optimised
    // away. The total grows with the iteration count, so compare it only between runs with equal
    // counts.
    qint64 checksum = 0;
    // Times each run separately, with no warm-up, so the first run's one-time costs are among the
    // samples; the median and minimum dampen them.
    auto stage = [&](const char* label, const std::function<void()>& run) {
        std::vector<double> us;
        for (int i = 0; i < iterations; ++i) {
            QElapsedTimer t;
            t.start();
            run();
            us.push_back(double(t.nsecsElapsed()) / 1000.0);
        }
        report(label, us, iterations);
    };
    stage("decode", [&] { checksum += QJsonDocument::fromJson(body).array().size(); });
    // Stages repeat the earlier work from the raw bytes, so the cost of one step is the difference
    // between neighbouring medians.
    stage("decode + read", [&] {
        const auto comments = Comment::listFromJson(QJsonDocument::fromJson(body).array());
        // A page refused by the reader adds -1 here instead of the comment count.
        checksum += comments ? comments->size() : -1;
    });
    stage("decode + read + spans", [&] {
        const auto comments = Comment::listFromJson(QJsonDocument::fromJson(body).array());
        for (const Comment& c : *comments) {
            checksum += CommentMarkup::buildSpans(c.text, hosts).size();
            for (const Reply& r : c.replies)
                checksum += CommentMarkup::buildSpans(r.text, hosts).size();
        }
    });
    stage("decode + read + spans + fold", [&] {
        const auto comments = Comment::listFromJson(QJsonDocument::fromJson(body).array());
        for (const Comment& c : *comments) {
            checksum += CommentMarkup::buildSpans(c.text, hosts).size();
            // The fold measure takes the raw text, not the spans just built, so its cost comes on
            // top of theirs.
            checksum += CommentMarkup::isLong(c.text, font, width);
            for (const Reply& r : c.replies) {
                checksum += CommentMarkup::buildSpans(r.text, hosts).size();
                checksum += CommentMarkup::isLong(r.text, font, width);
            }
        }
    });
    std::printf("checksum %lld\n", static_cast<long long>(checksum));
    return 0;
}
