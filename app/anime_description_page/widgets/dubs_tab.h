#pragma once
// The player tab of the title page: before a dub or trailer is chosen it lists the title's
// studios and trailers under a header with the episode count and the next-episode countdown; once
// one is chosen it shows the player body. It also owns the tab's back behaviour.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "anime_description_page/title_page_hosts.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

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
    // A back request: runs the tab's back sequence; true when the page may close.
    bool handleBack();

private:
    void refresh();
    void rebuildList();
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
};
