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

AnimeDescriptionPagePlaceholder::AnimeDescriptionPagePlaceholder(AnimePtr anime, TitleTabController* tabs,
                                                                 const TitlePageContext& page, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("animeDescriptionPagePlaceholder"));
    const bool small = parent && SizeExtensions::isSm(qreal(parent->window()->width()));
    DescriptionLayoutParts parts;
    parts.placeholder = true;
    parts.sections << new DescriptionAppBar;
    realInfo_ = anime && !anime->getName().isEmpty();
    if (realInfo_) {
        parts.sections << new DescriptionAnimeInfo(anime, nullptr);
    } else {
        auto* info = new QWidget;
        info->setObjectName(QStringLiteral("infoPlaceholder"));
        auto* row = new QHBoxLayout(info);
        row->setContentsMargins(20, 20, 20, 0);
        auto* poster = new QWidget(info);
        poster->setFixedSize(250, 340);
        poster->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.25); border-radius: 10px;"));
        row->addWidget(poster);
        row->addSpacing(40);
        auto* col = new QVBoxLayout;
        col->addStretch(1);
        col->addWidget(new TextPlaceholder(QString(20, QLatin1Char(0x78)), small ? 24.0 : 40.0, std::nullopt, info));
        col->addSpacing(20);
        for (const char* label : {"Статус", "Эпизоды", "Год"})
            col->addWidget(new InfoBox(QString::fromUtf8(label), QStringLiteral("228"), std::nullopt, 60, 110, info));
        row->addLayout(col, 1);
        parts.sections << info;
    }
    parts.sections << new DescriptionPlayButton(tabs);
    parts.sections << skeletonBlock(QStringLiteral("Жанры:"), 120, false);
    parts.sections << skeletonBlock(QString(), 240, false);
    auto* status = new AnimeStatusCard(anime ? anime : Anime::forDescription(0));
    status->setProperty(kSideSectionProperty, true);
    parts.sections << status;
    parts.sections << skeletonBlock(QStringLiteral("Похожие"), 70, true);
    parts.sections << skeletonBlock(QStringLiteral("Связанные"), 70, true);
    parts.sections << skeletonBlock(QStringLiteral("Студия: "), 200, false);
    if (QWidget* add = TitlePageHosts::instance().addCommentCard(page, false))
        parts.sections << add;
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
    layout->addWidget(new ResponsiveDescriptionLayout(parts, this));
}
