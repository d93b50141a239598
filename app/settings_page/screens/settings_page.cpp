/*
 * Builds the settings screen and keeps its rows in step with three sources: a settings holder made
 * by the page, the list-layout provider and the review status. A row's callback calls a toggle or
 * setter on one of the holders, and when a holder emits changed, SettingsColumn::refresh() writes
 * the current values back into the rows. SettingsPage owns the settings holder; when the sign-in
 * state flips it makes a new one and binds the column and the account block to it. Resizing
 * recomputes the margins in both classes.
 */
#include "settings_page/screens/settings_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "admin_page/providers/app_on_review_status_provider.h"
#include "components/app_dropdown.h"
#include "components/buttons/kit_icon_button.h"
#include "components/filter/filter_switch_row.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "home_page/providers/auth_provider.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "settings_page/providers/settings_page_provider.h"
#include "settings_page/widgets/profile_settings.h"
#include "settings_page/widgets/settings_rows.h"
#include "utils/async.h"
#include "utils/list_layout_provider.h"
#include "utils/my_theme.h"
#include "utils/shared_prefs.h"
#include "utils/size_extensions.h"

namespace settings_page_detail {

// Counted into the body's top margin by placeColumn(), so that the first row starts below the
// bar's height and not under it.
constexpr int kAppBarHeight = 56;

// Side margin of the body in pixels: 0 for a small width, 40 for a medium one, 80 above that. The
// small test comes first, so a width that passed both tests would still get 0.
int sideInset(qreal width)
{
    if (SizeExtensions::isSm(width))
        return 0;
    return SizeExtensions::isMd(width) ? 40 : 80;
}

} // namespace settings_page_detail

// ---- SettingsColumn -------------------------------------------------------------------------------

SettingsColumn::SettingsColumn(ListLayoutProvider* layout, AppOnReviewStatusProvider* review, QWidget* parent)
    : QWidget(parent), layout_(layout), review_(review)
{
    // The rows are built with placeholder values; the real ones arrive through refresh(), and
    // those kept by the settings holder only after setHolder().
    setObjectName(QStringLiteral("SettingsColumn"));
    rows_ = new QVBoxLayout(this);
    rows_->setSpacing(kRowGap);
    // The callbacks capture a QPointer instead of this, so one that runs after the column is gone
    // does nothing. They read holder_ when they run, which lets setHolder() swap the holder
    // without rebuilding the rows.
    QPointer<SettingsColumn> self(this);
    // The switch's new value is ignored here and in the other switches: the callback asks the
    // holder to flip its own state. Row and holder must therefore agree before a tap, which
    // refresh() takes care of.
    hentai_ = new SettingsSwitchRow(AppIcons::material(QStringLiteral("visibility-off")), QStringLiteral("Отображать хентай"),
                                    false, [self](bool) {
                                        // toggleHentai() returns a coroutine and this plain
                                        // callback cannot await it, so it is handed to spawn.
                                        if (self && self->holder_)
                                            spawn(self->holder_->toggleHentai());
                                    });
    grid_ = new SettingsSwitchRow(AppIcons::material(QStringLiteral("menu")),
                                  QStringLiteral("Отображать аниме в списках карточками"), false, [self](bool) {
                                      // This switch works on the list-layout provider, not on the
                                      // settings holder, so it also acts while no holder is set.
                                      if (self && self->layout_)
                                          self->layout_->toggleIsGrid();
                                  });
    hideReported_ = new SettingsSwitchRow(AppIcons::material(QStringLiteral("comment")),
                                          QStringLiteral("Скрыть комментарии с жалобами"), false, [self](bool) {
                                              if (self && self->holder_)
                                                  self->holder_->toggleHideReported();
                                          });
    playerHeader_ = new SettingsSectionHeader(QStringLiteral("Плеер"));
    // Each item carries its enum value as an int inside a QVariant. refresh() selects the current
    // item with the same encoding, so the two places have to change together.
    const QList<CustomDropdown::Item> qualities{
        {QVariant(int(PreferredQuality::best)), QStringLiteral("Лучшее")},
        {QVariant(int(PreferredQuality::medium)), QStringLiteral("Среднее")},
        {QVariant(int(PreferredQuality::worst)), QStringLiteral("Худшее")},
    };
    qualityDropdown_ = new CustomDropdown(qualities, QVariant(int(PreferredQuality::medium)),
                                          [self](const QVariant& value) {
                                              if (!self || !self->holder_)
                                                  return;
                                              // No choice reads as medium.
                                              const int chosen = value.isValid() ? value.toInt() : int(PreferredQuality::medium);
                                              spawn(self->holder_->setPreferredQuality(PreferredQuality(chosen)));
                                          },
                                          48, kQualityWidth);
    // "Среднее" (size 20) fits the 130-pixel box with a narrower inset and arrow.
    qualityDropdown_->setPadding(QMargins(8, 0, 0, 0));
    qualityDropdown_->setIcon(AppIcons::angleDown(), 14);
    quality_ = new SettingsRow(AppIcons::material(QStringLiteral("tv-outlined")), QStringLiteral("Приоритет качества"),
                               qualityDropdown_);
    webPlayer_ = new SettingsSwitchRow(AppIcons::material(QStringLiteral("globe")), QStringLiteral("Веб плеер по умолчанию"),
                                       false, [self](bool) {
                                           if (self && self->holder_)
                                               self->holder_->toggleWebPlayerByDefault();
                                       });
    // The order of adding is the order on screen. visibleRows() repeats it by hand, so a new row
    // has to be entered there as well.
    for (QWidget* row : {static_cast<QWidget*>(hentai_), static_cast<QWidget*>(grid_), static_cast<QWidget*>(hideReported_)})
        rows_->addWidget(row);
    // The section header keeps its own 16 pixels above and below instead of the row gap.
    auto* player = new QVBoxLayout;
    player->setSpacing(0);
    player->addWidget(playerHeader_);
    player->addWidget(quality_);
    rows_->addLayout(player);
    rows_->addWidget(webPlayer_);
    // Both providers may be null: refresh() then shows the grid switch as off and treats the app
    // as not on review.
    if (layout_)
        connect(layout_, &ChangeNotifier::changed, this, &SettingsColumn::refresh);
    if (review_)
        connect(review_, &ChangeNotifier::changed, this, &SettingsColumn::refresh);
    // No holder is set yet, so this pass hides the hentai row, sets the margins and leaves the
    // holder's other rows at their placeholder values.
    refresh();
}

// Goes by the width of the whole window, because the column itself is narrowed by the side margins
// and by the page's maximum width.
bool SettingsColumn::isSmall() const
{
    return SizeExtensions::isSm(window()->width());
}

// Null is accepted: the hentai row is then hidden, and the rows fed by the holder keep the values
// last shown.
void SettingsColumn::setHolder(SettingsPageProvider* holder)
{
    // Cuts every connection from the old holder to this column; otherwise a replaced holder that
    // is still alive would go on triggering refresh(). If the old one was already destroyed, the
    // QPointer is null and nothing is left to cut.
    if (holder_)
        disconnect(holder_, nullptr, this, nullptr);
    holder_ = holder;
    if (holder_)
        connect(holder_, &ChangeNotifier::changed, this, &SettingsColumn::refresh);
    refresh();
}

// Rewrites all the rows from the current state instead of tracking what changed, so the same call
// serves the change signals, a resize and a holder swap.
void SettingsColumn::refresh()
{
    const bool onReview = review_ && review_->isOnReview();
    const bool signedIn = holder_ && holder_->isSignedIn();
    // This row needs both conditions. For a signed-in user on review, four of the six entries of
    // visibleRows() remain: the grid switch, the reported-comments switch, the player header and
    // the quality row.
    hentai_->setVisible(signedIn && !onReview);
    webPlayer_->setVisible(!onReview);
    grid_->setValue(layout_ && layout_->isGrid());
    if (holder_) {
        hentai_->setValue(holder_->hentai());
        hideReported_->setValue(holder_->hideReported());
        webPlayer_->setValue(holder_->webPlayerByDefault());
        qualityDropdown_->setValue(QVariant(int(holder_->preferredQuality())));
    }
    // At a small width the margins are 0 except for 24 on top. Otherwise the top is 80 + 24 = 104:
    // the panel painted by paintEvent() begins at 80, and the rows keep 24 pixels inside it on
    // each side.
    const int top = isSmall() ? kSmallTopMargin : kTopMargin;
    const int inner = isSmall() ? 0 : 24;
    rows_->setContentsMargins(inner, top + inner, inner, inner);
    update();
}

// Tests isHidden() and not isVisible(), because the former does not depend on the ancestors: the
// answer is also right before the page has been shown.
QList<QWidget*> SettingsColumn::visibleRows() const
{
    QList<QWidget*> out;
    for (QWidget* row : {static_cast<QWidget*>(hentai_), static_cast<QWidget*>(grid_), static_cast<QWidget*>(hideReported_),
                         static_cast<QWidget*>(playerHeader_), static_cast<QWidget*>(quality_), static_cast<QWidget*>(webPlayer_)})
        if (!row->isHidden())
            out.append(row);
    return out;
}

void SettingsColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Crossing the small-width limit changes the margins and whether the panel is drawn, so a
    // resize repeats the full refresh.
    refresh();
}

void SettingsColumn::paintEvent(QPaintEvent*)
{
    if (isSmall())
        return;
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The half-pixel inset puts the 1-pixel border on pixel centres, which keeps it sharp under
    // antialiasing. The top edge starts at kTopMargin, so the 80 pixels above the panel stay
    // unpainted.
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, kTopMargin + 0.5, -0.5, -0.5), 20, 20);
    QColor fill = theme.cardColor;
    fill.setAlphaF(0.6);
    p.fillPath(panel, fill);
    p.setPen(QPen(theme.outlineColor, 1));
    p.drawPath(panel);
}

// ---- SettingsPage ---------------------------------------------------------------------------------

SettingsPage::SettingsPage(AuthProvider* auth, ListLayoutProvider* layout, AppOnReviewStatusProvider* review, QWidget* parent)
    : QWidget(parent), auth_(auth ? auth : providers().authProvider())
{
    setWindowTitle(QStringLiteral("V E L M O R A"));
    setObjectName(QStringLiteral("SettingsPage"));
    QPointer<SettingsPage> self(this);
    signOut_ = new KitIconButton(AppIcons::solid(0xF08B), 24, 48, [self] {
        if (self && self->auth_)
            self->auth_->signOut();
    });
    signOut_->setObjectName(QStringLiteral("settingsSignOut"));
    auto* appBar = AppAppBar::withTitle(QStringLiteral("Настройки"), {signOut_});
    auto* list = new SmoothScrollArea;
    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget;
    body_->setMaximumWidth(kMaxWidth);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setSpacing(0);
    // refresh() shows and hides this wrapper, not the account widget inside it, so the whole block
    // leaves the layout when nobody is signed in.
    accountSlot_ = new QWidget;
    accountSlot_->setObjectName(QStringLiteral("settingsAccountSlot"));
    auto* accountLayout = new QVBoxLayout(accountSlot_);
    accountLayout->setContentsMargins(0, 0, 0, 0);
    account_ = new ProfileSettings;
    accountLayout->addWidget(account_);
    column_ = new SettingsColumn(layout ? layout : providers().listLayoutProvider(),
                                 review ? review : providers().appOnReviewStatusRiverpod());
    bodyLayout_->addWidget(accountSlot_);
    bodyLayout_->addWidget(column_);
    bodyLayout_->addStretch(1);
    // Above kMaxWidth the body stops growing and the layout centres it; AlignTop keeps it at the
    // upper edge when the scroll area is taller than the content.
    centre->addWidget(body_, 1, Qt::AlignTop);
    list->setContent(content);
    auto* scaffold = new ResponsiveScaffold(appBar, list, nullptr, nullptr, this);
    appBar->setBackdropSource(list);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold);

    // Has to follow the building of the widgets: makeHolder() binds column_ and account_, and its
    // refresh() touches signOut_ and accountSlot_.
    makeHolder();
    if (auth_)
        connect(auth_, &ChangeNotifier::changed, this, &SettingsPage::sessionChanged);
    placeColumn();
}

// Defined here, where SettingsPageProvider is a complete type; the header only declares it, and
// the unique_ptr needs the full type to delete it.
SettingsPage::~SettingsPage() = default;

void SettingsPage::makeHolder()
{
    const bool signedIn = auth_ && auth_->isSignedIn();
    auto holder = std::make_unique<SettingsPageProvider>(SharedPrefs::instance(), auth_.data(), signedIn);
    // Both widgets move to the new holder before the assignment below destroys the old one, so
    // neither is left bound to a deleted object. The page's own connection to the old holder ends
    // with that object.
    column_->setHolder(holder.get());
    account_->setHolder(holder.get());
    holder_ = std::move(holder);
    connect(holder_.get(), &ChangeNotifier::changed, this, &SettingsPage::refresh);
    refresh();
    // The profile loads once the screen is made (on the event queue).
    QPointer<SettingsPageProvider> guarded = holder_.get();
    // If the session flips again before the event loop gets here, the replaced holder's pointer is
    // null and its load is skipped; the new holder has a timer of its own. With this as context,
    // the timer also dies with the page.
    QTimer::singleShot(0, this, [guarded] {
        if (guarded)
            spawn(guarded->loadProfile());
    });
}

void SettingsPage::sessionChanged()
{
    const bool signedIn = auth_ && auth_->isSignedIn();
    // The session provider can emit changed without a sign-in or sign-out. The holder is replaced
    // only when the two states differ, so values already loaded are not thrown away.
    if (holder_ && holder_->isSignedIn() == signedIn)
        return;
    makeHolder();
}

void SettingsPage::refresh()
{
    // Reads the state from the holder and not from auth_, so the page and the column's rows judge
    // by the same value.
    const bool signedIn = holder_ && holder_->isSignedIn();
    signOut_->setVisible(signedIn);
    accountSlot_->setVisible(signedIn && accountSlot_->layout()->count() > 0);
}

void SettingsPage::placeColumn()
{
    const qreal w = width();
    const int side = settings_page_detail::sideInset(w);
    // At a medium width this gives 40 at the sides and 56 + 40 = 96 on top; at a small width 0 and
    // 56 + 20 = 76.
    const int top = settings_page_detail::kAppBarHeight + (SizeExtensions::isSm(w) ? 20 : 40);
    bodyLayout_->setContentsMargins(side, top, side, kBottomInset);
}

void SettingsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeColumn();
}

void registerSettingsScreens()
{
    // The builder ignores its arguments and makes the page without a parent, so whoever calls it
    // has to place the page in a widget tree or delete it.
    ScreenRegistry::setBuilder(RouteScreen::SettingsPage,
                               [](const ScreenSpec&, QWidget*) -> QWidget* { return new SettingsPage; });
}
