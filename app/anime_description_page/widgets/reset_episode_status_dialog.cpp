/*
 * Builds the dialog that asks whether to reset one episode's progress, and reads the answer back
 * for its opener. The check box and the text beside it both go through setSeason(), which keeps
 * season_ and the box equal. The reset button packs that flag into a QVariantMap for
 * closeDialog(), and readResult() turns such a map back into a Decision, so both must use the same
 * two keys.
 */
#include "anime_description_page/widgets/reset_episode_status_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/anime_episode.h"
#include "components/buttons/soft_icon_button.h"
#include "components/dialogs/dialog_parts.h"
#include "components/dialogs/dialogs.h"
#include "components/kit_text.h"

namespace reset_episode_status_dialog_detail {

// "Сбросить весь сезон": a tap inverts the flag.
class ToggleText : public KitText {
public:
    ToggleText(const QString& text, const ThemeTextStyle& style, std::function<void()> onTap)
        : KitText(text, style, Qt::AlignLeft), onTap_(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release must still be inside the text: pressing it and sliding off before letting go
        // changes nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace reset_episode_status_dialog_detail

// "12 серия" gives "12" and "Фильм" stays "Фильм". A name that starts with a space gives an empty
// string.
QString ResetEpisodeStatusDialog::shortEpisodeName(const QString& name)
{
    const qsizetype space = name.indexOf(QLatin1Char(' '));
    return space < 0 ? name : name.left(space);
}

ResetEpisodeStatusDialog::Decision ResetEpisodeStatusDialog::readResult(const QVariant& result)
{
    Decision d;
    const QVariantMap map = result.toMap();
    const QVariant reset = map.value(QStringLiteral("reset"));
    const QVariant season = map.value(QStringLiteral("season"));
    // The type is checked before toBool() because QVariant would also turn the string "true" or
    // the number 1 into true. A dialog closed without a result gives an empty map, so both flags
    // stay false.
    d.reset = reset.typeId() == QMetaType::Bool && reset.toBool();
    d.season = season.typeId() == QMetaType::Bool && season.toBool();
    return d;
}

ResetEpisodeStatusDialog::ResetEpisodeStatusDialog(const Anime& anime, const AnimeEpisode& episode, QWidget* parent)
    : KitDialog(parent)
{
    const MyTheme& theme = MyTheme::current();
    setInsets(QMargins(24, 30, 24, 30));
    setMaxCardWidth(460);
    card()->setFill(theme.backgroundColor);
    card()->setRadius(16);
    card()->setElevation(10);
    body()->setContentsMargins(0, 0, 0, 20);

    auto* titleArea = new QGridLayout;
    titleArea->setContentsMargins(0, 0, 0, 0);
    auto* titleBox = new QVBoxLayout;
    titleBox->setContentsMargins(48, 22, 48, 0);
    titleBox->addWidget(dialog_parts::text(QStringLiteral("Прогресс"), theme.titleTextStyle, Qt::AlignHCenter, 2));
    titleArea->addLayout(titleBox, 0, 0);
    auto* closeBox = new QVBoxLayout;
    closeBox->setContentsMargins(0, 12, 8, 0);
    closeBox->addWidget(makeCloseButton(), 0, Qt::AlignRight | Qt::AlignTop);
    // The close button goes into the same grid cell as the title and so lies over it. The title's
    // side margins of 48 keep its text clear of the button.
    titleArea->addLayout(closeBox, 0, 0, Qt::AlignRight | Qt::AlignTop);
    body()->addLayout(titleArea);

    QVBoxLayout* content = dialog_parts::scrollingColumn(body(), QMargins(24, 16, 24, 16));
    content->addWidget(dialog_parts::text(QStringLiteral("Сбросить прогресс эпизода?"), theme.dialogTextStyle,
                                          Qt::AlignHCenter, 2));
    content->addSpacing(8);
    content->addWidget(dialog_parts::text(shortEpisodeName(episode.name),
                                          dialog_parts::styled(theme.dialogTextStyle, 28, 700), Qt::AlignHCenter));
    content->addSpacing(8);
    content->addWidget(dialog_parts::text(QStringLiteral("Для аниме:"), theme.dialogTextStyle, Qt::AlignHCenter));
    content->addSpacing(4);
    content->addWidget(dialog_parts::text(anime.getName(), dialog_parts::styled(theme.dialogTextStyle, 16), Qt::AlignHCenter));
    content->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    check_ = dialog_parts::checkBox();
    connect(check_, &QCheckBox::toggled, this, [this](bool on) { setSeason(on); });
    row->addWidget(check_);
    seasonText_ = new reset_episode_status_dialog_detail::ToggleText(
        QStringLiteral("Сбросить весь сезон"), dialog_parts::styled(theme.bodyTextStyle, 16), [this] { setSeason(!season_); });
    row->addWidget(seasonText_, 1);
    content->addLayout(row);

    // season_ is read when the button is clicked, so the result carries the last choice rather
    // than the one at construction.
    reset_ = new SoftIconButton(AppIcons::eye(), QStringLiteral("Сбросить"), [this] {
        closeDialog(QVariantMap{{QStringLiteral("reset"), true}, {QStringLiteral("season"), season_}});
    });
    reset_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(24, 0, 24, 0);
    actions->addStretch(1);
    actions->addWidget(reset_);
    actions->addStretch(1);
    body()->addLayout(actions);
}

// Changing the box emits toggled, which calls this method again. season_ is stored first and the
// box is touched only when it differs, so the second call finds both equal and the loop ends.
// Tapping the text with the flag off runs setSeason(true), then setChecked(true), then
// setSeason(true) once more, which stops there.
void ResetEpisodeStatusDialog::setSeason(bool season)
{
    season_ = season;
    if (check_->isChecked() != season)
        check_->setChecked(season);
}

ResetEpisodeStatusDialog* Dialogs::resetEpisodeStatusDialog(const Anime& anime, const AnimeEpisode& episode)
{
    return new ResetEpisodeStatusDialog(anime, episode);
}
