#pragma once
// The player tab of the title page: before a dub or trailer is chosen it lists the title's
// studios and trailers under a header with the episode count and the next-episode countdown; once
// one is chosen it shows the player body. It also owns the tab's back behaviour.
//
// The list is the kit's lazy list on the tab's own smooth wheel controller, over the title page's
// sliding background: a blurred app bar collapsing from 200 to 56 stays at the top with the header
// pinned below it; the studio rows, the trailers' divider and the trailer rows scroll beneath
// both. Studio rows are matched by id when the dubs holder's order changes: new ones grow and fade
// in, gone ones shrink away (a moved row leaves its old place and comes in at the new one).
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "anime_description_page/title_page_hosts.h"

class KitAnimationController;
namespace dubs_tab_detail {
class SwitchOverlay;
}
class QStackedWidget;

// The switch between the studio list and the player body: the new view fades in while sliding in
// from 8 % of the height and growing from 0.96 (ease-out-cubic); the old one leaves the same way
// (ease-in-cubic). The player comes in from below, the list from above.
namespace DubsTabSwitch {
inline constexpr qint64 kDurationMs = 500;
inline constexpr double kSlideFraction = 0.08;
inline constexpr double kStartScale = 0.96;
struct Frame {
    double opacity = 1;
    double offset = 0; // pixels, down is positive
    double scale = 1;
};
// The views at `progress` (0 … 1 of the switch) in a tab `height` high.
Frame incoming(double progress, double height, bool playerOpens);
Frame outgoing(double progress, double height, bool playerOpens);
} // namespace DubsTabSwitch

namespace DubsTabTexts {
// "Трейлеры" in review mode or for a title with trailers and no studios; else "Озвучки".
QString title(const Anime& anime, bool reviewMode);
// 70 without a countdown to show, else 148.
int headerHeight(const Anime& anime);
// The next-episode card's label: "Новый эпизод" for "сегодня"/"завтра", else "Новый эпизод через".
QString nextEpisodeLabel(const QString& countdown);
} // namespace DubsTabTexts

// One entry of the dubs tab's list: a studio row, the trailers' divider or a trailer row, with the
// 6-pixel gap below it. A studio row comes and goes with the list's motion: over the first 70 %
// of its presence it grows vertically (centred, clipped) from nothing to its full height, over the
// rest it fades in; leaving runs the same way back. While not fully present the row is drawn from
// a picture and takes no input.
class DubsTabRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 6;
    static constexpr double kSizeFraction = 0.7;

    explicit DubsTabRow(QWidget* parent = nullptr);

    // Shows `content` (taken; the previous one goes) for the entry `key`.
    void setContent(QWidget* content, quint64 key);
    QWidget* content() const { return content_; }
    quint64 key() const { return key_; }
    void setPresence(double presence);
    double presence() const { return presence_; }
    // The share of the full height and the opacity at `presence` (0 … 1).
    static double sizeFactor(double presence);
    static double opacity(double presence);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int contentHeight(int width) const;
    void place();
    QWidget* content_ = nullptr;
    quint64 key_ = 0;
    double presence_ = 1;
    QPixmap picture_; // the content while it is not fully present
};

class BlurredSliverAppBar;
class LazyListView;
class SlidingBackground;
class SmoothScroll;
class SmoothScrollController;

class DubsTab : public QWidget {
    Q_OBJECT
public:
    enum class View { licensed, list, player };
    enum class ListState { loading, items, noVideo };
    // Studio rows come and go over this long.
    static constexpr qint64 kRowMotionMs = 500;
    // Space below the last row.
    static constexpr int kListEndSpace = 50;
    // Space between the header and a banner.
    static constexpr int kBannerTop = 50;
    // The header's cards stand this far from the sides, in line with the rows' cards.
    static constexpr int kSideInset = 10;

    explicit DubsTab(TitlePageContext page, QWidget* parent = nullptr);
    ~DubsTab() override;

    View view() const { return view_; }
    ListState listState() const { return listState_; }
    QString appBarTitle() const;
    int headerHeight() const;
    QStringList headerTexts() const;
    bool showsTrailerDivider() const { return divider_; }
    // Whether a back request may close the page now: only on the description tab with no video
    // playing. Asked before the back sequence runs.
    bool mayClose() const;
    // A back request: runs the tab's back sequence; true when the page may close.
    bool handleBack();
    // Whether the switch between list and player is running, and how far (0 … 1).
    bool isSwitching() const;
    double switchProgress() const;

    // The list view's parts (for the page and tests).
    SmoothScrollController* scrollController() const { return scroll_; }
    LazyListView* listView() const { return list_; }
    BlurredSliverAppBar* appBar() const { return appBar_; }
    SlidingBackground* slidingBackground() const { return sliding_; }
    // Studio ids of the list's entries in order, those leaving included.
    QList<qint64> listedStudioIds() const;

private:
    struct Entry;
    using EntryPtr = std::shared_ptr<Entry>;
    void refresh();
    void rebuildList();
    void rebuildHeader();
    void setBody(ListState state);
    void syncEntries(bool animate);
    void applyEntries();
    void animateEntry(const EntryPtr& entry, double target);
    void onPresence(const Entry* entry, double value);
    QWidget* contentFor(const Entry& entry);
    bool bindRow(QWidget* widget, int index);
    void startSwitch(bool playerOpens, const QPixmap& before);

    TitlePageContext page_;
    SmoothScrollController* scroll_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* listPage_ = nullptr;
    SlidingBackground* sliding_ = nullptr;
    SmoothScroll* smooth_ = nullptr;
    LazyListView* list_ = nullptr;
    BlurredSliverAppBar* appBar_ = nullptr;
    QWidget* playerBody_ = nullptr;
    View view_ = View::list;
    ListState listState_ = ListState::loading;
    std::optional<ListState> body_;
    bool licensedBody_ = false;
    bool divider_ = false;
    QStringList headerShown_;
    std::vector<EntryPtr> entries_;
    quint64 nextKey_ = 1;
    dubs_tab_detail::SwitchOverlay* overlay_ = nullptr;
    KitAnimationController* switch_ = nullptr;
};
