#pragma once
// Two AnimeVost site mirrors on loopback HTTPS FakeBackends: the first answers 503 to everything,
// the second serves the frame page ("/frame5.php?play=<n>&old=1") and the link page
// ("/getlink.php?id=<n>") of the episodes the test sets (404 for others).
//
//   testsupport::FakeAnimeVostMirrors vost;
//   vost.install();                                   // BuildSettings: "<failing>;<good>"
//   vost.setFramePage("2147", FakeAnimeVostMirrors::framePage({{"SD", {url}}}));
//   AnimeVostFallbackResolver resolver;               // reads the mirrors from BuildSettings
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

#include "support/fake_backend.h"

namespace testsupport {

class FakeAnimeVostMirrors {
public:
    static constexpr const char* kFramePath = "/frame5.php";
    static constexpr const char* kLinkPath = "/getlink.php";

    FakeAnimeVostMirrors();
    ~FakeAnimeVostMirrors();

    FakeBackend& failing() { return *failing_; }
    FakeBackend& good() { return *good_; }
    // "https://127.0.0.1:<port>" of the failing mirror, then of the good one.
    QStringList mirrorUrls() const;
    // BuildSettings::instance().animeVostMirrors = mirrorUrls() joined with ";".
    void install() const;

    // Pages of the good mirror for one episode number (200, text/html).
    void setFramePage(const QString& episodeId, const QByteArray& html);
    void setLinkPage(const QString& episodeId, const QByteArray& html);
    // Any answer of the good mirror's pages (a hang, a status) for one episode number.
    void setFrameAnswer(const QString& episodeId, const FakeAnswer& answer);
    void setLinkAnswer(const QString& episodeId, const FakeAnswer& answer);

    // A frame page whose player script has one file member: each label ("SD", "HD", "FHD") in
    // brackets, followed by its URLs separated by " or ", with "/" written "\/" as the site does.
    static QByteArray framePage(const QList<QPair<QString, QStringList>>& labelled);
    // A link page naming the URLs in a script and in links.
    static QByteArray linkPage(const QStringList& urls);

private:
    struct Pages;
    std::unique_ptr<FakeBackend> failing_;
    std::unique_ptr<FakeBackend> good_;
    std::shared_ptr<Pages> pages_;
};

} // namespace testsupport
