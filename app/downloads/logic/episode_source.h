#pragma once
// One source the download dialog offers for an anime and dub: a studio's own host (AniLibria HLS
// playlists, AnimeVost single files) or the Kodik service. A source lists its studio's episodes
// once (`loadEpisodes`), offers the qualities of its last episode and owns the queue that downloads
// from it (one per source, never shared). Sources are identities, shared by pointer.
//
// `loadEpisodes`: nothing when the episodes are already there; an absent answer leaves the source
// empty (the next call asks again). A Kodik source also stores the client address of the answer
// in its queue and asks the Kodik link service for the last episode's links; their qualities are
// offered one step down (720 → hd, 480 → sd, 360 → microSd). Errors of the requests reach the
// caller. UI thread only.
#include <QList>
#include <QString>
#include <algorithm>
#include <memory>

#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/models/episode_quality.h"
#include "anime_description_page/models/kodik_studio.h"
#include "downloads/logic/episode_downloader.h"

class EpisodesService;
class KodikApiService;

// One entry of the dialog's quality selector.
struct DownloadQuality {
    EpisodeQuality quality = EpisodeQuality::hd;
    QString label; // "720p", …
};

class EpisodeSource {
public:
    EpisodeSource(qint64 id, EpisodeDownloaderPtr downloader, AnimeDubProviderType providerType, QString label);
    virtual ~EpisodeSource();
    EpisodeSource(const EpisodeSource&) = delete;
    EpisodeSource& operator=(const EpisodeSource&) = delete;

    qint64 id() const { return id_; }
    AnimeDubProviderType providerType() const { return providerType_; }
    const QString& label() const { return label_; }
    const EpisodeDownloaderPtr& downloader() const { return downloader_; }
    const QList<AnimeEpisodePtr>& episodes() const { return episodes_; }
    const QList<EpisodeQuality>& qualities() const { return qualities_; }

    virtual QCoro::Task<void> loadEpisodes();
    // The dialog's order switch: the same episodes in reverse order.
    void reverseEpisodes() { std::reverse(episodes_.begin(), episodes_.end()); }

    // fhd, hd, sd as the last episode has those links (none for no episodes).
    static QList<EpisodeQuality> createQuality(const QList<AnimeEpisodePtr>& episodes);

protected:
    qint64 id_;
    EpisodeDownloaderPtr downloader_;
    AnimeDubProviderType providerType_;
    QString label_;
    QList<AnimeEpisodePtr> episodes_;
    QList<EpisodeQuality> qualities_;
    std::unique_ptr<EpisodesService> episodesService_;
};
using EpisodeSourcePtr = std::shared_ptr<EpisodeSource>;

class KodikEpisodeSource final : public EpisodeSource {
public:
    // `kodik` null: the locator's service.
    KodikEpisodeSource(qint64 id, EpisodeDownloaderPtr downloader, std::shared_ptr<KodikApiService> kodik = nullptr);

    QCoro::Task<void> loadEpisodes() override;

    // The quality of a Kodik link one step down: fhd → hd, hd → sd, sd → microSd, else unsupported.
    static EpisodeQuality stepDown(EpisodeQuality quality);

private:
    QCoro::Task<QList<EpisodeQuality>> createKodikQuality(QString address);

    std::shared_ptr<KodikApiService> kodik_;
};
