#pragma once
// The preview picture shown in the player before playback starts: the chosen trailer's preview when
// it has one, else the current episode's, else none (PlayerEpisodePreview), placed by the player
// state's stretch mode: cover (3) a box of the full width and 9/16 of it in height, covering;
// fill (2) stretched over the whole box; anything else a centred 16:9 box the picture covers.
//
// EpisodePreviewImage reads a picture from a source text. Only http and https links reach the
// network, through the application's shared cached image loader (disk cache, retries, per-request
// time limit). A `file:` link or a plain path is read only when, canonicalised, it lies inside the
// application's own folders; any other source, an unreadable file or a failed load is an empty box.
// The picture is drawn under a black overlay at 15 % and fades in over 200 ms.
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/player/player_engine_watch.h"

class QVariantAnimation;

class EpisodePreviewImage : public QWidget {
public:
    enum class Fit { cover, fill };
    static constexpr int kFadeMs = 200;
    static constexpr double kOverlayOpacity = 0.15;

    // `allowedRoots`: the folders a local source may lie in (none given: the application's own).
    EpisodePreviewImage(std::optional<QString> source, Fit fit, QWidget* parent = nullptr,
                        std::optional<QStringList> allowedRoots = std::nullopt);

    // What a source gives: a network link, a canonical local path, or nothing.
    static BackgroundSource::Resolved resolve(const std::optional<QString>& source, const QStringList& allowedRoots);

    std::optional<QString> source() const { return source_; }
    BackgroundSource::Kind sourceKind() const { return resolved_.kind; }
    bool hasPicture() const { return !picture_.isNull(); }
    // 0 to 1 while the picture fades in.
    double opacity() const { return opacity_; }
    void setSource(std::optional<QString> source);
    void setFit(Fit fit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void showPicture(const QImage& image);

    std::optional<QString> source_;
    Fit fit_;
    QStringList roots_;
    BackgroundSource::Resolved resolved_;
    QImage picture_;
    double opacity_ = 0.0;
    int generation_ = 0;
    bool sourceSet_ = false;
    QVariantAnimation* fade_;
};

class PlayerEpisodePreview : public QWidget {
public:
    PlayerEpisodePreview(PlayerHolders holders, QWidget* parent = nullptr);

    // The preview source: the chosen trailer's when it has one, else the current episode's.
    static std::optional<QString> previewSource(const PlayerHolders& holders);
    // Where the picture goes inside a box of `size` for a stretch mode, and how it fits.
    static QRectF pictureRect(const QSizeF& size, int stretchMode);

    EpisodePreviewImage* image() const { return image_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    PlayerHolders holders_;
    EpisodePreviewImage* image_;
};
