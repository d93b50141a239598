#pragma once
// A title poster: tries the title's picture links in turn, shows a skeleton while one loads and a
// neutral picture-less box when every link has failed.
//
// Links, made once per title (setAnime starts again): `imageUrl` when not empty, then the title's
// `fullImageLink`, `malImage` and `imageWorldArt`, each when present, without repeats. The
// sequence is: first link, (failure, next link)*, none. A link that is not http/https fails like a
// broken one (nothing is read). Pictures come from ImageLoader, decoded at
// ImageExtension::cacheSize of the poster's width, and cover the poster (cropped to fill), tinted
// with black at 15 %, on a raised surface with the corner radius 10. A picture arriving for a title
// the poster no longer shows is dropped. Outside the fade-in, what the poster shows is drawn once
// into a picture of its size and only copied after (lists repaint posters on every scroll frame);
// a hidden poster keeps no picture.
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "anime_description_page/models/anime.h"

class QVariantAnimation;

class AnimePoster : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed };
    static constexpr int kFadeMs = 110;
    static constexpr qreal kRadius = 10;
    static constexpr qreal kTintOpacity = 0.15;

    explicit AnimePoster(AnimePtr anime = nullptr, QString imageUrl = QString(), qreal elevation = 0,
                         QWidget* parent = nullptr);
    ~AnimePoster() override;

    // The ordered candidate links of a poster.
    static QStringList candidateLinks(const Anime* anime, const QString& imageUrl);

    // Shows another title: the links are made anew and the first one loads.
    void setAnime(AnimePtr anime, QString imageUrl = QString());
    void setElevation(qreal elevation);
    // Greys the picture (the disabled card look is painted by the card around it).
    State state() const { return state_; }
    // The link being shown or loaded; empty once every link has failed.
    QString currentLink() const;
    QImage image() const { return image_; }
    // A loaded picture is still fading in over the skeleton.
    bool isFadingIn() const;
    // Draws what the poster shows into its picture now (nothing while it fades in), so the frame
    // that first shows it only copies; also done when a fade-in ends.
    void prepare();

    // The pieces, also usable alone: the skeleton, the frame of a loaded picture, the failure box.
    static void paintPlaceholder(QPainter& p, const QRectF& rect);
    static void paintImage(QPainter& p, const QRectF& rect, const QImage& image);
    static void paintError(QPainter& p, const QRectF& rect);

signals:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startIfReady();
    void loadCurrent();
    void loadNext();
    void setState(State state);
    void paintAll(QPainter& p);
    bool isSteady() const { return state_ != State::loaded || fade_ <= 0; }

    AnimePtr anime_;
    QString imageUrl_;
    qreal elevation_ = 0;
    QStringList links_;
    int current_ = 0;
    bool started_ = false;
    quint64 generation_ = 0;
    State state_ = State::loading;
    QImage image_;
    qreal fade_ = 1; // placeholder opacity while the picture fades in
    QPointer<QVariantAnimation> fadeAnimation_;
    // What a steady poster last painted, and for what.
    struct PaintKey {
        QSize size;
        qreal dpr = 0;
        State state = State::loading;
        qint64 image = 0;
        qreal elevation = 0;
        int themeId = -1;
        bool light = false;
        bool operator==(const PaintKey&) const = default;
    };
    QPixmap painted_;
    PaintKey paintedKey_;
};
