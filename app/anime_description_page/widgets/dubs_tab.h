#pragma once
// The player tab of the title page: before a dub or trailer is chosen it lists the title's
// studios and trailers under a header with the episode count and the next-episode countdown; once
// one is chosen it shows the player body. It also owns the tab's back behaviour.
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "anime_description_page/title_page_hosts.h"

class KitAnimationController;
namespace dubs_tab_detail {
class SwitchOverlay;
}
class QLabel;
class QStackedWidget;
class QVBoxLayout;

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

class DubsTab : public QWidget {
    Q_OBJECT
public:
    enum class View { licensed, list, player };
    enum class ListState { loading, items, noVideo };

    explicit DubsTab(TitlePageContext page, QWidget* parent = nullptr);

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

private:
    void refresh();
    void rebuildList();
    void startSwitch(bool playerOpens, const QPixmap& before);
    TitlePageContext page_;
    QStackedWidget* stack_ = nullptr;
    QWidget* listPage_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* playerBody_ = nullptr;
    View view_ = View::list;
    ListState listState_ = ListState::loading;
    bool divider_ = false;
    QString listSignature_;
    dubs_tab_detail::SwitchOverlay* overlay_ = nullptr;
    KitAnimationController* switch_ = nullptr;
};
