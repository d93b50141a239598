/*
 * Builds the remote control for a running cast and keeps it in step with the cast state found
 * above the widget. The constructor looks that state up once, lays out the controls and subscribes
 * to its change signal; refresh then copies device name, volume support, play state and times into
 * the existing widgets. Button presses go the other way, as calls on the cast state, and the
 * display follows when that state notifies. The quality popup is built afresh on each opening from
 * the current episode and player type, and a chosen row leads back through chooseQuality. The cast
 * state is held weakly, so handlers test it before use.
 */
#include "anime_description_page/widgets/cast/cast_control_menu.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/widgets/cast/cast_progress_indicator.h"
#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icons.h"
#include "components/kit_text.h"
#include "utils/async.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"

namespace cast_control_menu_detail {

constexpr double kIconSize = 26;
constexpr double kBoxSize = 44;
constexpr double kBigIconSize = 44;
constexpr double kBigBoxSize = 64;
const QColor kCurrentQualityColor(0x4c, 0xaf, 0x50);

// One entry of the quality menu, 48 high; the current quality in green.
class QualityRow : public QWidget {
public:
    // The row owns copies of the entry and the callback, so it does not depend on the list from
    // which the menu was filled.
    QualityRow(CastControlMenu::QualityEntry entry, std::function<void()> onChosen, QWidget* parent)
        : QWidget(parent), entry_(std::move(entry)), onChosen_(std::move(onChosen))
    {
        setFixedHeight(CastControlMenu::kQualityEntryHeight);
        setMinimumWidth(120);
        setAccessibleName(entry_.label);
        setCursor(Qt::PointingHandCursor);
    }
    const CastControlMenu::QualityEntry& entry() const { return entry_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const MyTheme& theme = MyTheme::current();
        p.setFont(theme.bodyTextStyle.font());
        p.setPen(entry_.current ? kCurrentQualityColor : theme.foregroundColor);
        p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, entry_.label);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && onChosen_) {
            // Runs a copy because the callback closes the popup that owns this row; the callable
            // must not depend on the member outliving the call.
            auto chosen = onChosen_;
            chosen();
        }
    }

private:
    CastControlMenu::QualityEntry entry_;
    std::function<void()> onChosen_;
};

// The text is only a starting value; the refresh at the end of the constructor replaces it when
// there is a cast state.
KitText* timeText(QWidget* parent)
{
    return new KitText(QStringLiteral("00:00"), MyTheme::current().bodyTextStyle.withSize(12), Qt::AlignCenter, 1,
                       parent);
}

} // namespace cast_control_menu_detail


CastControlMenu::CastControlMenu(QWidget* parent) : QWidget(parent)
{
    // This is the only lookup, and refresh never repeats it. The parent passed in must therefore
    // already sit below the cast scope, or the menu stays blank for its whole life.
    cast_ = CastProviderScope::maybeOf(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The controls sit in an inner widget so that refresh can hide them together with one call
    // while the menu itself stays in place.
    body_ = new QWidget(this);
    outer->addWidget(body_);
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(4);

    header_ = new KitText(QString::fromUtf8(kNoDevice), MyTheme::current().titleTextStyle, Qt::AlignHCenter, 1, body_);
    layout->addWidget(header_);

    auto* top = new QHBoxLayout;
    volumeDown_ = new KitIconButton(AppIcons::material(QStringLiteral("volume-down")), cast_control_menu_detail::kIconSize, cast_control_menu_detail::kBoxSize,
                                    [this] { if (cast_) cast_->volumeDown(); }, body_);
    volumeUp_ = new KitIconButton(AppIcons::material(QStringLiteral("volume-up")), cast_control_menu_detail::kIconSize, cast_control_menu_detail::kBoxSize,
                                  [this] { if (cast_) cast_->volumeUp(); }, body_);
    settings_ = new KitIconButton(AppIcons::settingsRounded(), cast_control_menu_detail::kIconSize, cast_control_menu_detail::kBoxSize, [this] { openQualityMenu(); }, body_);
    // Stopping is started but not awaited, so the sheet closes without waiting for the receiver.
    // The close callback is copied first because closing the sheet may destroy this menu, and with
    // it the member being called.
    stop_ = new KitIconButton(AppIcons::material(QStringLiteral("stop-rounded")), cast_control_menu_detail::kIconSize, cast_control_menu_detail::kBoxSize,
                              [this] {
                                  if (cast_)
                                      spawn(cast_->stopCasting());
                                  if (closeSheet) {
                                      auto close = closeSheet;
                                      close();
                                  }
                              },
                              body_);
    top->addWidget(volumeDown_);
    top->addWidget(volumeUp_);
    top->addStretch(1);
    top->addWidget(settings_);
    top->addWidget(stop_);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    // The skip is relative and signed: back passes -10000 ms and forward +10000 ms, both from
    // kSkipMs.
    back_ = new KitIconButton(AppIcons::material(QStringLiteral("replay-10")), cast_control_menu_detail::kIconSize, cast_control_menu_detail::kBoxSize,
                              [this] { if (cast_) spawn(cast_->seekBy(std::chrono::milliseconds(-kSkipMs))); }, body_);
    // Play and pause are two buttons side by side in the layout. refresh shows exactly one of
    // them, so together they look like a single button that changes its symbol.
    play_ = new KitIconButton(AppIcons::playRounded(), cast_control_menu_detail::kBigIconSize, cast_control_menu_detail::kBigBoxSize, [this] { if (cast_) cast_->play(); }, body_);
    pause_ = new KitIconButton(AppIcons::material(QStringLiteral("pause-rounded")), cast_control_menu_detail::kBigIconSize, cast_control_menu_detail::kBigBoxSize,
                               [this] { if (cast_) cast_->pause(); }, body_);
    forward_ = new KitIconButton(AppIcons::material(QStringLiteral("forward-10")), cast_control_menu_detail::kIconSize, cast_control_menu_detail::kBoxSize,
                                 [this] { if (cast_) spawn(cast_->seekBy(std::chrono::milliseconds(kSkipMs))); }, body_);
    middle->addStretch(1);
    middle->addWidget(back_);
    middle->addSpacing(16);
    middle->addWidget(play_);
    middle->addWidget(pause_);
    middle->addSpacing(16);
    middle->addWidget(forward_);
    middle->addStretch(1);
    layout->addLayout(middle);

    auto* bottom = new QHBoxLayout;
    position_ = cast_control_menu_detail::timeText(body_);
    duration_ = cast_control_menu_detail::timeText(body_);
    progress_ = new CastProgressIndicator(cast_, body_);
    bottom->addWidget(position_);
    bottom->addWidget(progress_, 1);
    bottom->addWidget(duration_);
    layout->addLayout(bottom);
    layout->addStretch(1);

    // Passing this as the context ends the connection with the menu. The direct refresh below is
    // still needed, since the signal reports only later changes and the labels and button
    // visibility must be right from the start.
    if (cast_)
        connect(cast_, &ChangeNotifier::changed, this, &CastControlMenu::refresh);
    refresh();
}

KitIconButton* CastControlMenu::playPauseButton() const
{
    // Answers from the flag stored by the last refresh, not from the cast state, so it matches the
    // button that is on screen.
    return pauseShown_ ? pause_ : play_;
}

void CastControlMenu::refresh()
{
    body_->setVisible(cast_ != nullptr);
    if (!cast_)
        return;
    header_->setText(headerText());
    const bool volume = showsVolume();
    volumeDown_->setVisible(volume);
    volumeUp_->setVisible(volume);
    // Stored before the two visibility calls, which both derive from it; playPauseButton and
    // showsPauseSymbol read the same flag.
    pauseShown_ = cast_->isPlaying();
    play_->setVisible(!pauseShown_);
    pause_->setVisible(pauseShown_);
    position_->setText(positionText());
    duration_->setText(durationText());
    // The bar receives no value here. It was given the cast state when built, so a repaint is all
    // that is requested.
    progress_->update();
}

QString CastControlMenu::headerText() const
{
    // A missing cast state and a missing device give the same fallback. It holds Cyrillic text,
    // hence fromUtf8 and not a Latin-1 conversion.
    return cast_ && cast_->device() ? cast_->device()->name() : QString::fromUtf8(kNoDevice);
}

bool CastControlMenu::showsVolume() const
{
    // Volume is hidden only when a connected device says it has none; with no device to ask, the
    // buttons stay.
    return !cast_ || !cast_->device() || cast_->device()->supportsVolume();
}

QString CastControlMenu::positionText() const
{
    const auto status = cast_ ? cast_->status() : std::nullopt;
    // Without a status the position counts as 0 ms, so the label still shows a time.
    return DurationExtension::formatDuration(status ? status->position : std::chrono::milliseconds(0));
}

QString CastControlMenu::durationText() const
{
    const auto status = cast_ ? cast_->status() : std::nullopt;
    // Two separate gaps are covered: no status at all, and a status whose duration is not known.
    // Both must be ruled out before the dereference below.
    if (!status || !status->duration)
        return QStringLiteral("00:00");
    return DurationExtension::formatDuration(*status->duration);
}

QList<CastControlMenu::QualityEntry> CastControlMenu::qualityEntries(const CastProvider& cast)
{
    QList<QualityEntry> entries;
    const AnimeEpisodePtr episode = cast.episode();
    if (!episode)
        return entries;
    // Appends only qualities the episode offers, in call order, and marks the one equal to the
    // cast's quality. Each branch below uses a quality value once, so at most one entry is
    // current.
    auto add = [&](const char* label, EpisodeQuality quality, bool shown) {
        if (shown)
            entries.append({QString::fromLatin1(label), quality, quality == cast.quality()});
    };
    // The same quality value carries a different label per player: fhd reads 720p for Kodik but
    // 1080p otherwise. For a Kodik episode with only hd and sd, and hd selected, the result is
    // "480p" (current) and "360p". Keep label, value and availability test together when editing a
    // row.
    if (cast.playerType() == PlayerType::internalKodik) {
        add("720p", EpisodeQuality::fhd, episode->hasKodikFHD());
        add("480p", EpisodeQuality::hd, episode->hasKodikHD());
        add("360p", EpisodeQuality::sd, episode->hasKodikSD());
    } else {
        add("1080p", EpisodeQuality::fhd, episode->fhd.has_value());
        add("720p", EpisodeQuality::hd, episode->hd.has_value());
        add("480p", EpisodeQuality::sd, episode->sd.has_value());
    }
    return entries;
}

void CastControlMenu::chooseQuality(const QualityEntry& entry)
{
    if (!cast_ || entry.current)
        return;
    cast_->setQuality(entry.quality);
}

QWidget* CastControlMenu::openQualityMenu()
{
    if (!cast_)
        return nullptr;
    // As a popup it closes on a click outside, and closing deletes it. The returned pointer is
    // therefore valid only while the menu is open; a caller that keeps it longer needs a QPointer.
    auto* menu = new QFrame(this, Qt::Popup);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("castQualityMenu"));
    QPalette pal = menu->palette();
    pal.setColor(QPalette::Window, MyTheme::current().panelColor);
    menu->setPalette(pal);
    menu->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(menu);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    for (const QualityEntry& entry : qualityEntries(*cast_)) {
        QPointer<QFrame> guard(menu);
        // The entry is captured by value because the list being looped over is gone by the time a
        // row is clicked. The menu closes first and the quality is set afterwards; Qt defers the
        // deletion on close, so the row whose handler is running survives the call.
        layout->addWidget(new cast_control_menu_detail::QualityRow(entry,
                                         [this, entry, guard] {
                                             if (guard)
                                                 guard->close();
                                             chooseQuality(entry);
                                         },
                                         menu));
    }
    // The size must be settled before the move, which reads the menu's width.
    menu->adjustSize();
    // Lines up the right edges of menu and button, with the menu directly below. For a button 44
    // wide and a menu 120 wide, the x offset is 44 - 120 = -76, so the menu extends to the left.
    menu->move(settings_->mapToGlobal(QPoint(settings_->width() - menu->width(), settings_->height())));
    menu->show();
    return menu;
}

void CastControlMenu::keyPressEvent(QKeyEvent* event)
{
    // The system back action does not close the control sheet.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // Returning here keeps the key from the base class, which would ignore it and let it
        // travel on to the parent widgets.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
