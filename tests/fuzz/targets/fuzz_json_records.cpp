// Every JSON record reader of backend and VK ID answers. The first byte picks the reader, the rest
// is the answer's text. A reader gives a record or nothing, never a crash; where a record has a
// stored form (the session user, ranks, list caches, watch history), writing it and reading it
// back gives the same text.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/models/anime_log.h"
#include "anime_description_page/models/calendar_model.h"
#include "anime_description_page/models/kodik_studio.h"
#include "anime_description_page/models/last_watched_anime.h"
#include "authorization_page/vk_id/vk_id_models.h"
#include "fuzz_check.h"
#include "fuzz_qt.h"
#include "home_page/models/login_response.h"
#include "utils/account/refresh_token_response.h"
#include "utils/account/user.h"
#include "utils/account/user_rank.h"
#include "home_page/services/authorization_service.h"

namespace fuzz_json_records_detail {

// The first input byte modulo kReaderCount gives the value, so the numbers are part of the input
// format: 0 and 14 both pick kUser, 18 picks kAnimeShortList. A new reader belongs just before
// kReaderCount; placed higher, it would shift the later values and saved inputs would reach other
// readers.
enum Reader : uint8_t {
    kUser,
    kUserRank,
    kRefreshToken,
    kAnimeFull,
    kAnimeShortList,
    kEpisode,
    kEpisodeAnswer,
    kKodikStudio,
    kLastWatched,
    kAnimeLogs,
    kCalendar,
    kGenres,
    kVkAnswers,
    kVkFailureRecord,
    kReaderCount,
};

// Takes the raw text because User::fromJsonText does its own parsing, so malformed JSON reaches it
// too.
void readUser(const QByteArray& text)
{
    const auto user = User::fromJsonText(text);
    if (!user)
        return;
    const QByteArray stored = user->toJsonText();
    // The second text is compared with the first written one, not with the input: the input may
    // have other spacing, key order or extra fields that a record need not keep.
    const auto again = User::fromJsonText(stored);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->toJsonText() == stored);
    // A sign-in reply becomes the answer of e-mail login.
    const LoginResponse response(user, 200);
    FUZZ_CHECK(response.user.has_value());
}

void readUserRank(const QJsonObject& json)
{
    const auto rank = UserRank::fromJson(json);
    if (!rank)
        return;
    const QByteArray stored = rank->toJsonText();
    // The writer gives text while the reader takes an object, so the text is parsed in between. If
    // it were not a JSON object, the reader would get an empty one.
    const auto again = UserRank::fromJson(QJsonDocument::fromJson(stored).object());
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->toJsonText() == stored);
}

void readRefreshToken(const QJsonObject& json)
{
    QString error;
    const auto reply = RefreshTokenResponse::fromJson(json, &error);
    if (!reply) {
        // A refused reply must come with a reason; silence on failure counts as an error here.
        FUZZ_CHECK(!error.isEmpty());
        return;
    }
    (void)reply->toUser(std::nullopt);
}

// The round trip shared by the full and the list reader. The pointer is dereferenced at once, so
// it must not be null. A title read from the full form is also written in the short form, so only
// what the short form keeps is compared.
void checkShortForm(const AnimePtr& anime)
{
    const QByteArray stored = anime->toJsonListText();
    const AnimePtr again = Anime::fromJsonList(QJsonDocument::fromJson(stored).object());
    FUZZ_CHECK(again != nullptr);
    FUZZ_CHECK(again->toJsonListText() == stored);
}

void readAnimeFull(const QJsonObject& json)
{
    QString error;
    const AnimePtr anime = Anime::fromJson(json, &error);
    if (anime)
        checkShortForm(anime);
}

void readAnimeShortList(const QJsonValue& json)
{
    // The catalogue, season, search and similar answers: a list of titles in the short form.
    if (!json.isArray())
        return;
    QString error;
    const auto titles = Anime::listFromJson(json.toArray(), &error);
    if (!titles)
        return;
    for (const AnimePtr& anime : *titles)
        checkShortForm(anime);
}

void readEpisode(const QJsonObject& json)
{
    (void)AnimeEpisode::fromJson(json);
    (void)AnimeEpisode::fromLastWatchedJson(json);
    // The same object goes to three readers, but only the status has a written form to check.
    // QJsonObject equality ignores the order of keys, so only names and values count.
    if (const auto status = AnimeEpisodeStatus::fromJson(json)) {
        const QJsonObject stored = status->toJson();
        const auto again = AnimeEpisodeStatus::fromJson(stored);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->toJson() == stored);
    }
}

void readEpisodeAnswer(const QJsonObject& json)
{
    (void)AnimeEpisodesResponse::fromJson(json);
    (void)NextEpisode::fromJson(json);
}

void readKodikStudio(const QJsonObject& json)
{
    const auto studio = KodikStudio::fromJson(json);
    if (!studio)
        return;
    const QJsonObject stored = studio->toJson();
    const auto again = KodikStudio::fromJson(stored);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->toJson() == stored);
}

void readLastWatched(const QJsonObject& json)
{
    const auto entry = LastWatchedAnime::fromJsonList(json);
    if (!entry)
        return;
    const QByteArray stored = entry->toJsonListText();
    const auto again = LastWatchedAnime::fromJsonList(QJsonDocument::fromJson(stored).object());
    FUZZ_CHECK(again != nullptr);
    FUZZ_CHECK(again->toJsonListText() == stored);
}

void readGenres(const QJsonValue& json)
{
    if (!json.isArray())
        return;
    // Items that are not objects are skipped, since toObject() would turn them into empty objects
    // and hide what the input held.
    for (const QJsonValue& item : json.toArray())
        if (item.isObject())
            (void)Genre::fromJson(item.toObject());
}

void readVkAnswers(const QJsonObject& json)
{
    (void)VkErr::from(json);
    // The constant second argument makes the parse depend on the input alone, so a failing input
    // can be replayed. A reply that is accepted must end up with a lifetime above zero, whatever
    // number the input gave.
    if (const auto oauth = VkOAuth::from(json, 1700000000000, QStringLiteral("device"))) {
        FUZZ_CHECK(oauth->expiresIn > 0);
        (void)oauth->expired();
    }
    (void)VkOAuth::from(json, 0, QString(), QStringLiteral("previous id token"));
    (void)VkProfile::from(json);
    // The profile is tried at the root and, when there is one, in the nested user object, so one
    // input covers both shapes.
    if (json.value(QLatin1String("user")).isObject())
        (void)VkProfile::from(json.value(QLatin1String("user")).toObject());
}

void writeVkFailureRecord(const QByteArray& reply)
{
    const QString text = QString::fromUtf8(reply);
    // Password and Email are constants so the checks below know which keys to look for. Name
    // carries up to 16 UTF-16 units of the input, which puts arbitrary characters through the
    // writing of field values as well as of the reply text.
    const QueryItems fields{{QStringLiteral("Password"), QStringLiteral("12345")},
                            {QStringLiteral("Email"), QStringLiteral("a@b.c")},
                            {QStringLiteral("Name"), text.left(16)}};
    const QByteArray record = AuthorizationService::vkFailureRecord(QStringLiteral("parse_failed"), fields, 200,
                                                                    text, QStringLiteral("FormatException"));
    // The record is always one JSON object, and it never carries the user id or the e-mail.
    QJsonParseError error{};
    // Quotes, control characters or broken UTF-8 in the reply must be escaped or replaced by the
    // writer; if not, this parse fails.
    const QJsonDocument doc = QJsonDocument::fromJson(record, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && doc.isObject());
    const QJsonObject request = doc.object().value(QLatin1String("request")).toObject();
    FUZZ_CHECK(request.value(QLatin1String("Password")).toString() == QLatin1String(AuthorizationService::kMask));
    FUZZ_CHECK(!request.contains(QLatin1String("Email")));
    // A reply that is a JSON object keeps no token in the clear once masked.
    const QString masked = AuthorizationService::maskReplyText(text);
    // Masked text that is not a JSON object is left unchecked, as there are no keys to look up in
    // it.
    const QJsonDocument maskedDoc = QJsonDocument::fromJson(masked.toUtf8());
    if (maskedDoc.isObject()) {
        const QJsonObject o = maskedDoc.object();
        // The raw bytes must be an object as well. Decoding to QString replaces invalid UTF-8, so
        // a reply with a bad byte inside a string can be an object as text while the JSON parser
        // refuses its bytes; such replies are not held to the rule.
        for (const char* key : {"token", "refreshToken"})
            if (o.contains(QLatin1String(key)) && QJsonDocument::fromJson(reply).isObject())
                FUZZ_CHECK(o.value(QLatin1String(key)).toString() == QLatin1String(AuthorizationService::kMask));
    }
    (void)AuthorizationService::decodeBody(reply);
}

} // namespace fuzz_json_records_detail

// libFuzzer calls this once, before the first input, so the Qt set-up is shared by all runs.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_json_records_detail;
    // An empty input has no reader byte, and size - 1 would wrap round to a huge length.
    if (size < 1)
        return 0;
    const auto reader = Reader(data[0] % kReaderCount);
    // A one-byte input gives its reader an empty text.
    const QByteArray text(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // These two readers work on the text itself, so they are served before the JSON parse below,
    // which would lose anything malformed.
    if (reader == kUser) {
        readUser(text);
        return 0;
    }
    if (reader == kVkFailureRecord) {
        writeVkFailureRecord(text);
        return 0;
    }
    // A failed parse gives a null document whose object() is empty. Object readers therefore also
    // run on an empty object for broken text and for an array root, while value keeps the array
    // for the readers that accept one.
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    const QJsonObject object = doc.object();
    switch (reader) {
    case kUserRank: readUserRank(object); break;
    case kRefreshToken: readRefreshToken(object); break;
    case kAnimeFull: readAnimeFull(object); break;
    case kAnimeShortList: readAnimeShortList(value); break;
    case kEpisode: readEpisode(object); break;
    case kEpisodeAnswer: readEpisodeAnswer(object); break;
    case kKodikStudio: readKodikStudio(object); break;
    case kLastWatched: readLastWatched(object); break;
    case kAnimeLogs: (void)AnimeLog::listFromJson(value); break;
    case kCalendar: (void)CalendarModel::fromJsonValue(value); break;
    case kGenres: readGenres(value); break;
    case kVkAnswers: readVkAnswers(object); break;
    // Not reached: the two text readers have returned already and the modulo cannot give
    // kReaderCount.
    default: break;
    }
    return 0;
}
