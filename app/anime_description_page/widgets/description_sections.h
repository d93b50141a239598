#pragma once
// The sections of the title page that show the description: the header bar, the name, scores,
// poster and key facts, the genres, the studio, alternative name and text, the source manga, the
// screenshots row, and the page's small action buttons (watch, discussion, follow, share).
//
// Each section is given the record it shows; the page's holders are found through TitlePageScope.
// Backend texts are plain text; the description is selectable and opens no links.
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "components/icons/app_icons.h"

class AnimeProvider;
class StatusDialFlag;
class TabController;
class KitCircularProgress;
class KitIconButton;
class SmoothScrollArea;
#include <QPushButton>
class QVBoxLayout;

namespace DescriptionTexts {
// The year box of the small info: label (season name or "Год") and value ("--" for none or the
// placeholder date 1 January 1999).
QString smallYearLabel(const Anime& anime);
QString smallYearValue(const Anime& anime);
// The large info's year value: "??" for none or the placeholder date.
QString largeYearValue(const Anime& anime);
// Quarter 1..4 of a month.
int quarterOf(int month);
// The status value: upper-cased status, "--" when absent.
QString statusValue(const Anime& anime);
// The watch button's caption.
QString playCaption(const Anime& anime, bool loading);
// Whether the description text is shown collapsed.
bool collapsesDescription(int lineCount, bool textShown, bool smallWindow);
// Whether `date` is the placeholder release date (1 January 1999, 00:00 local time).
bool isPlaceholderDate(const std::optional<QDateTime>& date);
} // namespace DescriptionTexts

// A bordered fact box: icon line, label, value.
class InfoBox : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kIconSize = 26;
    // The icons of the title's facts.
    static AppIconData statusIcon() { return AppIcons::material(QStringLiteral("timelapse")); }
    static AppIconData episodesIcon() { return AppIcons::episodes(); }
    static AppIconData yearIcon() { return AppIcons::calendar(); }
    InfoBox(QString label, QString value, std::optional<qreal> valueFontSize, int height,
            std::optional<int> width = std::nullopt, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QString value() const { return value_; }
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
    bool tappable() const { return bool(onTap_); }
    // The fact's icon (26 px, in the icon colour: the theme's foreground colour unless given).
    void setIcon(const AppIconData& icon, std::optional<QColor> color = std::nullopt);
    const AppIconData& icon() const { return icon_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString label_, value_;
    std::optional<qreal> valueFontSize_;
    int height_;
    std::optional<int> width_;
    std::function<void()> onTap_;
    AppIconData icon_;
    std::optional<QColor> iconColor_;
};

class DescriptionAppBar : public QWidget {
    Q_OBJECT
public:
    explicit DescriptionAppBar(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    int sizeClass_ = -1;
};

// The name, scores, poster and facts; small or large form by window width.
class DescriptionAnimeInfo : public QWidget {
    Q_OBJECT
public:
    DescriptionAnimeInfo(AnimePtr anime, StatusDialFlag* dial, QWidget* parent = nullptr);
    QList<InfoBox*> infoBoxes() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    AnimePtr anime_;
    QPointer<StatusDialFlag> dial_;
    int sizeClass_ = -1;
};

// The poster with its kind badge and, on non-large windows, the user's list state.
class DescriptionAnimePoster : public QWidget {
    Q_OBJECT
public:
    DescriptionAnimePoster(AnimePtr anime, StatusDialFlag* dial, bool largeWindow, QWidget* parent = nullptr);
    QWidget* statusCard() const { return statusCard_; }
    // The picture the full-screen viewer shows: imageWorldArt, else malImage, else fullImageLink.
    static QString viewerLink(const Anime& anime);
    void openViewer();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AnimePtr anime_;
    QWidget* statusCard_ = nullptr;
};

// A genre chip: a fully rounded card in the tag colour (elevation 3) with the genre's name; the
// whole chip takes the tap.
class GenreTag : public QPushButton {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 30;
    static constexpr int kElevation = 3;
    GenreTag(const QString& label, bool smallWindow, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    QMargins insets() const;
    bool small_;
};

class GenresRow : public QWidget {
    Q_OBJECT
public:
    explicit GenresRow(QList<Genre> genres, QWidget* parent = nullptr);
    QList<QPushButton*> tags() const;
};

// The description text: collapsed to 4 lines on small windows until shown.
class DescriptionText : public QWidget {
    Q_OBJECT
public:
    explicit DescriptionText(QWidget* parent = nullptr);
    bool isCollapsed() const { return collapsed_; }
    QLabel* label() const { return text_; }
    QWidget* moreButton() const { return more_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    int lineCount(int width) const;
    std::shared_ptr<AnimeProvider> holder() const;
    QLabel* text_ = nullptr;
    QPushButton* more_ = nullptr;
    bool collapsed_ = false;
    bool connected_ = false;
};

class DescriptionTextSection : public QWidget {
    Q_OBJECT
public:
    explicit DescriptionTextSection(AnimePtr anime, QWidget* parent = nullptr);
    QLabel* studioValue() const { return studio_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    AnimePtr anime_;
    QLabel* studio_ = nullptr;
    int sizeClass_ = -1;
    // The administrator's franchise row was wanted while the section was not yet under its page.
    bool waitsForPage_ = false;
};

class DescriptionMangaSection : public QWidget {
    Q_OBJECT
public:
    explicit DescriptionMangaSection(AnimePtr anime, QWidget* parent = nullptr);
    // Whether a tap on the manga card acts now (not in review mode).
    bool cardEnabled() const;
    void tapCard();
    void longPressCard();

private:
    AnimePtr anime_;
};

// The screenshots row: 16:9 previews; a tap opens the full-screen gallery at that picture.
class Screenshots : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 190;
    static constexpr int kSmallInset = 15;
    static constexpr int kCardMarginTop = 8;
    static constexpr int kCardMarginRight = 20;
    static constexpr int kCardMarginBottom = 8;
    // The row follows the gallery over this time, the shown picture in its middle.
    static constexpr qint64 kSyncMs = 300;
    static constexpr qreal kTapSlop = 8;
    explicit Screenshots(QList<Screenshot> screenshots, QWidget* parent = nullptr);
    // Opens the gallery at screenshot `index`; returns it.
    class FullScreenScreenshots* openGallery(int index);
    // Scrolls the row so that card `index` is in the middle.
    void scrollToCentre(int index);
    // The row's scroll offset in pixels.
    double scrollValue() const;
    QList<QWidget*> cards() const { return cards_; }
    SmoothScrollArea* row() const { return area_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<Screenshot> screenshots_;
    SmoothScrollArea* area_ = nullptr;
    class ScrollController* controller_ = nullptr;
    QPointF pressAt_;
    QList<QWidget*> cards_;
};

// ---- action buttons -----------------------------------------------------------------------------

class DescriptionPlayButton : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kPlayIconSize = 40;
    explicit DescriptionPlayButton(TabController* tabs, QWidget* parent = nullptr);
    QString caption() const;
    bool isActive() const;
    void tap();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<AnimeProvider> holder() const;
    QPointer<TabController> tabs_;
    bool connected_ = false;
};

class CommentsButton : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kIconSize = 28;
    CommentsButton(AnimePtr anime, TabController* tabs, QWidget* parent = nullptr);
};

class DescriptionFavoriteButton : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kIconSize = 26;
    static constexpr qreal kBoxSize = 44;
    static constexpr qreal kProgressSize = 28;
    explicit DescriptionFavoriteButton(QWidget* parent = nullptr);
    KitIconButton* button() const { return button_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void tap();
    std::shared_ptr<AnimeProvider> holder() const;
    KitIconButton* button_ = nullptr;
    KitCircularProgress* progress_ = nullptr;
    bool connected_ = false;
};

class DescriptionShareButton : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kIconSize = 25;
    static constexpr qreal kBoxSize = 44;
    explicit DescriptionShareButton(QWidget* parent = nullptr);
    KitIconButton* button() const { return button_; }

private:
    KitIconButton* button_ = nullptr;
};

// Pauses the page player (closing picture-in-picture when asked) of the page above `element`.
void pauseTitlePlayer(const QObject* element, bool closePip);
