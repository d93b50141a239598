// The home screen's readers of outside input. The first byte picks the reader, the rest is the
// text: the news feed's "GetFavoriteLog" answer, the desktop update manifest (and the version
// comparison over its version), a cached home row and a cached watch history. A reader gives a
// value or nothing, never a crash; cached rows and histories written back read back the same.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "fuzz_check.h"
#include "fuzz_qt.h"
#include "home_page/models/home_row_cache.h"
#include "home_page/models/update_manifest.h"
#include "home_page/models/user_feed.h"
#include "last_watch/models/last_watched_cache.h"

namespace fuzz_home_answers_detail {

enum Reader : uint8_t { kFeed, kManifest, kHomeRow, kHistory, kReaderCount };

void readFeed(const QByteArray& text)
{
    const auto items = UserFeed::listFromAnswer(text);
    if (!items)
        return;
    for (const UserFeed& item : *items) {
        FUZZ_CHECK(item.date.isValid());
        FUZZ_CHECK((item.type == FeedType::notice) == (item.animeId == 0));
        FUZZ_CHECK(item.route().has_value() == (item.type != FeedType::notice));
    }
}

void readManifest(const QByteArray& text)
{
    const auto manifest = UpdateManifest::read(text);
    if (!manifest) {
        // Any text still compares without harm; nothing is newer than itself.
        const QString version = QString::fromUtf8(text.left(64));
        FUZZ_CHECK(!UpdateManifest::isNewerVersion(version, version));
        return;
    }
    FUZZ_CHECK(text.size() <= UpdateManifest::kMaxBytes);
    FUZZ_CHECK(!UpdateManifest::isNewerVersion(manifest->versionNumber, manifest->versionNumber));
}

void readHomeRow(const QByteArray& text)
{
    const auto titles = HomeRowCache::read(text);
    if (!titles)
        return;
    const QString stored = HomeRowCache::write(*titles);
    const auto again = HomeRowCache::read(stored.toUtf8());
    FUZZ_CHECK(again.has_value() && again->size() == titles->size());
    FUZZ_CHECK(HomeRowCache::write(*again) == stored);
}

void readHistory(const QByteArray& text)
{
    const auto entries = LastWatchedCache::read(text);
    if (!entries)
        return;
    const QString stored = LastWatchedCache::write(*entries);
    const auto again = LastWatchedCache::read(stored.toUtf8());
    FUZZ_CHECK(again.has_value() && again->size() == entries->size());
    FUZZ_CHECK(LastWatchedCache::write(*again) == stored);
}

} // namespace fuzz_home_answers_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_home_answers_detail;
    if (size < 1)
        return 0;
    const auto reader = Reader(data[0] % kReaderCount);
    const QByteArray text(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (reader) {
    case kFeed: readFeed(text); break;
    case kManifest: readManifest(text); break;
    case kHomeRow: readHomeRow(text); break;
    case kHistory: readHistory(text); break;
    case kReaderCount: break;
    }
    return 0;
}
