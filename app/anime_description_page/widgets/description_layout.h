#pragma once
// The title page's frame by window size class: three tabs on small windows, one centred scrolling
// column (at most 1000 wide) on medium windows, a main column with a side column (460) on large
// windows. Behind the content stands the title's picture (AnimeBackground), covered from the
// bottom by a page-coloured mask that slides up at half the scroll speed (SlidingBackground).
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class PagerView;
class ScrollController;
class SmoothScrollArea;
class TabController;

namespace DescriptionLayoutGeometry {
enum class Kind { small, medium, large };
Kind kindFor(qreal windowWidth);
qreal maxContentWidth(Kind kind);
qreal pictureWidth(qreal windowWidth);
qreal pictureHeight(qreal windowWidth);
// The mask's new slide offset for a scroll offset; none: leave it unchanged.
std::optional<qreal> slideOffset(qreal scrollOffset, qreal pictureHeight, qreal current);
} // namespace DescriptionLayoutGeometry

// Which local picture a background may read: a `file:` link or a plain path is allowed only when,
// canonicalised (symbolic links resolved), it lies inside one of `allowedRoots`. Network links
// (http, https) come back unchanged; anything else gives the empty text (no picture).
namespace BackgroundSource {
enum class Kind { none, network, localFile };
struct Resolved {
    Kind kind = Kind::none;
    QString location; // the link, or the canonical file path
};
Resolved resolve(const QString& link, const QStringList& allowedRoots);
// The application's own folders: data, cache and the download roots (from the function the
// downloads install; none before that, so no local preview is read).
QStringList applicationRoots();
// Installed once by the downloads' registration: their one list of download roots.
void setDownloadRootsFunction(std::function<QStringList()> roots);
} // namespace BackgroundSource

// A section that belongs to the large layout's side column.
inline constexpr const char* kSideSectionProperty = "sideSection";
// The comments list: a scrolling part of its own, never a section.
inline constexpr const char* kCommentsListProperty = "commentsList";

class AnimeBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kBlurSigma = 6;
    static constexpr qreal kTintAlpha = 0.55;
    explicit AnimeBackground(QString link, QWidget* parent = nullptr);
    BackgroundSource::Kind sourceKind() const { return source_.kind; }
    bool hasPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void render();
    BackgroundSource::Resolved source_;
    QImage picture_;
    QPixmap rendered_; // blurred and tinted once per picture and size
    QSize renderedFor_;
};

class SlidingBackground : public QWidget {
    Q_OBJECT
public:
    explicit SlidingBackground(ScrollController* scroll, QWidget* parent = nullptr);
    qreal offset() const { return offset_; }

    // The page-coloured mask over a picture box `picture` (as tall as the picture): on small windows
    // two bottom gradients; otherwise the page colour with an oval opening at the top centre and
    // both side edges faded in. Transparent where the picture shows.
    static QImage mask(QSize picture, bool small, const QColor& page);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onScroll();
    QPointer<ScrollController> scroll_;
    qreal offset_ = 0;
    QImage mask_; // cached per picture size, size class and page colour
    QSize maskSize_;
    bool maskSmall_ = false;
    QColor maskColour_;
};

// The fixed form of the sliding mask, behind the player pages: the picture box (not capped at the
// window height) covered by the page colour fading in towards its bottom edge (three bottom
// gradients on small windows, the sliding mask's oval opening otherwise), and the page colour
// filling the rest, so the picture behind never ends in an edge. Lets every input through.
class StaticBackgroundOverlay : public QWidget {
    Q_OBJECT
public:
    explicit StaticBackgroundOverlay(QWidget* parent = nullptr);
    static QImage mask(QSize picture, bool small, const QColor& page);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage mask_; // cached per picture size, size class and page colour
    QSize maskSize_;
    bool maskSmall_ = false;
    QColor maskColour_;
};

struct DescriptionLayoutParts {
    QList<QWidget*> sections;
    QWidget* floatingButton = nullptr;
    QString backgroundLink;
    QWidget* commentsTab = nullptr;
    QWidget* playerTab = nullptr;
    TabController* tabs = nullptr;
    // The page's scroll controller (not owned): the description column scrolls on it (a smooth
    // controller of the layout's own when none is given).
    ScrollController* scrollController = nullptr;
    // The loading page: one column on small windows, no tabs.
    bool placeholder = false;
};

class ResponsiveDescriptionLayout : public QWidget {
    Q_OBJECT
public:
    explicit ResponsiveDescriptionLayout(DescriptionLayoutParts parts, QWidget* parent = nullptr);
    DescriptionLayoutGeometry::Kind kind() const { return kind_; }
    SmoothScrollArea* scrollArea() const { return scroll_; }
    QWidget* sideColumn() const { return side_; }
    PagerView* tabView() const { return tabView_; }

signals:
    void scrolled();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    DescriptionLayoutParts parts_;
    DescriptionLayoutGeometry::Kind kind_ = DescriptionLayoutGeometry::Kind::small;
    bool built_ = false;
    QWidget* holder_ = nullptr;
    SmoothScrollArea* scroll_ = nullptr;
    QWidget* side_ = nullptr;
    PagerView* tabView_ = nullptr;
};
