/*
 * Answers the client's API from a generated catalogue and from what users change while the server
 * runs. The constructor fills a table of handlers by method name, and serveOn then hooks that
 * table, the link API and a fallback for media into the server. For a method call the bearer token
 * is turned into a user id, 0 for a guest, and the handler builds JSON from the catalogue together
 * with that user's lists and favourites. Comments are computed from their ids, with posted and
 * removed ones laid over them. Those changes stay in memory; the token signing key is the one
 * thing written to disk here.
 */
#include "fake_backend/demo_routes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>

namespace fakeserver {

namespace demo_routes_detail {

// 43200 seconds. This is for access tokens; the life of a refresh token is counted in days, in
// userRecord.
constexpr qint64 kAccessTokenSeconds = 12 * 3600;
// Written as hex, these are 18 characters at the end of a token's payload. They make two tokens
// issued to one user in the same second differ.
constexpr int kNonceBytes = 9;
constexpr int kPredictionPage = 20;
constexpr int kPasswordMinLength = 6;
// SeasonAnime calls its page size "take" and falls back to this, while ListAnime reads "count" and
// falls back to kDefaultPageSize.
constexpr int kSeasonTakeDefault = 30;

// The closing slash belongs to it: media() cuts off this length before it splits the path, so the
// first part is the kind of file and not an empty string.
const QString kMediaPrefix = QStringLiteral("/media/");

// Uses the system's generator and not a seeded one, because the bytes become signing keys, tokens
// and nonces. The array starts uninitialised, so the loop has to fill each byte.
QByteArray randomBytes(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// The signing key of the state folder, made on first use; a fresh one when it cannot be kept.
QByteArray signingKey(const QString& stateFolder)
{
    // Without a folder to keep it in, the key lasts as long as this backend object, and tokens
    // issued before a restart no longer pass checkToken.
    if (stateFolder.isEmpty() || !QDir().mkpath(stateFolder))
        return randomBytes(DemoBackend::kSigningKeyBytes);
    const QString path = QDir(stateFolder).filePath(QStringLiteral("token-key"));
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray key = existing.readAll();
        // A key of the right length is used again, so sign-ins outlast a restart. A file of
        // another length is ignored and written anew below.
        if (key.size() == DemoBackend::kSigningKeyBytes)
            return key;
    }
    const QByteArray key = randomBytes(DemoBackend::kSigningKeyBytes);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place on commit, so no half-written key
    // is left under this path. When opening or committing fails, the new key is still returned and
    // simply not kept.
    if (file.open(QIODevice::WriteOnly)) {
        // Narrowed before the key is written, so its bytes are at no time in a file with wider
        // permissions.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(key);
        file.commit();
    }
    return key;
}

QString mediaFolder(const QString& stateFolder)
{
    if (!stateFolder.isEmpty())
        return QDir(stateFolder).filePath(QStringLiteral("media"));
    // A fixed name, so that a later start without a state folder finds the clips made by an
    // earlier one.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("velmora-demo-media"));
}

QString isoDate(const QDateTime& t)
{
    // Converting to UTC first makes Qt end the text in "Z", the form the overload for plain dates
    // writes by hand.
    return t.toUTC().toString(Qt::ISODate);
}

QString isoDate(const QDate& d)
{
    // A day without a time becomes midnight UTC: 5 April 2020 gives 2020-04-05T00:00:00Z. Both
    // overloads therefore produce the same format.
    return d.toString(Qt::ISODate) + QStringLiteral("T00:00:00Z");
}

// Form fields of a urlencoded body ("+" is a space).
QHash<QString, QString> formFields(const QByteArray& body)
{
    QHash<QString, QString> out;
    for (const QByteArray& part : body.split('&')) {
        // Only the first "=" splits, so a value may contain more of them. A part with no "=" or
        // with nothing before it is dropped, while "a=" is kept with an empty value.
        const qsizetype eq = part.indexOf('=');
        if (eq <= 0)
            continue;
        QByteArray k = part.left(eq), v = part.mid(eq + 1);
        // This has to come before the percent decoding. The other way round, an encoded plus (%2B)
        // would first become "+" and then a space. When a key comes twice, the later value
        // replaces the earlier one.
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(k)),
                   QString::fromUtf8(QByteArray::fromPercentEncoding(v)));
    }
    return out;
}

// Text that is not a whole number, the empty string included, gives the fallback. Negative numbers
// come through unchanged, so the range is the caller's matter.
int intQuery(const RecordedRequest& r, const QString& key, int fallback)
{
    bool ok = false;
    const int v = r.query(key).toInt(&ok);
    return ok ? v : fallback;
}

// Empty pieces are dropped: "tv,,ova" gives two entries and an empty parameter gives none, which
// filtered() reads as no restriction.
QStringList listQuery(const RecordedRequest& r, const QString& key)
{
    return r.query(key).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QJsonObject rank(int id, const QString& eng, const QString& rus, int mmr, const QString& first, const QString& second,
                 int commentLength)
{
    return {{QStringLiteral("rankId"), id},          {QStringLiteral("nameEng"), eng},
            {QStringLiteral("nameRus"), rus},        {QStringLiteral("requiredMMR"), mmr},
            {QStringLiteral("firstColor"), first},   {QStringLiteral("secondColor"), second},
            {QStringLiteral("commentLength"), commentLength}};
}

// Ordered by required MMR. User records, profiles and comments take the first entry, so the rank
// that needs 0 has to stay in front.
QJsonArray ranks()
{
    return {rank(1, QStringLiteral("Novice"), QStringLiteral("Новичок"), 0, QStringLiteral("#FF8800"), QStringLiteral("#0088FF"), 500),
            rank(2, QStringLiteral("Viewer"), QStringLiteral("Зритель"), 100, QStringLiteral("#33AA55"), QStringLiteral("#116633"), 1000),
            rank(3, QStringLiteral("Connoisseur"), QStringLiteral("Знаток"), 1000, QStringLiteral("#AA33CC"), QStringLiteral("#551166"), 2000)};
}

// A title's episodes go through the clips in turn: with three clips, title 7 plays clip 2 in
// episode 1, clip 0 in episode 2 and clip 1 in episode 3. Episode, LatestWatch and kodikLinks
// share this, so an episode shows the same clip whether it comes from the backend or through the
// link API.
int clipOf(int animeId, int number)
{
    return (animeId + number) % DemoMedia::kClipCount;
}

// Chosen by the comment's id modulo the length of the list, so adding or removing a line changes
// which text the made-up comments get.
const QStringList kCommentTexts{
    QStringLiteral("Отличный тайтл, пересматриваю уже второй раз."),
    QStringLiteral("Начало затянуто, но с середины не оторваться."),
    QStringLiteral("Кто-нибудь знает, будет ли продолжение?"),
    QStringLiteral("Музыка в опенинге просто шикарная."),
    QStringLiteral("Озвучка понравилась больше, чем в прошлом сезоне."),
    QStringLiteral("Рисовка местами проседает, а сюжет держит."),
    QStringLiteral("Финал оставил много вопросов, жду второй сезон."),
    QStringLiteral("Главный герой раздражал первые серии, потом привык."),
};

constexpr int kHistorySize = 12;
constexpr int kFeedSize = 8;
constexpr const char* kUpdateManifestPath = "/windows/latest_version_info.json";

FakeAnswer jsonAnswer(const QJsonValue& v, int status = 200)
{
    return FakeAnswer::json(v, status);
}

} // namespace demo_routes_detail

using namespace demo_routes_detail;

// The token signing key comes from the state folder and can outlast a restart. The two Kodik
// values are drawn anew for each object, so links signed for an earlier run are refused.
DemoBackend::DemoBackend(const QString& stateFolder)
    : media_(mediaFolder(stateFolder)), signingKey_(signingKey(stateFolder)),
      kodikToken_(QString::fromLatin1(randomBytes(16).toHex())),
      kodikSigningKey_(QString::fromLatin1(randomBytes(16).toHex()))
{
    // Register takes the last account's id plus one, so the account with the highest id must be
    // appended last.
    accounts_.append(DemoCatalogue::seededAccount());
    accounts_.append(DemoCatalogue::moderatorAccount());
    addRoutes();
}

// The handlers set here keep `this`, so the backend has to outlive the server's use of them.
// Routes must be in the table by now: a method added later gets no entry in the server.
void DemoBackend::serveOn(FakeBackend& server)
{
    for (auto it = handlers_.cbegin(); it != handlers_.cend(); ++it) {
        const QString method = it.key();
        server.setHandler(method, [this, method](const RecordedRequest& r) {
            // Links in the answers lead back to the host and port the caller used. The scheme is
            // fixed, and the Episode route relies on that when it cuts "https:" off.
            const QString base = QStringLiteral("https://") + QString::fromLatin1(r.header("host"));
            const QByteArray auth = r.header("authorization");
            // The 7 is the length of "Bearer ". A missing header, another scheme and a token that
            // fails the check all give user 0, the guest. Nothing is refused here, because some
            // routes serve guests; each handler decides for itself.
            const qint64 user = auth.startsWith("Bearer ") ? userOfToken(auth.mid(7).trimmed()).value_or(0) : 0;
            const FakeAnswer a = handlers_.value(method)(r, user, base);
            if (log_)
                log_(QStringLiteral("%1 %2 %3 user=%4").arg(QString::fromLatin1(r.verb), method).arg(a.status).arg(user));
            return a;
        });
    }
    // Reached by its path and not by a method name, so it sees neither the user nor `base`. It has
    // its own check of token and signature in place of the bearer token.
    server.setPathHandler(QString::fromLatin1(kKodikLinksPath), [this](const RecordedRequest& r) {
        const FakeAnswer a = kodikLinks(r);
        if (log_)
            log_(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(r.verb), r.path).arg(a.status));
        return a;
    });
    server.setFallbackHandler([this](const RecordedRequest& r) {
        // Takes pictures, clips and the update manifest; anything else is 404. The manifest's path
        // does not start with the media prefix, so its 404 is replaced just below. Only answers
        // other than 200 are logged, unlike method calls, which are logged whatever the outcome.
        FakeAnswer a = r.path.startsWith(kMediaPrefix) ? media(r) : FakeAnswer::withStatus(404);
        // The desktop update manifest offers the running version again: no update card.
        if (r.path == QLatin1String(kUpdateManifestPath))
            a = jsonAnswer(QJsonObject{{QStringLiteral("versionNumber"), QStringLiteral("0.0.0")},
                                       {QStringLiteral("message"), QStringLiteral("Демонстрационная сборка")}});
        if (log_ && a.status != 200)
            log_(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(r.verb), r.path).arg(a.status));
        return a;
    });
}

// ---- the Kodik link API ---------------------------------------------------------------------------

// Checked as the real API does: the token, and "s" the signature of link, ip and d under the key
// (403 otherwise). A link "//<host>/seria/<dub>/<n>/<quality>" of a Kodik dub answers three
// qualities, all the episode's HLS clip on the same host.
FakeAnswer DemoBackend::kodikLinks(const RecordedRequest& r) const
{
    const QString link = r.query(QStringLiteral("link"));
    const QString ip = r.query(QStringLiteral("ip"));
    const QString d = r.query(QStringLiteral("d"));
    // The signed text is link, ip and d joined by colons, in that order. The key is the hex text
    // itself, 32 characters as UTF-8, and not the 16 bytes it was made from. The result is
    // lower-case hex, so the same signature in upper case does not match.
    const QByteArray expected =
        QMessageAuthenticationCode::hash((link + QLatin1Char(':') + ip + QLatin1Char(':') + d).toUtf8(),
                                         kodikSigningKey_.toUtf8(), QCryptographicHash::Sha256)
            .toHex();
    // Tested before the link is looked at: a wrong signature gives 403 even when the link makes no
    // sense, and 404 is left for correctly signed requests.
    if (r.query(QStringLiteral("p")) != kodikToken_ || r.query(QStringLiteral("s")).toLatin1() != expected)
        return FakeAnswer::withStatus(403, QByteArray(R"({"error":"Wrong signature"})"))
            .withHeader("Content-Type", "application/json");
    // The groups are the host with an optional port, the dub and the episode. The quality at the
    // end has to be there but is not read. A link //host/seria/5/2/720p asks for episode 2 of dub
    // 5; if that dub belongs to title 7, the clip is (7 + 2) % 3 = 0.
    static const QRegularExpression pattern(QStringLiteral("^//([A-Za-z0-9.:-]+)/seria/(\\d+)/(\\d+)/\\w+$"));
    const QRegularExpressionMatch m = pattern.match(link);
    if (!m.hasMatch())
        return FakeAnswer::withStatus(404);
    const int dubId = m.captured(2).toInt();
    // A number too long for an int is read as 0, which the range test below refuses as an episode.
    const int number = m.captured(3).toInt();
    for (const DemoTitle& t : catalogue_.titles()) {
        for (const DemoDub& dub : t.dubs) {
            // Dubs from another source are passed over even when the id fits, so a link to one of
            // them ends in the 404 at the bottom. Episodes count from 1.
            if (dub.id != dubId || dub.source != DemoDubSource::kodik || number < 1 || number > dub.episodesCount)
                continue;
            const QString stream = QStringLiteral("//%1/media/hls/%2/index.m3u8").arg(m.captured(1)).arg(clipOf(t.animeId, number));
            QJsonObject links;
            for (const char* quality : {"720", "480", "360"})
                links.insert(QString::fromLatin1(quality), QJsonObject{{QStringLiteral("Src"), stream}});
            return jsonAnswer(QJsonObject{{QStringLiteral("links"), links}});
        }
    }
    return FakeAnswer::withStatus(404);
}

// ---- tokens -------------------------------------------------------------------------------------

QByteArray DemoBackend::sign(const QByteArray& payload) const
{
    // Gives the 32 raw bytes, not hex. makeToken encodes them and checkToken compares them after
    // decoding, so both must go through here.
    return QMessageAuthenticationCode::hash(payload, signingKey_, QCryptographicHash::Sha256);
}

// A token is the payload, a dot and the signature, both sides in base64url, whose alphabet has no
// dot. The payload is kind:user:expiry:nonce, for example access:1:5000: followed by 18 hex
// digits. `kind` must not contain a colon, because checkToken expects exactly four fields.
QByteArray DemoBackend::makeToken(qint64 userId, const QByteArray& kind, qint64 validSeconds) const
{
    const qint64 expires = QDateTime::currentSecsSinceEpoch() + validSeconds;
    const QByteArray payload = kind + ':' + QByteArray::number(userId) + ':' + QByteArray::number(expires) + ':'
                               + randomBytes(kNonceBytes).toHex();
    const auto opts = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    return payload.toBase64(opts) + '.' + sign(payload).toBase64(opts);
}

// Gives the user's id when the signature, the kind, the expiry and the account all hold, and
// nothing otherwise. The signature comes first, so the fields are taken apart only after they are
// known to come from makeToken.
std::optional<qint64> DemoBackend::checkToken(const QByteArray& token, const QByteArray& kind) const
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 2)
        return std::nullopt;
    const auto opts = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const auto payload = QByteArray::fromBase64Encoding(parts[0], opts);
    const auto mac = QByteArray::fromBase64Encoding(parts[1], opts);
    if (!payload || !mac)
        return std::nullopt;
    const QByteArray expected = sign(payload.decoded);
    // The loop below indexes both arrays by the length of one, so a shortened or lengthened
    // signature has to be turned down before it.
    if (expected.size() != mac.decoded.size())
        return std::nullopt;
    int diff = 0;
    // Differences are gathered over the whole length instead of stopping at the first, so the time
    // taken does not show how many leading bytes were right.
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff |= expected[i] ^ mac.decoded[i];
    if (diff != 0)
        return std::nullopt;
    const QList<QByteArray> fields = payload.decoded.split(':');
    // The kind keeps a refresh token from being used for access and the other way round. In its
    // last second a token still counts, as only an expiry below the present time is refused; an
    // expiry that is not a number reads as 0 and is long past.
    if (fields.size() != 4 || fields[0] != kind || fields[2].toLongLong() < QDateTime::currentSecsSinceEpoch())
        return std::nullopt;
    bool ok = false;
    const qint64 user = fields[1].toLongLong(&ok);
    // A good signature is not enough. The key can outlast a restart, while registered accounts are
    // gone with the object, so a token may name a user who no longer exists.
    const bool known = std::any_of(accounts_.cbegin(), accounts_.cend(), [user](const DemoAccount& a) { return a.userId == user; });
    if (!ok || !known)
        return std::nullopt;
    return user;
}

std::optional<qint64> DemoBackend::userOfToken(const QByteArray& token) const
{
    return checkToken(token, "access");
}

// The answer to Login, Register and RefreshToken. Each call issues a new token of both kinds; the
// old ones stay valid until they expire, as no list of issued tokens is kept. Callers pass an id
// they have found in accounts_, since for another one the account fields would keep their
// defaults.
QJsonObject DemoBackend::userRecord(qint64 userId)
{
    DemoAccount account;
    for (const DemoAccount& a : accounts_) {
        if (a.userId == userId)
            account = a;
    }
    QJsonObject o{{QStringLiteral("userId"), account.userId},
                  {QStringLiteral("name"), account.name},
                  {QStringLiteral("email"), account.email},
                  {QStringLiteral("token"), QString::fromLatin1(makeToken(userId, "access", kAccessTokenSeconds))},
                  {QStringLiteral("error"), false},
                  {QStringLiteral("isAdmin"), account.isAdmin},
                  {QStringLiteral("image"), QJsonValue::Null},
                  {QStringLiteral("tokenCreated"), isoDate(QDateTime::currentDateTimeUtc())},
                  {QStringLiteral("googleEmail"), QJsonValue::Null},
                  {QStringLiteral("vkEmail"), QJsonValue::Null},
                  {QStringLiteral("refreshToken"),
                   QString::fromLatin1(makeToken(userId, "refresh", qint64(kRefreshTokenDays) * 86400))},
                  {QStringLiteral("rank"), ranks().first()}};
    return o;
}

// ---- titles -------------------------------------------------------------------------------------

QJsonObject DemoBackend::shortTitle(const DemoTitle& t, const QString& base, qint64 userId) const
{
    const QString poster = base + QStringLiteral("/media/poster/%1.png").arg(t.animeId);
    // value() returns an empty entry for guests and for titles the user has not touched, so
    // reading adds nothing to lists_.
    const ListEntry entry = lists_.value(userId).value(t.animeId);
    // A skipped title stays in the user's list, which keeps it out of Prediction, but goes out
    // with a null state, like a title never touched.
    const bool listed = !entry.state.isEmpty() && entry.state != QLatin1String("skip");
    return {{QStringLiteral("animeId"), t.animeId},
            {QStringLiteral("name"), t.name},
            {QStringLiteral("russianName"), t.russianName},
            {QStringLiteral("image"), poster},
            {QStringLiteral("status"), t.status},
            {QStringLiteral("date"), isoDate(t.date)},
            {QStringLiteral("studioId"), t.studioId},
            {QStringLiteral("kind"), QJsonObject{{QStringLiteral("kindId"), t.kindId}, {QStringLiteral("name"), t.kindName}}},
            {QStringLiteral("rating"), t.rating},
            {QStringLiteral("episodes"), t.episodes},
            {QStringLiteral("currentEpisodes"), t.currentEpisodes},
            {QStringLiteral("memberCount"), t.memberCount},
            {QStringLiteral("userRating"), entry.rating},
            {QStringLiteral("userState"), listed ? QJsonValue(entry.state) : QJsonValue()},
            {QStringLiteral("fullImageLink"), poster},
            {QStringLiteral("imageWorldArt"), poster},
            {QStringLiteral("malImage"), QJsonValue::Null},
            {QStringLiteral("category"), QJsonValue::Null}};
}

QJsonObject DemoBackend::fullTitle(const DemoTitle& t, const QString& base, qint64 userId) const
{
    // Starts from the short form, so fields common to both are set in one place.
    QJsonObject o = shortTitle(t, base, userId);
    // The full form carries the studio as an object under "studio", inserted below, in place of
    // the flat id.
    o.remove(QStringLiteral("studioId"));
    const bool favorite = favorites_.value(userId).contains(t.animeId);
    QJsonArray genres;
    for (const DemoGenre& g : catalogue_.genresOf(t))
        genres.append(QJsonObject{{QStringLiteral("genreId"), g.genreId}, {QStringLiteral("name"), g.name},
                                  {QStringLiteral("russName"), g.russName}});
    QJsonArray screenshots;
    // media() accepts the indexes 0 to 2, so the count must be changed in both places. The ids are
    // the title's id times ten plus the index: title 12 has 120, 121 and 122.
    for (int i = 0; i < 3; ++i) {
        const QString url = base + QStringLiteral("/media/screenshot/%1/%2.png").arg(t.animeId).arg(i);
        screenshots.append(QJsonObject{{QStringLiteral("id"), t.animeId * 10 + i}, {QStringLiteral("original"), url},
                                       {QStringLiteral("preview"), url}, {QStringLiteral("animeId"), t.animeId},
                                       {QStringLiteral("fullOriginal"), url}, {QStringLiteral("fUllPreview"), url}});
    }
    QJsonArray related;
    for (const DemoTitle& other : catalogue_.titles()) {
        // Franchise 0 means none. Without that test, titles outside a franchise would all count as
        // related to one another.
        if (t.franchiseId != 0 && other.franchiseId == t.franchiseId && other.animeId != t.animeId)
            related.append(shortTitle(other, base, userId));
    }
    QJsonArray studios;
    // AnimeVost dubs count as internal too; only Kodik dubs are marked as not internal.
    for (const DemoDub& d : t.dubs)
        studios.append(QJsonObject{{QStringLiteral("id"), d.id}, {QStringLiteral("kodikId"), d.kodikId},
                                   {QStringLiteral("episodesCount"), d.episodesCount},
                                   {QStringLiteral("containsSpecials"), false}, {QStringLiteral("studioName"), d.studioName},
                                   {QStringLiteral("isSubtitles"), d.isSubtitles},
                                   {QStringLiteral("isInternal"), d.source != DemoDubSource::kodik},
                                   {QStringLiteral("containsOVA"), false}, {QStringLiteral("popularity"), d.popularity}});
    // A default QJsonValue is null, and that is what goes out when the title is not a favourite.
    QJsonValue favoriteSettings;
    if (favorite)
        favoriteSettings = QJsonObject{{QStringLiteral("isStandartNotification"), true}, {QStringLiteral("isAnilibria"), false},
                                       {QStringLiteral("isAnimeVost"), false}, {QStringLiteral("isSovetRomantica"), false},
                                       {QStringLiteral("kodikStudios"), QJsonArray()}};
    // The loop above has put three entries in, so first() has something to return. Its link also
    // serves as the title's single screenshot.
    const QString screenshot = screenshots.first().toObject().value(QStringLiteral("fullOriginal")).toString();
    o.insert(QStringLiteral("description"), t.description);
    o.insert(QStringLiteral("studio"), QJsonObject{{QStringLiteral("studioId"), t.studioId}, {QStringLiteral("name"), t.studioName}});
    o.insert(QStringLiteral("genres"), genres);
    o.insert(QStringLiteral("engDescription"), QStringLiteral("A made-up story of the demo catalogue."));
    o.insert(QStringLiteral("screenshot"), screenshot);
    o.insert(QStringLiteral("animeVostId"), 0);
    o.insert(QStringLiteral("videoLink"), QJsonValue::Null);
    o.insert(QStringLiteral("kodikId"), QJsonValue::Null);
    o.insert(QStringLiteral("commentsCount"), t.commentsCount);
    o.insert(QStringLiteral("anilibriId"), 0);
    o.insert(QStringLiteral("screenshots"), screenshots);
    o.insert(QStringLiteral("related"), related);
    o.insert(QStringLiteral("sovetRomanticaEpisodes"), QJsonArray());
    o.insert(QStringLiteral("isFavorite"), favorite);
    o.insert(QStringLiteral("fullScreenshotLink"), screenshot);
    // Between one and seven days from now, by the title's id: title 10 gets 10 % 7 + 1 = 4 days.
    // NextEpisodes uses the same formula, and the two must agree.
    o.insert(QStringLiteral("nextEpisodeAt"), t.status == QLatin1String("ongoing")
                                                  ? QJsonValue(isoDate(QDateTime::currentDateTimeUtc().addDays(t.animeId % 7 + 1)))
                                                  : QJsonValue());
    o.insert(QStringLiteral("kodikStudios"), studios);
    o.insert(QStringLiteral("favoriteSettings"), favoriteSettings);
    o.insert(QStringLiteral("isLibriaFullHd"), false);
    o.insert(QStringLiteral("skips"), QJsonArray());
    o.insert(QStringLiteral("trailers"), QJsonArray());
    o.insert(QStringLiteral("continueEpisode"), QJsonValue::Null);
    o.insert(QStringLiteral("sourceManga"), QJsonValue::Null);
    o.insert(QStringLiteral("isLicensed"), false);
    o.insert(QStringLiteral("fillers"), QJsonArray());
    return o;
}

// Each parameter narrows the result further, and an empty one changes nothing. For type and status
// one match in the list is enough, while a title needs every wanted genre and none of the banned
// ones. The returned pointers lead into catalogue_'s own list, so they are good only as long as
// that list is.
QList<const DemoTitle*> DemoBackend::filtered(const RecordedRequest& r, qint64 userId) const
{
    const QString name = r.query(QStringLiteral("name")).trimmed();
    const QStringList kinds = listQuery(r, QStringLiteral("type"));
    const QStringList statuses = listQuery(r, QStringLiteral("status"));
    const QStringList genres = listQuery(r, QStringLiteral("genre"));
    const QStringList banned = listQuery(r, QStringLiteral("genreBan"));
    const int year = intQuery(r, QStringLiteral("year"), 0);
    const int quarter = intQuery(r, QStringLiteral("quarter"), 0);
    const QString userState = r.query(QStringLiteral("userState"));
    const bool hasVideo = r.query(QStringLiteral("hasVideo")) == QLatin1String("true");
    // value() returns a copy, which this reference keeps alive to the end of the method. A guest
    // or a user without entries gets an empty list.
    const auto& list = lists_.value(userId);

    QList<const DemoTitle*> out;
    for (const DemoTitle& t : catalogue_.titles()) {
        if (!name.isEmpty() && !t.name.contains(name, Qt::CaseInsensitive)
            && !t.russianName.contains(name, Qt::CaseInsensitive))
            continue;
        if (!kinds.isEmpty() && !kinds.contains(t.kindName))
            continue;
        if (!statuses.isEmpty() && !statuses.contains(t.status))
            continue;
        // The quarter counts only together with a year: quarter=2 alone filters nothing.
        if (year != 0 && (t.year != year || (quarter != 0 && t.quarter != quarter)))
            continue;
        if (hasVideo && t.dubs.isEmpty())
            continue;
        // Compares the stored state, so "skip" finds skipped titles although shortTitle does not
        // show that state. An unlisted title has an empty state and never matches, so a guest who
        // asks for any state gets an empty result.
        if (!userState.isEmpty() && list.value(t.animeId).state != userState)
            continue;
        const QList<DemoGenre> own = catalogue_.genresOf(t);
        // Genres are compared by their English wire name, upper and lower case included. An
        // unknown name therefore empties the result under "genre" and does nothing under
        // "genreBan".
        const auto has = [&own](const QString& g) {
            return std::any_of(own.cbegin(), own.cend(), [&g](const DemoGenre& x) { return x.name == g; });
        };
        // For empty lists all_of is true and any_of is false, so a request without genres lets the
        // title through.
        if (!std::all_of(genres.cbegin(), genres.cend(), has) || std::any_of(banned.cbegin(), banned.cend(), has))
            continue;
        out.append(&t);
    }
    const QString sort = r.query(QStringLiteral("sort"));
    // Sorts by falling key, so "dateold" negates the day to bring the oldest to the front. The
    // sort is stable: titles with equal keys keep the catalogue's order. That matters because each
    // page request sorts anew, and a changing order would repeat or lose titles between pages.
    const auto by = [&out](auto key) {
        std::stable_sort(out.begin(), out.end(), [&key](const DemoTitle* a, const DemoTitle* b) { return key(a) > key(b); });
    };
    // A missing or unknown sort name ends in the last branch, the number of members.
    if (sort == QLatin1String("score"))
        by([](const DemoTitle* t) { return t->rating; });
    else if (sort == QLatin1String("datenew") || sort == QLatin1String("latest"))
        by([](const DemoTitle* t) { return t->date.toJulianDay(); });
    else if (sort == QLatin1String("dateold"))
        by([](const DemoTitle* t) { return -t->date.toJulianDay(); });
    else
        by([](const DemoTitle* t) { return t->memberCount; });
    return out;
}

QJsonArray DemoBackend::page(const QList<const DemoTitle*>& titles, int skip, int count, const QString& base,
                             qint64 userId) const
{
    QJsonArray out;
    // A negative skip starts at the front, and one past the end gives an empty array. Skipping 318
    // of 320 titles leaves two records at most, however many are asked for.
    const int from = std::max(0, skip);
    // The count is held between 0 and kMaxPageSize, so a caller can ask for less than a full page
    // but not for more.
    const int n = std::clamp(count, 0, int(kMaxPageSize));
    for (int i = from; i < titles.size() && i < from + n; ++i)
        out.append(shortTitle(*titles[i], base, userId));
    return out;
}

FakeAnswer DemoBackend::calendar(const QString& base, qint64 userId) const
{
    static const QStringList days{QStringLiteral("monday"), QStringLiteral("tuesday"), QStringLiteral("wednesday"),
                                  QStringLiteral("thursday"), QStringLiteral("friday"), QStringLiteral("saturday"),
                                  QStringLiteral("sunday")};
    // One array per day from the start, so a day without titles still goes out, as an empty array.
    QList<QJsonArray> perDay(days.size());
    for (const DemoTitle& t : catalogue_.titles()) {
        // The id picks the day, counting from monday as 0: title 9 gives 9 % 7 = 2, wednesday.
        // Titles that are not ongoing do not appear.
        if (t.status == QLatin1String("ongoing"))
            perDay[t.animeId % days.size()].append(shortTitle(t, base, userId));
    }
    // Written by hand: the days keep the week's order (a QJsonObject would sort them).
    QByteArray body = "{";
    for (qsizetype i = 0; i < days.size(); ++i) {
        if (i > 0)
            body += ',';
        body += '"' + days[i].toLatin1() + "\":" + QJsonDocument(perDay[i]).toJson(QJsonDocument::Compact);
    }
    body += '}';
    return FakeAnswer::json(body);
}

// Calls itself for each member of the franchise not yet placed. `seen` is shared by the whole
// recursion; without it two members would call each other without end. The tree comes out as a
// chain: starting at title 1 of a franchise 1, 2, 3, title 2 hangs below 1 and title 3 below 2,
// and back at title 1 nothing is left.
QJsonObject DemoBackend::franchiseNode(const DemoTitle& t, const QString& base, qint64 userId, QSet<int>& seen) const
{
    seen.insert(t.animeId);
    QJsonArray related;
    for (const DemoTitle& other : catalogue_.titles()) {
        if (t.franchiseId == 0 || other.franchiseId != t.franchiseId || seen.contains(other.animeId))
            continue;
        // Relative to the node above and not to the root, and judged by the ids alone.
        const int type = other.animeId > t.animeId ? 2 : 1; // sequel : prequel
        related.append(QJsonObject{{QStringLiteral("type"), type},
                                   {QStringLiteral("anime"), franchiseNode(other, base, userId, seen)}});
    }
    return {{QStringLiteral("anime"), shortTitle(t, base, userId)}, {QStringLiteral("related"), related}};
}

// ---- profiles -----------------------------------------------------------------------------------

std::optional<QJsonObject> DemoBackend::profile(qint64 userId) const
{
    // An unknown id, and so the guest's 0, gives no profile, which the User route answers with
    // 404.
    const auto account = std::find_if(accounts_.cbegin(), accounts_.cend(),
                                      [userId](const DemoAccount& a) { return a.userId == userId; });
    if (account == accounts_.cend())
        return std::nullopt;
    int completed = 0, planned = 0, banned = 0, episodes = 0, marks = 0;
    double markSum = 0;
    const auto& list = lists_.value(userId);
    for (auto it = list.cbegin(); it != list.cend(); ++it) {
        if (it->state == QLatin1String("completed")) {
            ++completed;
            // Counts the episodes released so far and not the announced total, which is 0 when
            // unknown.
            if (const DemoTitle* t = catalogue_.title(it.key()))
                episodes += t->currentEpisodes;
        } else if (it->state == QLatin1String("plantowatch")) {
            ++planned;
        } else if (it->state == QLatin1String("banned")) {
            ++banned;
        }
        // A mark of 0 means no mark and stays out of the average. This test stands apart from the
        // states, so a mark counts whatever the state is.
        if (it->rating > 0) {
            ++marks;
            markSum += it->rating;
        }
    }
    // "days" takes an episode as 24 minutes and drops the remainder: 100 episodes are 2400
    // minutes, and 2400 / 1440 gives 1. The average is 0 when there are no marks, which avoids a
    // division by zero.
    return QJsonObject{{QStringLiteral("userId"), userId},
                       {QStringLiteral("name"), account->name},
                       {QStringLiteral("imageUrl"), QJsonValue::Null},
                       {QStringLiteral("completed"), completed},
                       {QStringLiteral("planned"), planned},
                       {QStringLiteral("banned"), banned},
                       {QStringLiteral("days"), episodes * 24 / (60 * 24)},
                       {QStringLiteral("averageScore"), marks > 0 ? markSum / marks : 0.0},
                       {QStringLiteral("totalEpisodes"), episodes},
                       {QStringLiteral("friendCount"), 0},
                       {QStringLiteral("inviteCount"), 0},
                       {QStringLiteral("suggestedCount"), 0},
                       {QStringLiteral("hentai"), false},
                       {QStringLiteral("lastOnline"), isoDate(QDateTime::currentDateTimeUtc())},
                       {QStringLiteral("isBanned"), false},
                       {QStringLiteral("askedToRate"), true},
                       {QStringLiteral("mmr"), 0},
                       {QStringLiteral("rank"), ranks().first()},
                       {QStringLiteral("comments"), 0},
                       {QStringLiteral("likes"), 0},
                       {QStringLiteral("dislikes"), 0},
                       {QStringLiteral("isBlocked"), false}};
}

// The five genres most present among the completed titles, weighted by their share.
QJsonArray DemoBackend::genrePentagram(qint64 userId) const
{
    constexpr int kCorners = 5;
    QHash<int, int> counts;
    int total = 0;
    const auto& list = lists_.value(userId);
    for (auto it = list.cbegin(); it != list.cend(); ++it) {
        // Titles in another state give a null pointer here, and the loop below then runs over an
        // empty list.
        const DemoTitle* t = it->state == QLatin1String("completed") ? catalogue_.title(it.key()) : nullptr;
        for (int g : t ? t->genreIds : QList<int>()) {
            ++counts[g];
            ++total;
        }
    }
    QList<int> ids = counts.keys();
    // Equal counts are ordered by the smaller id. The keys of a QHash come in no fixed order, so
    // without this the genre that takes the fifth place could change from one request to the next.
    std::sort(ids.begin(), ids.end(), [&counts](int a, int b) { return counts[a] != counts[b] ? counts[a] > counts[b] : a < b; });
    QJsonArray out;
    // The place only decides who is among the five; the output follows the catalogue's order, not
    // the weight. A weight is the share of all genre mentions, those outside the five included.
    // Two completed titles with genres 1, 2 and 1 alone give 2/3 and 1/3.
    for (const DemoGenre& g : catalogue_.genres()) {
        const qsizetype place = ids.indexOf(g.genreId);
        if (place < 0 || place >= kCorners)
            continue;
        out.append(QJsonObject{{QStringLiteral("genreId"), g.genreId},
                               {QStringLiteral("name"), g.name},
                               {QStringLiteral("russianName"), g.russName},
                               {QStringLiteral("weight"), double(counts[g.genreId]) / total}});
    }
    return out;
}

// How many titles got each mark from 1 to 10.
QJsonArray DemoBackend::scoreStats(qint64 userId) const
{
    constexpr int kTopMark = 10;
    // One slot more than there are marks, so that a mark is its own index; slot 0 stays unused.
    QList<int> counts(kTopMark + 1, 0);
    for (const ListEntry& e : lists_.value(userId))
        if (e.rating >= 1 && e.rating <= kTopMark)
            ++counts[e.rating];
    QJsonArray out;
    // Ten rows go out in any case, those with a count of 0 included, so an unknown user gets ten
    // zeros.
    for (int score = 1; score <= kTopMark; ++score)
        out.append(QJsonObject{{QStringLiteral("score"), score}, {QStringLiteral("count"), counts[score]}});
    return out;
}

// ---- media --------------------------------------------------------------------------------------

FakeAnswer DemoBackend::media(const RecordedRequest& r)
{
    // /media/hls/1/index.m3u8 becomes "hls", "1" and "index.m3u8". A branch below that cannot
    // serve the request does not answer by itself but falls through to the 404 at the end.
    const QStringList parts = r.path.mid(kMediaPrefix.size()).split(QLatin1Char('/'));
    const auto png = [](const QByteArray& bytes) {
        return FakeAnswer::withStatus(200, bytes).withHeader("Content-Type", "image/png");
    };
    // Takes "12.png" as well as "12", since the poster path has the id in the file name and the
    // screenshot path has it as a folder. Text that is not a number gives null, like an id without
    // a title.
    const auto titleOf = [this](const QString& text) -> const DemoTitle* {
        bool ok = false;
        const int id = QString(text).remove(QStringLiteral(".png")).toInt(&ok);
        return ok ? catalogue_.title(id) : nullptr;
    };
    if (parts.size() == 2 && parts[0] == QLatin1String("poster") && parts[1].endsWith(QLatin1String(".png"))) {
        if (const DemoTitle* t = titleOf(parts[1]))
            return png(DemoMedia::poster(*t));
    } else if (parts.size() == 3 && parts[0] == QLatin1String("screenshot")) {
        bool ok = false;
        const int index = QString(parts[2]).remove(QStringLiteral(".png")).toInt(&ok);
        // These are the three indexes fullTitle and the Episode route hand out.
        if (const DemoTitle* t = titleOf(parts[1]); t && ok && index >= 0 && index < 3)
            return png(DemoMedia::screenshot(*t, index));
    } else if (parts.size() == 2 && parts[0] == QLatin1String("vost") && parts[1].endsWith(QLatin1String(".mp4"))) {
        bool ok = false;
        // Without its last four characters, ".mp4", the name is the episode's id as the Episode
        // route builds it: episode 3 of dub 12 is 12003, and 12003 % 3 = 0 plays clip 0. The clip
        // follows from this id and not from clipOf, because the path names no title.
        const qint64 episodeId = QString(parts[1]).chopped(4).toLongLong(&ok);
        const QByteArray bytes = ok && episodeId > 0 ? media_.clipFile(int(episodeId % DemoMedia::kClipCount),
                                                                       QString::fromLatin1(DemoMedia::kMp4Name))
                                                     : QByteArray();
        if (!bytes.isEmpty())
            return FakeAnswer::withStatus(200, bytes).withHeader("Content-Type", "video/mp4");
    } else if (parts.size() == 3 && parts[0] == QLatin1String("hls")) {
        bool ok = false;
        const int clip = parts[1].toInt(&ok);
        // The range of the clip and the form of the file name are checked in clipFile, so only the
        // number is parsed here. An empty result means the file was refused or is not there.
        const QByteArray bytes = ok ? media_.clipFile(clip, parts[2]) : QByteArray();
        if (!bytes.isEmpty())
            return FakeAnswer::withStatus(200, bytes).withHeader("Content-Type", DemoMedia::clipContentType(parts[2]));
    }
    return FakeAnswer::withStatus(404);
}

// ---- comments -----------------------------------------------------------------------------------

QJsonObject DemoBackend::commentRecord(qint64 id, int animeId, qint64 userId, const QString& userName,
                                       const QString& text, const QDateTime& date,
                                       std::optional<qint64> parentId) const
{
    // Likes and dislikes follow from the id, so a made-up comment shows the same numbers on each
    // request. postComment sets them back to 0 for a new one.
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("animeId"), animeId},
                  {QStringLiteral("userId"), userId},
                  {QStringLiteral("userName"), userName},
                  {QStringLiteral("userRank"), ranks().first()},
                  {QStringLiteral("text"), text},
                  {QStringLiteral("date"), isoDate(date)},
                  {QStringLiteral("likes"), int(id % 7)},
                  {QStringLiteral("disLikes"), int(id % 3)},
                  {QStringLiteral("userLike"), QJsonValue()},
                  {QStringLiteral("imageUrl"), QString()},
                  {QStringLiteral("containsSpoilers"), false},
                  {QStringLiteral("isTrash"), false},
                  {QStringLiteral("crown"), QJsonValue()},
                  {QStringLiteral("isToxic"), false}};
    // The presence of "parentId" is what marks a reply; flatComment and deleteComment test for it.
    // A top-level comment gets an empty list of replies in its place, which commentThread fills.
    if (parentId)
        o.insert(QStringLiteral("parentId"), *parentId);
    else
        o.insert(QStringLiteral("replies"), QJsonArray());
    return o;
}

QJsonObject DemoBackend::madeUpComment(const DemoTitle& t, int n) const
{
    // Made-up comments are an hour apart before the catalogue's fixed day, the newest first.
    const QDateTime day(QDate(DemoCatalogue::kLastYear, 1, 1), QTime(12, 0), Qt::UTC);
    // `n` counts from 1 to the title's commentsCount and must stay below kCommentIdsPerTitle, or
    // the ids would run into those of the next title and commentById could not take them apart
    // again.
    const qint64 id = qint64(t.animeId) * kCommentIdsPerTitle + n;
    // An author id from 1000 to 1499 that follows from the comment's id, so the same comment keeps
    // its author.
    const qint64 author = 1000 + (id * 7919) % 500;
    // With five comments, number 5 is written one hour before the fixed day and number 1 five
    // hours before. moderationFeed repeats this formula for its order, so a change has to be made
    // there too.
    return commentRecord(id, t.animeId, author, QStringLiteral("Зритель %1").arg(author),
                         kCommentTexts.at(int(id % kCommentTexts.size())),
                         day.addSecs(-3600 * qint64(t.commentsCount - n + 1)), std::nullopt);
}

QJsonObject DemoBackend::madeUpReply(const DemoTitle& t, int n, int k) const
{
    const QDateTime day(QDate(DemoCatalogue::kLastYear, 1, 1), QTime(12, 0), Qt::UTC);
    const qint64 id = qint64(t.animeId) * kCommentIdsPerTitle + n;
    const qint64 replyAuthor = 1000 + (id * 31 + k) % 500;
    // The reply's id is its comment's id times ten plus `k`, which leaves room for nine. For the
    // last comment of a title, written at 11:00, reply 2 is dated 11:58: two minutes before the
    // next full hour. moderationFeed repeats this formula as well.
    return commentRecord(id * 10 + k, t.animeId, replyAuthor, QStringLiteral("Зритель %1").arg(replyAuthor),
                         kCommentTexts.at(int((id + k) % kCommentTexts.size())),
                         day.addSecs(-3600 * qint64(t.commentsCount - n) - 60 * k), id);
}

// Every seventh made-up comment has one to three replies.
int DemoBackend::madeUpReplyCount(qint64 commentId, int n)
{
    // Comment 14 of a title has replies, comment 15 has none. If the id of comment 14 leaves 2
    // when divided by 3, there are 1 + 2 = 3. The number is worked out again wherever replies are
    // listed, looked up or removed, so those places agree without anything being stored.
    return n % 7 == 0 ? 1 + int(commentId % 3) : 0;
}

QJsonArray DemoBackend::commentThread(const DemoTitle& t, const QString& orderBy) const
{
    // Removed comments are not deleted anywhere, only left out when reading. Comments and replies
    // both pass this test.
    const auto kept = [this](const QJsonObject& c) { return !removedComments_.contains(c.value(QStringLiteral("id")).toInteger()); };
    QList<QJsonObject> thread;
    const QList<QJsonObject> posted = postedComments_.value(t.animeId);
    // Posted comments are appended as they arrive, so walking backwards gives the newest first.
    // They go in front of the made-up ones.
    for (auto it = posted.crbegin(); it != posted.crend(); ++it)
        if (kept(*it))
            thread.append(*it);
    for (int n = t.commentsCount; n >= 1; --n) {
        QJsonObject c = madeUpComment(t, n);
        if (!kept(c))
            continue;
        // The replies are tested one by one, since a single reply can be removed while its comment
        // stays.
        QJsonArray replies;
        for (int k = 1; k <= madeUpReplyCount(qint64(t.animeId) * kCommentIdsPerTitle + n, n); ++k)
            if (const QJsonObject r = madeUpReply(t, n, k); kept(r))
                replies.append(r);
        c.insert(QStringLiteral("replies"), replies);
        thread.append(c);
    }
    // A second pass, because people can reply to made-up and to posted comments alike. Posted
    // replies are found by the parent's id and follow the made-up ones.
    for (QJsonObject& c : thread) {
        QJsonArray replies = c.value(QStringLiteral("replies")).toArray();
        for (const QJsonObject& r : postedReplies_.value(c.value(QStringLiteral("id")).toInteger()))
            if (kept(r))
                replies.append(r);
        c.insert(QStringLiteral("replies"), replies);
    }
    // Works on the finished records, so "discussed" counts posted replies and leaves removed ones
    // out.
    const auto likes = [](const QJsonObject& c) { return c.value(QStringLiteral("likes")).toInt(); };
    const auto answers = [](const QJsonObject& c) { return c.value(QStringLiteral("replies")).toArray().size(); };
    // Any other order keeps the newest first as built above. Both sorts are stable, so comments
    // with equal numbers stay in that order too.
    if (orderBy == QLatin1String("liked"))
        std::stable_sort(thread.begin(), thread.end(),
                         [&](const QJsonObject& a, const QJsonObject& b) { return likes(a) > likes(b); });
    else if (orderBy == QLatin1String("discussed"))
        std::stable_sort(thread.begin(), thread.end(),
                         [&](const QJsonObject& a, const QJsonObject& b) { return answers(a) > answers(b); });
    QJsonArray out;
    for (const QJsonObject& c : thread)
        out.append(c);
    return out;
}

// A new comment carries its fields in the query; a reply carries them, with "parentId", in the form.
FakeAnswer DemoBackend::postComment(const RecordedRequest& r, qint64 userId)
{
    const auto form = formFields(r.body);
    const bool reply = form.contains(QStringLiteral("parentId"));
    // Whether the form has a "parentId" decides where all the other fields are read from, so a
    // request is taken wholly from the form or wholly from the query.
    const auto field = [&](const QString& key) { return reply ? form.value(key) : r.query(key); };
    const QString text = field(QStringLiteral("text")).trimmed();
    const DemoTitle* t = catalogue_.title(field(QStringLiteral("animeId")).toInt());
    // A title that does not exist and a text of nothing but spaces are refused before an id is
    // used up.
    if (!t || text.isEmpty())
        return FakeAnswer::withStatus(400);
    QString name;
    for (const DemoAccount& a : accounts_)
        if (a.userId == userId)
            name = a.name;
    // Ids only rise, and moderationFeed takes a higher id for a newer comment. They also have to
    // stay at or above kFirstPostedCommentId, as that bound separates posted comments from made-up
    // ones.
    const qint64 id = nextCommentId_++;
    QJsonObject record = commentRecord(id, t->animeId, userId, name, text, QDateTime::currentDateTimeUtc(),
                                       reply ? std::optional<qint64>(form.value(QStringLiteral("parentId")).toLongLong())
                                             : std::nullopt);
    // Overwrites the numbers commentRecord derived from the id: a new comment starts without
    // likes.
    record.insert(QStringLiteral("likes"), 0);
    record.insert(QStringLiteral("disLikes"), 0);
    record.insert(QStringLiteral("containsSpoilers"), field(QStringLiteral("containsSpoilers")) == QLatin1String("true"));
    // Replies are filed under their parent's id and comments under the title's, which are the keys
    // commentThread looks them up by.
    if (reply)
        postedReplies_[record.value(QStringLiteral("parentId")).toInteger()].append(record);
    else
        postedComments_[t->animeId].append(record);
    // The same record once more by its own id, for commentById. It has to be stored before the
    // feed hears of the id, because the feed's callback looks the record up here.
    postedById_.insert(id, record);
    // A feed not built yet needs no notice: moderationFeed collects the posted ids when it is
    // first asked for.
    if (feed_)
        feed_->addNewest(id);
    return FakeAnswer::withStatus(200);
}

// ---- moderation ---------------------------------------------------------------------------------

std::optional<QJsonObject> DemoBackend::commentById(qint64 id) const
{
    // Does not look at removedComments_, so a removed comment is still found; deleteComment tests
    // for that itself.
    if (const auto posted = postedById_.constFind(id); posted != postedById_.cend())
        return *posted;
    // Ids from the bound on belong to posted comments, and one that was not found above does not
    // exist.
    if (id <= 0 || id >= kFirstPostedCommentId)
        return std::nullopt;
    // A made-up comment: the title's id and its number; a reply: that times 10 plus its number.
    const auto madeUp = [this](qint64 commentId) -> std::pair<const DemoTitle*, int> {
        // The id is divided back into the two values madeUpComment put together. A number of 0 or
        // one beyond the title's comments gives null, so only ids that commentThread could list
        // are accepted.
        const DemoTitle* t = catalogue_.title(int(commentId / kCommentIdsPerTitle));
        const int n = int(commentId % kCommentIdsPerTitle);
        return t && n >= 1 && n <= t->commentsCount ? std::pair(t, n) : std::pair<const DemoTitle*, int>(nullptr, 0);
    };
    // The id is tried as a comment first and as a reply only after that, so a reply's id must not
    // also read as a comment of an existing title.
    if (const auto [t, n] = madeUp(id); t)
        return madeUpComment(*t, n);
    const qint64 parent = id / 10;
    const int k = int(id % 10);
    // The parent has to exist and to have at least `k` replies; a last digit of 0 is no reply.
    if (const auto [t, n] = madeUp(parent); t && k >= 1 && k <= madeUpReplyCount(parent, n))
        return madeUpReply(*t, n, k);
    return std::nullopt;
}

QJsonObject DemoBackend::flatComment(qint64 id) const
{
    QJsonObject o = commentById(id).value_or(QJsonObject());
    // Read before the 0 goes in below, since afterwards each record has a "parentId" and the two
    // kinds could not be told apart.
    const bool reply = o.contains(QStringLiteral("parentId"));
    if (!reply)
        o.insert(QStringLiteral("parentId"), 0);
    o.insert(QStringLiteral("isReply"), reply);
    o.insert(QStringLiteral("replies"), QJsonValue::Null);
    return o;
}

// Builds the feed at the first call and keeps it. Later changes reach it one by one, through
// addNewest in postComment and remove in deleteComment, so code that adds or removes comments in
// another way has to tell the feed too.
ModerationFeed& DemoBackend::moderationFeed()
{
    if (feed_)
        return *feed_;
    // Made-up comments by how long before the catalogue's fixed day they were written (a reply
    // a few minutes after its comment), the newest first; posted ones are newer than all of them,
    // and their ids grow with time.
    struct Entry {
        qint64 secondsBefore;
        qint64 id;
    };
    QList<Entry> entries;
    for (const DemoTitle& t : catalogue_.titles())
        for (int n = 1; n <= t.commentsCount; ++n) {
            const qint64 id = qint64(t.animeId) * kCommentIdsPerTitle + n;
            // The same distances as in madeUpComment and madeUpReply, worked out here without
            // building a record for each comment. For the last comment of a title that is 3600
            // seconds, for its replies 60, 120 and 180.
            entries.append({3600 * qint64(t.commentsCount - n + 1), id});
            for (int k = 1; k <= madeUpReplyCount(id, n); ++k)
                entries.append({3600 * qint64(t.commentsCount - n) + 60 * k, id * 10 + k});
        }
    // Comments of different titles often have the same age. The larger id then goes first, which
    // fixes the order, as std::sort itself promises none for equal entries.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.secondsBefore != b.secondsBefore ? a.secondsBefore < b.secondsBefore : a.id > b.id;
    });
    QList<qint64> posted = postedById_.keys();
    std::sort(posted.begin(), posted.end(), std::greater<qint64>());
    QList<qint64> ids;
    ids.reserve(posted.size() + entries.size());
    // Comments can be removed before anyone opens the feed, so both loops leave those ids out;
    // otherwise they would come back.
    for (qint64 id : posted)
        if (!removedComments_.contains(id))
            ids.append(id);
    for (const Entry& e : entries)
        if (!removedComments_.contains(e.id))
            ids.append(e.id);
    // The feed gets ids and a way to fetch a record, not the records. The callback keeps `this`,
    // so the feed must not outlive the backend.
    feed_ = std::make_unique<ModerationFeed>(ids, [this](qint64 id) { return flatComment(id); });
    return *feed_;
}

bool DemoBackend::isAdmin(qint64 userId) const
{
    return std::any_of(accounts_.cbegin(), accounts_.cend(), [userId](const DemoAccount& a) { return a.userId == userId && a.isAdmin; });
}

// The moderator removes any comment, a user their own; a top-level comment takes its replies along.
FakeAnswer DemoBackend::deleteComment(const RecordedRequest& r, qint64 userId)
{
    bool ok = false;
    const qint64 id = r.query(QStringLiteral("id")).toLongLong(&ok);
    const auto comment = ok ? commentById(id) : std::nullopt;
    // Text that is no number, an unknown id and a comment already removed get the same answer, so
    // deleting twice gives 200 and then 404.
    if (!comment || removedComments_.contains(id))
        return FakeAnswer::withStatus(404);
    if (!isAdmin(userId) && comment->value(QStringLiteral("userId")).toInteger() != userId)
        return FakeAnswer::withStatus(403);
    QList<qint64> gone{id};
    // For a reply only its own id is on the list, and its comment stays.
    if (!comment->contains(QStringLiteral("parentId"))) {
        const DemoTitle* t = catalogue_.title(comment->value(QStringLiteral("animeId")).toInt());
        const int n = int(id % kCommentIdsPerTitle);
        // The bound keeps posted comments out: they have no made-up replies, though the remainder
        // of their id could look like the number of a comment that has.
        if (t && id < kFirstPostedCommentId)
            for (int k = 1; k <= madeUpReplyCount(id, n); ++k)
                gone.append(id * 10 + k);
        for (const QJsonObject& reply : postedReplies_.value(id))
            gone.append(reply.value(QStringLiteral("id")).toInteger());
    }
    for (qint64 removed : gone) {
        // Marks the id and leaves the stored record alone; commentThread and a feed built later
        // leave it out by this set. A feed that already exists has to be told.
        removedComments_.insert(removed);
        if (feed_)
            feed_->remove(removed);
    }
    return FakeAnswer::withStatus(200);
}

// ---- routes -------------------------------------------------------------------------------------

void DemoBackend::route(const QString& method, Handler handler)
{
    // A second handler for the same method replaces the first.
    handlers_.insert(method, std::move(handler));
}

// Fills the table serveOn reads. The handlers run long after this method has returned, so the
// small helpers they share are captured by copy; a reference to one of them would point to a
// variable that is gone.
void DemoBackend::addRoutes()
{
    const auto unauthorized = [] { return FakeAnswer::withStatus(401); };
    const auto ok = [] { return FakeAnswer::withStatus(200); };

    // ---- service and account ----
    route(QStringLiteral("IsOnCheck"), [](const RecordedRequest&, qint64, const QString&) {
        return FakeAnswer::text("false");
    });
    route(QStringLiteral("Login"), [this](const RecordedRequest& r, qint64, const QString&) {
        const QString email = r.query(QStringLiteral("Email")).trimmed();
        const QString password = r.query(QStringLiteral("Password"));
        for (const DemoAccount& a : accounts_) {
            // The e-mail matches in any case, the password only exactly.
            if (a.email.compare(email, Qt::CaseInsensitive) == 0 && a.password == password)
                return jsonAnswer(userRecord(a.userId));
        }
        // A failed login is a normal answer with status 200 and "error" set to true, not a 401.
        // Register reports its refusals the same way, with a message added.
        return jsonAnswer(QJsonObject{{QStringLiteral("error"), true}});
    });
    route(QStringLiteral("Register"), [this](const RecordedRequest& r, qint64, const QString&) {
        const auto fields = formFields(r.body);
        const QString name = fields.value(QStringLiteral("Name")).trimmed();
        const QString email = fields.value(QStringLiteral("Email")).trimmed();
        const QString password = fields.value(QStringLiteral("Password"));
        const auto refuse = [](const QString& message) {
            return jsonAnswer(QJsonObject{{QStringLiteral("error"), true}, {QStringLiteral("error_msg"), message}});
        };
        // Name and e-mail have been trimmed, the password has not: spaces count towards its six
        // characters, and Login compares it untrimmed as well.
        if (name.isEmpty() || !email.contains(QLatin1Char('@')) || password.size() < kPasswordMinLength)
            return refuse(QStringLiteral("Проверьте имя, e-mail и пароль"));
        for (const DemoAccount& a : accounts_) {
            // Compares without regard to case, as Login does; otherwise two accounts could answer
            // to one e-mail.
            if (a.email.compare(email, Qt::CaseInsensitive) == 0)
                return refuse(QStringLiteral("User with this email already exist")); // the backend's wording
        }
        // The list always has a last entry, since the constructor adds two accounts and none is
        // taken out.
        const qint64 id = accounts_.last().userId + 1;
        // isAdmin is left out and keeps its default of false, so a registered user is never a
        // moderator.
        accounts_.append({id, name, email, password});
        return jsonAnswer(userRecord(id));
    });
    route(QStringLiteral("ResetPassword"), [ok](const RecordedRequest&, qint64, const QString&) { return ok(); });
    route(QStringLiteral("RefreshToken"), [this, unauthorized](const RecordedRequest& r, qint64, const QString&) {
        // The body is the refresh token as a JSON string.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + r.body + "]");
        // The brackets are there because a JSON document holds an object or an array, not a bare
        // string. A body that does not parse leaves the token empty, and checkToken refuses that
        // because it has no dot.
        const QString token = doc.isArray() ? doc.array().first().toString() : QString();
        const auto user = checkToken(token.toLatin1(), "refresh");
        return user ? jsonAnswer(userRecord(*user)) : unauthorized();
    });
    route(QStringLiteral("Ranks"), [](const RecordedRequest&, qint64, const QString&) { return jsonAnswer(ranks()); });

    // ---- catalogue ----
    route(QStringLiteral("Genre"), [this](const RecordedRequest&, qint64, const QString&) {
        QJsonArray out;
        for (const DemoGenre& g : catalogue_.genres())
            out.append(QJsonObject{{QStringLiteral("genreId"), g.genreId}, {QStringLiteral("name"), g.name},
                                   {QStringLiteral("russName"), g.russName}});
        return jsonAnswer(out);
    });
    route(QStringLiteral("Years"), [this](const RecordedRequest&, qint64, const QString&) {
        QJsonArray out;
        // Taken in the order the catalogue gives, newest first.
        for (int y : catalogue_.years())
            out.append(y);
        return jsonAnswer(out);
    });
    route(QStringLiteral("ListAnime"), [this](const RecordedRequest& r, qint64 user, const QString& base) {
        return jsonAnswer(page(filtered(r, user), intQuery(r, QStringLiteral("skip"), 0),
                               intQuery(r, QStringLiteral("count"), kDefaultPageSize), base, user));
    });
    route(QStringLiteral("SeasonAnime"), [this](const RecordedRequest& r, qint64 user, const QString& base) {
        return jsonAnswer(page(filtered(r, user), intQuery(r, QStringLiteral("skip"), 0),
                               intQuery(r, QStringLiteral("take"), kSeasonTakeDefault), base, user));
    });
    route(QStringLiteral("AnimeFastFind"), [this](const RecordedRequest& r, qint64, const QString&) {
        const QString name = r.query(QStringLiteral("name")).trimmed();
        QJsonArray out;
        for (const DemoTitle& t : catalogue_.titles()) {
            // An empty name stops at the first title and gives an empty list instead of the first
            // few titles.
            if (out.size() >= kFastFindCount || name.isEmpty())
                break;
            // The answer has the name that matched, the Russian one first. A title found by both
            // names is listed once.
            if (t.russianName.contains(name, Qt::CaseInsensitive))
                out.append(t.russianName);
            else if (t.name.contains(name, Qt::CaseInsensitive))
                out.append(t.name);
        }
        return jsonAnswer(out);
    });
    route(QStringLiteral("MostCommentedAnimes"), [this](const RecordedRequest&, qint64 user, const QString& base) {
        QList<const DemoTitle*> all;
        for (const DemoTitle& t : catalogue_.titles())
            all.append(&t);
        // Stable, so titles with the same number of comments keep the catalogue's order.
        std::stable_sort(all.begin(), all.end(), [](const DemoTitle* a, const DemoTitle* b) { return a->commentsCount > b->commentsCount; });
        return jsonAnswer(page(all, 0, kMostCommentedCount, base, user));
    });
    route(QStringLiteral("Calendar"), [this](const RecordedRequest&, qint64 user, const QString& base) {
        return calendar(base, user);
    });
    route(QStringLiteral("CalendarGuest"), [this](const RecordedRequest&, qint64, const QString& base) {
        // User 0 is passed on purpose, so even a caller with a valid token gets the calendar
        // without their own states.
        return calendar(base, 0);
    });
    route(QStringLiteral("GetLatestLog"), [this](const RecordedRequest& r, qint64 user, const QString& base) {
        QList<const DemoTitle*> recent;
        for (const DemoTitle& t : catalogue_.titles()) {
            // The text of a line names the first dub, so a title without dubs must not get into
            // the list.
            if (!t.dubs.isEmpty())
                recent.append(&t);
        }
        std::stable_sort(recent.begin(), recent.end(), [](const DemoTitle* a, const DemoTitle* b) { return a->date > b->date; });
        const int skip = std::max(0, intQuery(r, QStringLiteral("skip"), 0));
        const int count = std::clamp(intQuery(r, QStringLiteral("count"), kDefaultPageSize), 0, int(kLatestLogSize));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonArray out;
        for (int i = skip; i < recent.size() && i < skip + count; ++i) {
            const DemoTitle& t = *recent[i];
            const QString poster = base + QStringLiteral("/media/poster/%1.png").arg(t.animeId);
            // An empty state and "skip" both go out as null, the rule shortTitle follows too.
            const ListEntry entry = lists_.value(user).value(t.animeId);
            out.append(QJsonObject{
                {QStringLiteral("id"), i + 1},
                {QStringLiteral("animeId"), t.animeId},
                {QStringLiteral("infoRuss"), QStringLiteral("Вышла %1 серия в озвучке %2").arg(t.currentEpisodes).arg(t.dubs.first().studioName)},
                {QStringLiteral("infoEng"), QStringLiteral("Episode %1 is out").arg(t.currentEpisodes)},
                {QStringLiteral("date"), isoDate(now.addSecs(-3600LL * (i * 5 + 1)))},
                {QStringLiteral("userState"), entry.state.isEmpty() || entry.state == QLatin1String("skip") ? QJsonValue() : QJsonValue(entry.state)},
                {QStringLiteral("kind"), t.kindId},
                {QStringLiteral("fullImageLink"), poster},
                {QStringLiteral("malImage"), QJsonValue::Null},
                {QStringLiteral("animeImage"), poster},
                {QStringLiteral("userRating"), entry.rating}});
        }
        return jsonAnswer(out);
    });
    route(QStringLiteral("GetUserFavoriteAnimes"), [this](const RecordedRequest& r, qint64 user, const QString& base) {
        QList<const DemoTitle*> titles;
        for (int id : favorites_.value(user)) {
            if (const DemoTitle* t = catalogue_.title(id))
                titles.append(t);
        }
        // The set gives its ids in no fixed order, so without sorting the pages would not fit
        // together.
        std::sort(titles.begin(), titles.end(), [](const DemoTitle* a, const DemoTitle* b) { return a->animeId < b->animeId; });
        return jsonAnswer(page(titles, intQuery(r, QStringLiteral("skip"), 0),
                               intQuery(r, QStringLiteral("count"), kDefaultPageSize), base, user));
    });
    route(QStringLiteral("UserSuggested"), [](const RecordedRequest&, qint64, const QString&) {
        return jsonAnswer(QJsonArray()); // the demo has no friends to suggest titles
    });
    route(QStringLiteral("Prediction"), [this, unauthorized](const RecordedRequest& r, qint64 user, const QString& base) {
        if (user == 0)
            return unauthorized();
        QList<const DemoTitle*> unseen;
        const auto& list = lists_.value(user);
        for (const DemoTitle& t : catalogue_.titles()) {
            // An entry of any state keeps a title out, skipped and banned ones included. It comes
            // back when UserAnimeList deletes the entry.
            if (!list.contains(t.animeId))
                unseen.append(&t);
        }
        std::stable_sort(unseen.begin(), unseen.end(), [](const DemoTitle* a, const DemoTitle* b) { return a->rating > b->rating; });
        return jsonAnswer(page(unseen, intQuery(r, QStringLiteral("skip"), 0), kPredictionPage, base, user));
    });

    // ---- a title ----
    route(QStringLiteral("GetDescription"), [this](const RecordedRequest& r, qint64 user, const QString& base) {
        const DemoTitle* t = catalogue_.title(intQuery(r, QStringLiteral("id"), 0));
        return t ? jsonAnswer(fullTitle(*t, base, user)) : FakeAnswer::withStatus(404);
    });
    route(QStringLiteral("Similar"), [this](const RecordedRequest& r, qint64 user, const QString& base) {
        const DemoTitle* t = catalogue_.title(intQuery(r, QStringLiteral("id"), 0));
        if (!t)
            return FakeAnswer::withStatus(404);
        QList<const DemoTitle*> similar;
        for (const DemoTitle& other : catalogue_.titles()) {
            // Only the first genre is compared. value(0) gives 0 for a title without genres, so
            // two of those count as similar instead of reading past the end.
            if (other.animeId != t->animeId && other.genreIds.value(0) == t->genreIds.value(0))
                similar.append(&other);
        }
        // "count" can ask for fewer than kSimilarCount but not for more; page() turns a negative
        // one into 0.
        return jsonAnswer(page(similar, 0, std::min(intQuery(r, QStringLiteral("count"), kSimilarCount), int(kSimilarCount)),
                               base, user));
    });
    route(QStringLiteral("GetFranchise"), [this](const RecordedRequest& r, qint64 user, const QString& base) {
        const DemoTitle* t = catalogue_.title(intQuery(r, QStringLiteral("id"), 0));
        if (!t)
            return FakeAnswer::withStatus(404);
        // The franchise's root is its first title.
        const DemoTitle* root = t;
        for (const DemoTitle& other : catalogue_.titles()) {
            // Stops at the first match in the catalogue's order, which may be the title itself. So
            // any member's id gives the same tree. A title outside a franchise is its own root
            // with nothing below it.
            if (t->franchiseId != 0 && other.franchiseId == t->franchiseId) {
                root = &other;
                break;
            }
        }
        QSet<int> seen;
        return jsonAnswer(QJsonObject{{QStringLiteral("name"), root->russianName},
                                      {QStringLiteral("root"), franchiseNode(*root, base, user, seen)}});
    });
    route(QStringLiteral("Episode"), [this, unauthorized, ok](const RecordedRequest& r, qint64 user, const QString& base) {
        if (r.verb == "POST")
            return user != 0 ? ok() : unauthorized(); // the watch position; the demo keeps none
        // "studioId" is the id of a dub here, not of the studio that made the title. The title is
        // not part of the request; it is found through the dub.
        const int dubId = intQuery(r, QStringLiteral("studioId"), 0);
        for (const DemoTitle& t : catalogue_.titles()) {
            for (const DemoDub& d : t.dubs) {
                if (d.id != dubId)
                    continue;
                QJsonArray episodes;
                for (int n = 1; n <= d.episodesCount; ++n) {
                    // The three kinds of link for episode 3 of dub 12: the backend's own playlist,
                    // /seria/12/3/720p for Kodik, and /media/vost/12003.mp4 for AnimeVost. The
                    // first stands unless the dub's source says otherwise.
                    QString stream = base + QStringLiteral("/media/hls/%1/index.m3u8").arg(clipOf(t.animeId, n));
                    // Cutting off "https:" leaves "//" and the host, the form the pattern in
                    // kodikLinks asks for at the start of a link.
                    if (d.source == DemoDubSource::kodik) // a Kodik link, turned into streams by the link API
                        stream = base.mid(int(qstrlen("https:"))) + QStringLiteral("/seria/%1/%2/720p").arg(d.id).arg(n);
                    else if (d.source == DemoDubSource::animeVost) // the site's file, named by the episode's id
                        stream = base + QStringLiteral("/media/vost/%1.mp4").arg(d.id * 1000 + n);
                    // The id is the dub's id times 1000 plus the number, so it is unique as long
                    // as a dub has fewer than 1000 episodes. media() and the watch history rely on
                    // the same form.
                    episodes.append(QJsonObject{
                        {QStringLiteral("id"), d.id * 1000 + n},
                        {QStringLiteral("animeId"), t.animeId},
                        {QStringLiteral("sd"), stream},
                        {QStringLiteral("hd"), stream},
                        {QStringLiteral("fhd"), QJsonValue::Null},
                        {QStringLiteral("name"), t.kindId == 2 ? QStringLiteral("Фильм") : QStringLiteral("%1 серия").arg(n)},
                        {QStringLiteral("number"), n},
                        {QStringLiteral("isMovie"), t.kindId == 2},
                        {QStringLiteral("isSpecial"), false},
                        {QStringLiteral("preview"), base + QStringLiteral("/media/screenshot/%1/%2.png").arg(t.animeId).arg(n % 3)},
                        {QStringLiteral("status"), QJsonValue::Null},
                        {QStringLiteral("studioId"), d.id}});
                }
                // The first dub with the id ends the search. One without episodes gives an empty
                // list, while an unknown id gets the 404 below.
                return jsonAnswer(QJsonObject{{QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                                              {QStringLiteral("episodes"), episodes}});
            }
        }
        return FakeAnswer::withStatus(404);
    });
    // The watch history: a signed-in user has watched the titles with dubs, one every few hours,
    // each up to its third episode (the first one finished); a guest has none.
    route(QStringLiteral("LatestWatch"), [this, unauthorized](const RecordedRequest& r, qint64 user, const QString& base) {
        if (user == 0)
            return unauthorized();
        const int skip = std::max(0, intQuery(r, QStringLiteral("skip"), 0));
        const int take = std::clamp(intQuery(r, QStringLiteral("take"), kDefaultPageSize), 0, 100);
        QList<const DemoTitle*> watched;
        // Takes the first twelve titles with dubs in the catalogue's order, so every user has the
        // same history.
        for (const DemoTitle& t : catalogue_.titles())
            if (!t.dubs.isEmpty() && watched.size() < kHistorySize)
                watched.append(&t);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonArray out;
        for (int i = skip; i < watched.size() && i < skip + take; ++i) {
            const DemoTitle& t = *watched[i];
            const DemoDub& d = t.dubs.first();
            // The third episode, or the last one when there are fewer: two episodes give 2. A
            // count of 0 gives 1, so the number is never 0.
            const int number = std::min(3, std::max(1, d.episodesCount));
            const QString stream = base + QStringLiteral("/media/hls/%1/index.m3u8").arg(clipOf(t.animeId, number));
            // Entry 0 was watched an hour ago and is the only finished one; entry 1 follows at
            // four hours. "stopped" grows by 97 seconds an entry and reaches 300 + 97 * 11 = 1367
            // for the twelfth, still below the length of 1420. A thirteenth would pass it, so
            // kHistorySize cannot grow alone.
            out.append(QJsonObject{
                {QStringLiteral("anime"), shortTitle(t, base, user)},
                {QStringLiteral("episode"),
                 QJsonObject{{QStringLiteral("id"), d.id * 1000 + number},
                             {QStringLiteral("animeId"), t.animeId},
                             {QStringLiteral("sd"), stream},
                             {QStringLiteral("hd"), stream},
                             {QStringLiteral("fhd"), QJsonValue::Null},
                             {QStringLiteral("studio"), QJsonObject{{QStringLiteral("id"), d.id},
                                                                    {QStringLiteral("name"), d.studioName},
                                                                    {QStringLiteral("kodikId"), d.kodikId}}},
                             {QStringLiteral("name"), QStringLiteral("%1 серия").arg(number)},
                             {QStringLiteral("number"), number},
                             {QStringLiteral("isMovie"), t.kindId == 2},
                             {QStringLiteral("isSpecial"), false},
                             {QStringLiteral("preview"), QJsonValue::Null},
                             {QStringLiteral("status"),
                              QJsonObject{{QStringLiteral("hasFinished"), i == 0},
                                          {QStringLiteral("stopped"), 300 + 97 * i},
                                          {QStringLiteral("length"), 1420},
                                          {QStringLiteral("lastTimeVisited"), isoDate(now.addSecs(-3600LL * (3 * i + 1)))}}}}},
            });
        }
        return jsonAnswer(out);
    });
    // The news feed: the latest log lines of the titles with dubs, and one notice of the service.
    route(QStringLiteral("GetFavoriteLog"), [this, unauthorized](const RecordedRequest&, qint64 user, const QString& base) {
        if (user == 0)
            return unauthorized();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonArray log;
        // Counts down, so the newest line has the highest id.
        int id = 900;
        for (const DemoTitle& t : catalogue_.titles()) {
            // Once eight lines are in, the remaining titles are passed over.
            if (t.dubs.isEmpty() || log.size() >= kFeedSize)
                continue;
            const QString poster = base + QStringLiteral("/media/poster/%1.png").arg(t.animeId);
            // The size is read before the line is added, so the first is dated now and each
            // further one 90 minutes earlier.
            log.append(QJsonObject{{QStringLiteral("id"), id--},
                                   {QStringLiteral("animeId"), t.animeId},
                                   {QStringLiteral("date"), isoDate(now.addSecs(-5400LL * log.size()))},
                                   {QStringLiteral("infoRuss"), QStringLiteral("Вышла %1 серия в озвучке %2").arg(t.currentEpisodes).arg(t.dubs.first().studioName)},
                                   {QStringLiteral("fullImageLink"), poster},
                                   {QStringLiteral("animeImage"), poster}});
        }
        // Belongs to no title, hence id 0 and no pictures. Two days ago is older than the eighth
        // line, which is 10.5 hours old, so the list stays in order of time.
        log.append(QJsonObject{{QStringLiteral("id"), 1},
                               {QStringLiteral("animeId"), 0},
                               {QStringLiteral("date"), isoDate(now.addDays(-2))},
                               {QStringLiteral("infoRuss"), QStringLiteral("Добро пожаловать в демонстрационный сервер!")}});
        return jsonAnswer(QJsonObject{{QStringLiteral("comments"), QJsonArray()}, {QStringLiteral("log"), log}});
    });
    route(QStringLiteral("NextEpisodes"), [this](const RecordedRequest& r, qint64, const QString&) {
        const QJsonArray asked = QJsonDocument::fromJson(r.body).array();
        QJsonArray out;
        for (const QJsonValue& v : asked) {
            // The id is expected as text; a JSON number would give an empty string here and so the
            // id 0.
            const DemoTitle* t = catalogue_.title(v.toObject().value(QStringLiteral("animeId")).toString().toInt());
            // Titles that are not ongoing are left out of the answer altogether, so it can be
            // shorter than the question. The date follows the formula in fullTitle.
            if (t && t->status == QLatin1String("ongoing"))
                out.append(QJsonObject{{QStringLiteral("animeId"), t->animeId},
                                       {QStringLiteral("nextEpisodeAt"), isoDate(QDateTime::currentDateTimeUtc().addDays(t->animeId % 7 + 1))}});
        }
        return jsonAnswer(out);
    });

    // ---- profiles: any account's, guests too ----
    const auto idQuery = [](const RecordedRequest& r, const char* key) {
        return qint64(intQuery(r, QString::fromLatin1(key), 0));
    };
    route(QStringLiteral("User"), [this, idQuery](const RecordedRequest& r, qint64, const QString&) {
        const auto p = profile(idQuery(r, "id"));
        return p ? jsonAnswer(*p) : FakeAnswer::withStatus(404);
    });
    // Unlike User, this and ScoreStats do not answer 404 for an unknown id: the one gives an empty
    // array, the other ten rows of zeros.
    route(QStringLiteral("GetPentagram"), [this, idQuery](const RecordedRequest& r, qint64, const QString&) {
        return jsonAnswer(genrePentagram(idQuery(r, "userId")));
    });
    route(QStringLiteral("ScoreStats"), [this, idQuery](const RecordedRequest& r, qint64, const QString&) {
        return jsonAnswer(scoreStats(idQuery(r, "userId")));
    });
    // ---- comments ----
    route(QStringLiteral("AnimeCommentsForList"), [this](const RecordedRequest& r, qint64, const QString&) {
        const DemoTitle* t = catalogue_.title(intQuery(r, QStringLiteral("id"), 0));
        if (!t)
            return FakeAnswer::withStatus(404);
        // The whole thread is built and sorted before the page is cut from it, since the order
        // depends on all the comments.
        const QJsonArray thread = commentThread(*t, r.query(QStringLiteral("orderBy")));
        const int skip = std::max(0, intQuery(r, QStringLiteral("skip"), 0));
        const int take = std::clamp(intQuery(r, QStringLiteral("take"), kDefaultPageSize), 0, kMaxPageSize);
        QJsonArray out;
        for (int i = skip; i < thread.size() && i < skip + take; ++i)
            out.append(thread.at(i));
        return jsonAnswer(out);
    });
    route(QStringLiteral("Comments"), [this, unauthorized](const RecordedRequest& r, qint64 user, const QString&) {
        // Other verbs are turned away before the sign-in test, so they get 404 and not 401 even
        // from a guest.
        if (r.verb != "POST" && r.verb != "DELETE")
            return FakeAnswer::withStatus(404);
        if (user == 0)
            return unauthorized();
        return r.verb == "POST" ? postComment(r, user) : deleteComment(r, user);
    });
    // ---- moderation: the moderator only ----
    const auto moderator = [this, unauthorized](std::function<FakeAnswer(const RecordedRequest&)> answer) {
        // A guest gets 401 and a signed-in user who is no moderator gets 403, so the caller can
        // tell whether signing in would help. `answer` runs only after both tests.
        return [this, unauthorized, answer](const RecordedRequest& r, qint64 user, const QString&) {
            if (user == 0)
                return unauthorized();
            return isAdmin(user) ? answer(r) : FakeAnswer::withStatus(403);
        };
    };
    route(QStringLiteral("getCommentsFlat"), moderator([this](const RecordedRequest& r) { return moderationFeed().answer(r); }));
    route(QStringLiteral("ToggleTrash"), moderator([this](const RecordedRequest& r) {
        bool ok = false;
        const qint64 id = r.query(QStringLiteral("commentId")).toLongLong(&ok);
        // The feed is touched, and if need be built, only when the id is a number. An id it cannot
        // toggle gives 404.
        return ok && moderationFeed().toggleTrash(id) ? FakeAnswer::withStatus(200) : FakeAnswer::withStatus(404);
    }));
    // Nobody has written a comment or watched anything the activity grid counts.
    route(QStringLiteral("GetPostedComments"), [](const RecordedRequest&, qint64, const QString&) { return jsonAnswer(QJsonArray()); });
    route(QStringLiteral("GetActivityHistory"), [](const RecordedRequest&, qint64, const QString&) { return jsonAnswer(QJsonArray()); });

    // ---- the user's data: a valid access token is required ----
    const auto withUser = [this, unauthorized](std::function<void(const RecordedRequest&, qint64, int)> change) {
        // Wraps a change so that it runs only for a signed-in user and with a checked title. The
        // change returns nothing; the answer is 200 once it has run.
        return [this, unauthorized, change](const RecordedRequest& r, qint64 user, const QString&) {
            if (user == 0)
                return unauthorized();
            int animeId = intQuery(r, QStringLiteral("animeId"), 0);
            if (animeId == 0) // AddNewFavorite sends it in the JSON body, as text
                animeId = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("animeId")).toString().toInt();
            // A title that is named must exist, and this is tested before anything is changed. A
            // call that names none goes on with 0, which the routes that change nothing answer
            // with 200.
            if (animeId != 0 && !catalogue_.title(animeId))
                return FakeAnswer::withStatus(404);
            change(r, user, animeId);
            return FakeAnswer::withStatus(200);
        };
    };
    // For calls whose data the demo does not keep; they still go through the tests for user and
    // title.
    const auto noChange = [](const RecordedRequest&, qint64, int) {};
    // The operator creates a user's set on first use. Adding a title twice leaves it there once,
    // so a repeated call does no harm.
    route(QStringLiteral("AddFavorite"), withUser([this](const RecordedRequest&, qint64 u, int id) { favorites_[u].insert(id); }));
    route(QStringLiteral("AddNewFavorite"), withUser([this](const RecordedRequest&, qint64 u, int id) { favorites_[u].insert(id); }));
    route(QStringLiteral("DeleteFavorite"), withUser([this](const RecordedRequest&, qint64 u, int id) { favorites_[u].remove(id); }));
    route(QStringLiteral("SkipAnime"), withUser([this](const RecordedRequest&, qint64 u, int id) {
        // Replaces the whole entry, so an earlier state and mark are lost.
        lists_[u][id] = ListEntry{QStringLiteral("skip"), 0};
    }));
    route(QStringLiteral("UserAnimeList"), withUser([this](const RecordedRequest& r, qint64 u, int id) {
        if (r.verb == "DELETE") {
            // Without an entry the title counts as unseen again, so Prediction can offer it.
            lists_[u].remove(id);
            return;
        }
        // The state follows from mark and flag: a mark is "completed", the flag "plan", neither "banned".
        const int rating = intQuery(r, QStringLiteral("rating"), 0);
        const bool willWatch = r.query(QStringLiteral("willWatch")) == QLatin1String("true");
        // The mark wins over the flag: rating=8 with willWatch=true is "completed" with mark 8.
        // With no mark, the flag alone decides between "plantowatch" and "banned".
        const QString state = rating > 0 ? QStringLiteral("completed")
                              : willWatch ? QStringLiteral("plantowatch")
                                          : QStringLiteral("banned");
        lists_[u][id] = ListEntry{state, rating};
    }));
    route(QStringLiteral("EpisodeStatus"), withUser(noChange));
    route(QStringLiteral("HideLatestWatch"), withUser(noChange));
    route(QStringLiteral("UndoHideLatestWatch"), withUser(noChange));
}

} // namespace fakeserver
