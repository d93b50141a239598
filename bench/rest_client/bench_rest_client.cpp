// REST client throughput against the loopback HTTPS fake backend.
//
//   1. httpGet of a 100-title answer (about 100 KB of JSON), decoded and read into records:
//      one request at a time, and eight in flight;
//   2. what the single-flight token refresh adds: a request answered 401, refreshed and retried,
//      against a plain request; and ten concurrent 401s sharing one refresh against ten plain
//      concurrent requests.
//
// Usage: bench_rest_client [requests]   (default 400)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "utils/account/user.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/test_ca.h"
#include "utils/api_host_resolver.h"
#include "utils/api_service.h"
#include "utils/async.h"
#include "utils/shared_prefs.h"

using testsupport::FakeAnswer;
using testsupport::FakeBackend;
using testsupport::RecordedRequest;

namespace bench_rest_client_detail {

// The fields the benchmark reads out of each entry. The answer also carries kind, status, episodes
// and description, which are decoded with the JSON but never copied here.
struct Title {
    qint64 id = 0;
    QString name;
    QString russian;
    QString image;
    double score = 0;
    QStringList genres;
};

// Reader handed to httpGet, and also called directly for the parse-only figure. Anything but an
// array gives nullopt; a missing or mistyped field inside an entry keeps Qt's default (0 or an
// empty string), so a malformed entry still counts towards the size that runGets checks.
std::optional<std::vector<Title>> readTitles(const QJsonValue& v)
{
    if (!v.isArray())
        return std::nullopt;
    std::vector<Title> out;
    const QJsonArray a = v.toArray();
    out.reserve(size_t(a.size()));
    for (const QJsonValue& e : a) {
        const QJsonObject o = e.toObject();
        Title t;
        t.id = o.value(QStringLiteral("id")).toInteger();
        t.name = o.value(QStringLiteral("name")).toString();
        t.russian = o.value(QStringLiteral("russian")).toString();
        t.image = o.value(QStringLiteral("image")).toString();
        t.score = o.value(QStringLiteral("score")).toDouble();
        // The genres are objects with an id and a name; just the name is kept.
        for (const QJsonValue& g : o.value(QStringLiteral("genres")).toArray())
            t.genres.append(g.toObject().value(QStringLiteral("name")).toString());
        out.push_back(std::move(t));
    }
    return out;
}

// Builds the answer from the loop index alone, with no randomness, so each run of the benchmark
// transfers and parses the same bytes.
QByteArray hundredTitles()
{
    QJsonArray list;
    for (int i = 0; i < 100; ++i) {
        QJsonArray genres;
        for (int g = 0; g < 4; ++g)
            genres.append(QJsonObject{{QStringLiteral("id"), g}, {QStringLiteral("name"), QStringLiteral("Жанр %1").arg(g)}});
        list.append(QJsonObject{
            {QStringLiteral("id"), 10000 + i},
            {QStringLiteral("name"), QStringLiteral("Title number %1: a fairly long English name").arg(i)},
            {QStringLiteral("russian"), QStringLiteral("Название тайтла номер %1").arg(i)},
            {QStringLiteral("image"), QStringLiteral("https://img.example.com/posters/%1/original.webp").arg(10000 + i)},
            {QStringLiteral("kind"), QStringLiteral("tv")},
            {QStringLiteral("status"), QStringLiteral("released")},
            {QStringLiteral("score"), 7.5 + (i % 20) / 10.0},
            {QStringLiteral("episodes"), 12 + i % 13},
            {QStringLiteral("description"), QString(300, QChar(u'ж'))},
            {QStringLiteral("genres"), genres}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Every finished task wakes the loop at once (no polling delay in the figures).
QEventLoop* g_loop = nullptr;

// Launches a task without waiting for it and gives a slot that stays empty until the result
// arrives. The caller and the running coroutine share ownership of the slot, so either may let go
// of it first.
template <typename T>
std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task)
{
    auto slot = std::make_shared<std::optional<T>>();
    // The lambda captures nothing and takes the task and slot as parameters: parameters are moved
    // into the coroutine frame, while captures would die with this temporary lambda at the first
    // suspension.
    spawn([](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> s) -> QCoro::Task<void> {
        s->emplace(co_await std::move(t));
        if (g_loop)
            g_loop->quit();
    }(std::move(task), slot));
    return slot;
}

// Runs the event loop until `done` holds.
void waitFor(const std::function<bool()>& done)
{
    // Any finishing task quits the loop, not just the awaited one, hence the re-check of `done`
    // after each exec. Checking before the first exec also covers a task that finished inside
    // start(), when there was no loop to wake.
    QEventLoop loop;
    g_loop = &loop;
    while (!done())
        loop.exec();
    // The loop is a local, so the pointer must be cleared before a later task could call quit on a
    // destroyed object.
    g_loop = nullptr;
}

template <typename T>
void drain(std::vector<std::shared_ptr<std::optional<T>>>& pending)
{
    // Holds at once for an empty list. The slots keep their results, successful or not.
    waitFor([&] { return std::all_of(pending.begin(), pending.end(), [](const auto& s) { return s->has_value(); }); });
}

using Result = ApiResult<std::vector<Title>>;

// Runs `total` GETs with `parallel` in flight; gives seconds.
double runGets(ApiService& api, const QString& method, int total, int parallel, int* ok)
{
    // Keeps a sliding window rather than batches: with 10 requests and 8 in flight, the ninth
    // starts as soon as one of the first eight is done. `parallel` must be at least 1, or the wait
    // below would have nothing to wait for and never end.
    QElapsedTimer t;
    t.start();
    int started = 0;
    *ok = 0;
    std::vector<std::shared_ptr<std::optional<Result>>> inFlight;
    while (started < total || !inFlight.empty()) {
        while (started < total && int(inFlight.size()) < parallel) {
            inFlight.push_back(start(api.httpGet(method, {{QStringLiteral("page"), QString::number(started)}}, readTitles)));
            ++started;
        }
        waitFor([&] { return std::any_of(inFlight.begin(), inFlight.end(), [](const auto& s) { return s->has_value(); }); });
        for (auto it = inFlight.begin(); it != inFlight.end();) {
            // Several requests may have finished by one wake-up, so the whole window is swept. An
            // answer is counted as ok when it succeeded and was read into exactly 100 titles.
            if ((*it)->has_value()) {
                *ok += (**it)->hasValue() && (**it)->value->size() == 100 ? 1 : 0;
                it = inFlight.erase(it);
            } else {
                ++it;
            }
        }
    }
    return double(t.nsecsElapsed()) / 1e9;
}

// Takes a copy, so the caller's samples keep their order. For an even count it gives the upper
// middle one: of 20 samples, the eleventh smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace bench_rest_client_detail

int main(int argc, char** argv)
{
    using namespace bench_rest_client_detail;
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 10.
    const int total = argc > 1 ? std::max(10, atoi(argv[1])) : 400;

    QTemporaryDir tmp;
    qputenv("VELMORA_TEST_TMP", tmp.path().toUtf8());
    testsupport::trustTestCa();

    FakeBackend backend;
    testsupport::pointApiAt(backend);
    const QByteArray titles = hundredTitles();
    backend.setAnswer(QStringLiteral("GetTitles"), FakeAnswer::json(titles));

    testsupport::FakeSecureStore store;
    auto secure = store.storage();
    auto prefsOwned = std::make_unique<SharedPrefs>(*secure, tmp.path());
    // Ownership goes to the global instance on the next line; this pointer stays for the sign-in
    // below.
    SharedPrefs* prefs = prefsOwned.get();
    SharedPrefs::setInstance(std::move(prefsOwned));
    {
        // The stored preferences are loaded before the user is set. The token "t0" matches none
        // that GetFeed accepts, so the very first GetFeed request already needs a refresh.
        auto done = start([](SharedPrefs* p) -> QCoro::Task<bool> {
            co_await p->init();
            const auto user = User::fromJson(QJsonDocument::fromJson(
                FakeBackend::refreshTokenJson(QStringLiteral("t0"), QStringLiteral("r0"))).object());
            co_await p->setAuthUser(*user);
            co_return true;
        }(prefs));
        waitFor([&] { return done->has_value(); });
    }

    ApiService api;
    int ok = 0;
    runGets(api, QStringLiteral("GetTitles"), 20, 4, &ok); // warm-up: connections, TLS sessions
    std::printf("answer size: %lld bytes (100 titles)\n", static_cast<long long>(titles.size()));

    const double seq = runGets(api, QStringLiteral("GetTitles"), total, 1, &ok);
    std::printf("httpGet + JSON read, 1 in flight : %7.0f requests/s  (%d/%d ok, %.3f ms each)\n", total / seq, ok, total,
                seq * 1000 / total);
    const double par = runGets(api, QStringLiteral("GetTitles"), total, 8, &ok);
    std::printf("httpGet + JSON read, 8 in flight : %7.0f requests/s  (%d/%d ok)\n", total / par, ok, total);

    // Parsing alone, for comparison.
    {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < total; ++i) {
            // Same bytes and same reader as the requests above, so the gap to their figures is the
            // cost of the client and the transfer.
            const auto v = Json::parseValue(titles);
            (void)readTitles(*v);
        }
        std::printf("JSON decode + read alone         : %7.0f answers/s\n", total / (double(t.nsecsElapsed()) / 1e9));
    }

    // The refresh: "GetFeed" accepts only the newest token; every round makes the stored token stale.
    int generation = 0;
    // Both handlers share `generation` by reference: RefreshToken raises it and issues the
    // matching token, while a raise from outside leaves the stored token behind.
    backend.setHandler(QStringLiteral("GetFeed"), [&](const RecordedRequest& r) {
        return r.header("authorization") == "Bearer tok" + QByteArray::number(generation)
            ? FakeAnswer::json(titles)
            : FakeAnswer::withStatus(401);
    });
    backend.setHandler(QStringLiteral("RefreshToken"), [&](const RecordedRequest&) {
        ++generation;
        return FakeAnswer::json(FakeBackend::refreshTokenJson(QStringLiteral("tok%1").arg(generation), QStringLiteral("r")));
    });
    // A twentieth of the requests, at least 10: the default 400 gives 20 rounds.
    const int rounds = std::max(10, total / 20);
    std::vector<double> plain, refreshed, plain10, refreshed10;
    // Times `count` concurrent "GetFeed" requests until all have answered; in milliseconds.
    const auto timeRequests = [&](int count) {
        QElapsedTimer t;
        t.start();
        std::vector<std::shared_ptr<std::optional<Result>>> pending;
        for (int k = 0; k < count; ++k)
            pending.push_back(start(api.httpGet(QStringLiteral("GetFeed"), {}, readTitles)));
        drain(pending);
        return double(t.nsecsElapsed()) / 1e6;
    };
    // The order matters: each plain measurement relies on the token fetched by the refreshed one
    // before it. In the first round the refresh issues tok1, the raise to 2 makes it stale, the
    // next refresh issues tok3, and the last raise to 4 prepares the following round.
    for (int i = 0; i < rounds; ++i) {
        // Stale token: one 401, one refresh, one retry.
        refreshed.push_back(timeRequests(1));
        plain.push_back(timeRequests(1));
        // Ten at once with a stale token: one shared refresh.
        ++generation; // makes the stored token stale again (the next refresh issues a newer one)
        refreshed10.push_back(timeRequests(10));
        plain10.push_back(timeRequests(10));
        ++generation;
    }
    std::printf("one request, valid token         : %7.2f ms (median of %d)\n", median(plain), rounds);
    std::printf("one request, 401 + refresh + retry: %6.2f ms  -> refresh adds %.2f ms\n", median(refreshed),
                median(refreshed) - median(plain));
    std::printf("ten concurrent, valid token      : %7.2f ms\n", median(plain10));
    // With sharing, a round costs two refreshes, one for the single request and one for the ten,
    // so 20 rounds should show 40.
    std::printf("ten concurrent 401s, one refresh : %7.2f ms  -> refresh adds %.2f ms (%d refreshes for %d rounds)\n",
                median(refreshed10), median(refreshed10) - median(plain10), backend.count(QStringLiteral("RefreshToken")),
                rounds);

    // The preferences were built on `*secure`, a local of main, so the global instance is dropped
    // while that storage still exists.
    SharedPrefs::setInstance(nullptr);
    return 0;
}
