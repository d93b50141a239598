/*
 * Builds the widget tree a title page shows while its record loads. The constructor does
 * everything in one pass: it reads the window's size class, collects sections in display order
 * into DescriptionLayoutParts, and hands the filled struct to a ResponsiveDescriptionLayout that
 * fills this widget. A record with a name gets the finished page's header; otherwise a grey
 * poster, chips and fact boxes are laid out by hand to the same measures. The two flags set on the
 * way record which variant was built. The header and the comments skeleton are chosen once here,
 * so a later resize does not change that choice.
 */
#include "anime_description_page/widgets/description_placeholder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/description_sections.h"
#include "anime_description_page/widgets/status_controls.h"
#include "anime_description_page/widgets/text_placeholder.h"
#include "utils/size_extensions.h"

namespace description_placeholder_detail {

// The block is returned without a parent, so the caller has to hand it on to a layout. `height` is
// a minimum: it reserves room for the finished section, and longer content can still grow past it.
// An empty `title` leaves out the heading and keeps just the text bar.
QWidget* skeletonBlock(const QString& title, int height, bool side)
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(20, 20, 20, 20);
    if (!title.isEmpty()) {
        auto* l = new QLabel(title, w);
        l->setTextFormat(Qt::PlainText);
        QFont f = l->font();
        f.setPixelSize(18);
        f.setBold(true);
        l->setFont(f);
        col->addWidget(l);
    }
    col->addWidget(new TextPlaceholder(QString(12, QLatin1Char(0x78)), 18.0, std::nullopt, w));
    w->setMinimumHeight(height);
    if (side)
        w->setProperty(kSideSectionProperty, true);
    return w;
}

} // namespace description_placeholder_detail

using namespace description_placeholder_detail;

AnimeDescriptionPagePlaceholder::AnimeDescriptionPagePlaceholder(AnimePtr anime, TabController* tabs,
                                                                 const TitlePageContext& page, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("animeDescriptionPagePlaceholder"));
    // Without a parent there is no window to measure, so `small` is false and the wide arrangement
    // is built.
    const bool small = parent && SizeExtensions::isSm(qreal(parent->window()->width()));
    DescriptionLayoutParts parts;
    parts.placeholder = true;
    parts.sections << new DescriptionAppBar;
    // A null record and a record with an empty name both lead to the skeleton header. The null
    // test has to come first, since the name is read through the pointer.
    realInfo_ = anime && !anime->getName().isEmpty();
    if (realInfo_) {
        // No dial flag is passed, so a tap on the poster's status card has nothing to open; the
        // card tests its pointer before using it.
        parts.sections << new DescriptionAnimeInfo(anime, nullptr);
    } else {
        auto* info = new QWidget;
        info->setObjectName(QStringLiteral("infoPlaceholder"));
        auto* poster = new QWidget(info);
        poster->setFixedSize(250, 340);
        poster->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.25); border-radius: 10px;"));
        // Makes one 70 by 26 chip whose gradient runs from the top left to the bottom right
        // corner. The two-argument arg() fills %1 and %2 in one go with the start and end colours.
        auto chip = [info](const char* from, const char* to) {
            auto* c = new QWidget(info);
            c->setFixedSize(70, 26);
            c->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2);"
                                            " border-radius: 8px;")
                                 .arg(QLatin1String(from), QLatin1String(to)));
            return c;
        };
        auto* chips = new QHBoxLayout;
        chips->setSpacing(small ? 10 : 20);
        if (small)
            chips->addStretch(1);
        chips->addWidget(chip("#FFB300", "#FFA000"));
        chips->addWidget(chip("#E0E0E0", "#B0BEC5"));
        if (!small)
            chips->addStretch(1);
        auto* name = new TextPlaceholder(QString(small ? 13 : 20, QLatin1Char(0x78)), small ? 24.0 : 40.0, std::nullopt, info);
        name->setMaximumWidth(550);
        QList<InfoBox*> boxes;
        const std::pair<const char*, AppIconData> facts[] = {{"Статус", InfoBox::statusIcon()},
                                                              {"Эпизоды", InfoBox::episodesIcon()},
                                                              {"Год", InfoBox::yearIcon()}};
        for (const auto& [label, icon] : facts) {
            boxes << new InfoBox(QString::fromUtf8(label), QStringLiteral("228"), std::nullopt, small ? 100 : 110,
                                 small ? std::nullopt : std::optional<int>(110), info);
            boxes.last()->setIcon(icon);
        }
        if (small) {
            auto* col = new QVBoxLayout(info);
            col->setContentsMargins(15, 0, 15, 0);
            col->addWidget(name, 0, Qt::AlignRight);
            col->addSpacing(20);
            col->addLayout(chips);
            col->addSpacing(30);
            auto* row = new QHBoxLayout;
            row->addWidget(poster, 0, Qt::AlignTop);
            auto* facts = new QVBoxLayout;
            facts->setContentsMargins(20, 0, 0, 0);
            // A stretch goes before each box but the first. Three boxes of 100 in the 340 high
            // host leave 40, so the gaps are 20 each and the column ends level with the poster.
            for (int i = 0; i < boxes.size(); ++i) {
                if (i)
                    facts->addStretch(1);
                facts->addWidget(boxes[i]);
            }
            auto* factsHost = new QWidget(info);
            factsHost->setLayout(facts);
            factsHost->setFixedHeight(340);
            row->addWidget(factsHost, 1);
            col->addLayout(row);
        } else {
            auto* row = new QHBoxLayout(info);
            row->setContentsMargins(20, 20, 20, 0);
            row->addWidget(poster, 0, Qt::AlignTop);
            row->addSpacing(40);
            auto* col = new QVBoxLayout;
            col->addStretch(1);
            col->addWidget(name);
            col->addSpacing(20);
            col->addLayout(chips);
            col->addSpacing(40);
            auto* boxRow = new QHBoxLayout;
            boxRow->setSpacing(20);
            for (InfoBox* b : boxes)
                boxRow->addWidget(b);
            boxRow->addStretch(1);
            col->addLayout(boxRow);
            auto* colHost = new QWidget(info);
            colHost->setLayout(col);
            // The host is as tall as the poster and its column starts with a stretch, so the boxes
            // end at the poster's lower edge.
            colHost->setFixedHeight(340);
            row->addWidget(colHost, 1);
        }
        parts.sections << info;
    }
    parts.sections << new DescriptionPlayButton(tabs);
    parts.sections << skeletonBlock(QStringLiteral("Жанры:"), 120, false);
    parts.sections << skeletonBlock(QString(), 240, false);
    // The status card is given a record even when none has arrived: a null `anime` is replaced by
    // one made for id 0.
    auto* status = new AnimeStatusCard(anime ? anime : Anime::forDescription(0));
    status->setProperty(kSideSectionProperty, true);
    parts.sections << status;
    parts.sections << skeletonBlock(QStringLiteral("Похожие"), 70, true);
    parts.sections << skeletonBlock(QStringLiteral("Связанные"), 70, true);
    parts.sections << skeletonBlock(QStringLiteral("Студия: "), 200, false);
    // The host may give no card; the section is then left out, because a null widget must not
    // enter the list.
    if (QWidget* add = TitlePageHosts::instance().addCommentCard(page, false))
        parts.sections << add;
    // Small windows get no comments skeleton and the flag stays false. Elsewhere the host's own
    // skeleton is preferred, with a plain 200 high block when it has none.
    if (!small) {
        QWidget* skeleton = TitlePageHosts::instance().commentsListPlaceholder(page);
        if (!skeleton) {
            skeleton = skeletonBlock(QString(), 200, false);
            skeleton->setObjectName(QStringLiteral("commentsListPlaceholder"));
        }
        parts.sections << skeleton;
        commentsSkeleton_ = true;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Besides the sections only `placeholder` was set. Tabs, picture link and scroll controller
    // keep their defaults, so the layout scrolls on a controller of its own.
    layout->addWidget(new ResponsiveDescriptionLayout(parts, this));
}
