/*
 * Runs two backends, one failing and one good, and publishes their addresses in that order, so a
 * client trying them in turn meets the 503 first. The good one answers its two paths from tables
 * keyed by episode number, which the setters fill and the handlers read on each request. The
 * static builders only produce HTML; a page is served once it is passed to a setter.
 */
#include "support/fake_anime_vost_mirrors.h"

#include "utils/build_settings.h"

namespace testsupport {

// Held by shared_ptr and captured by value in the handlers, so the tables live as long as either
// side needs them.
struct FakeAnimeVostMirrors::Pages {
    QHash<QString, FakeAnswer> frame;
    QHash<QString, FakeAnswer> link;
};

FakeAnimeVostMirrors::FakeAnimeVostMirrors()
    : failing_(std::make_unique<FakeBackend>()), good_(std::make_unique<FakeBackend>()),
      pages_(std::make_shared<Pages>())
{
    failing_->setFallback(FakeAnswer::text("Service Unavailable", 503));
    // The local copy lets the lambdas capture the tables themselves; naming the member there would
    // capture this instead.
    std::shared_ptr<Pages> pages = pages_;
    // Only "play" selects the page; other query items are ignored. The lookup happens per request,
    // so a page set later replaces the earlier one.
    good_->setPathHandler(QString::fromLatin1(kFramePath), [pages](const RecordedRequest& r) {
        return pages->frame.value(r.query(QStringLiteral("play")), FakeAnswer::withStatus(404));
    });
    good_->setPathHandler(QString::fromLatin1(kLinkPath), [pages](const RecordedRequest& r) {
        return pages->link.value(r.query(QStringLiteral("id")), FakeAnswer::withStatus(404));
    });
}

FakeAnimeVostMirrors::~FakeAnimeVostMirrors() = default;

QStringList FakeAnimeVostMirrors::mirrorUrls() const
{
    return {failing_->url().toString(), good_->url().toString()};
}

void FakeAnimeVostMirrors::install() const
{
    BuildSettings::instance().animeVostMirrors = mirrorUrls().join(QLatin1Char(';'));
}

void FakeAnimeVostMirrors::setFramePage(const QString& episodeId, const QByteArray& html)
{
    setFrameAnswer(episodeId, FakeAnswer::text(html).withHeader("Content-Type", "text/html; charset=utf-8"));
}

void FakeAnimeVostMirrors::setLinkPage(const QString& episodeId, const QByteArray& html)
{
    setLinkAnswer(episodeId, FakeAnswer::text(html).withHeader("Content-Type", "text/html; charset=utf-8"));
}

void FakeAnimeVostMirrors::setFrameAnswer(const QString& episodeId, const FakeAnswer& answer)
{
    pages_->frame.insert(episodeId, answer);
}

void FakeAnimeVostMirrors::setLinkAnswer(const QString& episodeId, const FakeAnswer& answer)
{
    pages_->link.insert(episodeId, answer);
}

QByteArray FakeAnimeVostMirrors::framePage(const QList<QPair<QString, QStringList>>& labelled)
{
    QByteArray file;
    for (const auto& [label, urls] : labelled) {
        file += '[' + label.toUtf8() + ']';
        file += urls.join(QStringLiteral(" or ")).toUtf8().replace("/", "\\/");
        file += ',';
    }
    return "<html><body><div id=\"player\"></div><script>var player = new Playerjs({\"id\":\"player\", \"file\":\""
        + file + "\", \"poster\":\"\"});</script></body></html>";
}

QByteArray FakeAnimeVostMirrors::linkPage(const QStringList& urls)
{
    // URLs go in unescaped, so they must not contain quotes. Each appears twice, in the script
    // array and as a link, for parsers that read either form.
    QByteArray out = "<html><body><script>var links = [";
    for (const QString& url : urls)
        out += "'" + url.toUtf8() + "',";
    out += "];</script>";
    for (const QString& url : urls)
        out += "<a href=\"" + url.toUtf8() + "\">download</a>";
    return out + "</body></html>";
}

} // namespace testsupport
