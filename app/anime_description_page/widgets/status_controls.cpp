#include "anime_description_page/widgets/status_controls.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/screens/title_page_scope.h"
#include "anime_description_page/services/title_page_services.h"
#include "anime_description_page/widgets/description_sections.h"
#include "anime_description_page/widgets/title_tabs.h"
#include "components/pager/tab_controller.h"
#include "components/authorized.h"
#include "components/custom_speed_dial/mark_slider.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"
#include "utils/user_anime_state.h"

namespace status_controls_detail {

bool signedIn()
{
    return Authorized::session().signedIn();
}

void guestSnack()
{
    TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::onlyForAuthorized);
}

void applyMark(const std::shared_ptr<AnimeProvider>& h, int mark)
{
    if (!h)
        return;
    switch (StatusControls::onMarkReleased(mark, h->anime->userRating)) {
    case StatusControls::MarkRelease::setCompleted:
        spawn(h->setStatus(UserAnimeState::completed, qint64(mark)));
        break;
    case StatusControls::MarkRelease::removeStatus:
        spawn(h->removeStatus());
        break;
    case StatusControls::MarkRelease::nothing:
        break;
    }
}

} // namespace status_controls_detail

using namespace status_controls_detail;

namespace StatusControls {

MarkRelease onMarkReleased(int mark, std::optional<qint64> userRating)
{
    if (mark != 0)
        return MarkRelease::setCompleted;
    if (userRating.value_or(0) != 0)
        return MarkRelease::removeStatus;
    return MarkRelease::nothing;
}

bool dialVisible(qreal windowWidth, int tabIndex)
{
    if (SizeExtensions::isLg(windowWidth))
        return false;
    if (SizeExtensions::isMd(windowWidth))
        return true;
    return tabIndex == TitleTabs::kDescriptionTab;
}

} // namespace StatusControls

// ---- status card --------------------------------------------------------------------------------

AnimeStatusCard::AnimeStatusCard(AnimePtr anime, QWidget* parent) : QWidget(parent), anime_(std::move(anime))
{
    setObjectName(QStringLiteral("animeStatusCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(new DescriptionShareButton(this));
    top->addWidget(new DescriptionFavoriteButton(this));
    auto* topHost = new QWidget(this);
    topHost->setLayout(top);
    topHost->setFixedHeight(100);
    col->addWidget(topHost);
    header_ = new QLabel(this);
    header_->setTextFormat(Qt::PlainText);
    header_->setFixedHeight(60);
    col->addWidget(header_);
    progress_ = new QWidget(this);
    progress_->setFixedHeight(4);
    progress_->setObjectName(QStringLiteral("statusProgress"));
    col->addWidget(progress_);
    auto* gridHost = new QWidget(this);
    auto* grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = new QPushButton(gridHost);
        buttons_[i]->setMinimumHeight(85);
        grid->addWidget(buttons_[i], 0, i);
        connect(buttons_[i], &QPushButton::clicked, this, [this, i] { tapColumn(i); });
    }
    panel_ = new QWidget(gridHost);
    panel_->setObjectName(QStringLiteral("markPanel"));
    panel_->setAutoFillBackground(true);
    panelOpacity_ = new QGraphicsOpacityEffect(panel_);
    panelOpacity_->setOpacity(0.0);
    panel_->setGraphicsEffect(panelOpacity_);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kPanelFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, panelOpacity_,
            [effect = panelOpacity_](const QVariant& v) { effect->setOpacity(v.toDouble()); });
    auto* prow = new QHBoxLayout(panel_);
    QPointer<AnimeStatusCard> self = this;
    auto dragging = [self](int, double value, double) {
        if (self)
            self->dragMark(int(value));
    };
    auto completed = [self](int, double value, double) {
        if (!self)
            return;
        self->dragMark(int(value));
        self->releaseMark();
    };
    slider_ = new MarkSlider(0.0, dragging, completed, panel_);
    valueLabel_ = new QLabel(panel_);
    valueLabel_->setFixedWidth(50);
    prow->addWidget(slider_, 1);
    prow->addWidget(valueLabel_);
    grid->addWidget(panel_, 0, 1, 1, 3);
    col->addWidget(gridHost);
    refresh();
}

std::shared_ptr<AnimeProvider> AnimeStatusCard::holder() const
{
    return AnimeProviderScope::maybeOf(this);
}

void AnimeStatusCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!connected_)
        if (auto h = holder()) {
            connected_ = true;
            connect(h.get(), &ChangeNotifier::changed, this, &AnimeStatusCard::refresh);
        }
    refresh();
}

void AnimeStatusCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setVisible(SizeExtensions::isLg(qreal(window()->width())) || window() == this);
}

QString AnimeStatusCard::header() const
{
    if (!anime_->userState)
        return QStringLiteral("Добавить в список");
    QString label = stateString(*anime_->userState).toUpper();
    if (*anime_->userState == UserAnimeState::completed)
        label += QStringLiteral(" ★ ") + QString::number(anime_->userRating.value_or(0));
    return QStringLiteral("В моём списке: ") + label;
}

void AnimeStatusCard::refresh()
{
    auto h = holder();
    const AnimePtr a = h ? h->anime : anime_;
    anime_ = a;
    const bool busy = h && h->isStatusChanging;
    const bool user = signedIn();
    header_->setText(header());
    progress_->setStyleSheet(busy ? QStringLiteral("background: #888") : QString());
    const auto state = a->userState;
    // A closing panel keeps the open layout until its close animation has run.
    const bool shownOpen = panelOpen_ || (closeTimer_ && closeTimer_->isActive());
    buttons_[0]->setText(shownOpen ? QStringLiteral("CLOSE") : QStringLiteral("COMPLETE"));
    buttons_[1]->setText(state == UserAnimeState::planToWatch ? QStringLiteral("UNPLAN") : QStringLiteral("PLAN"));
    buttons_[2]->setText(state == UserAnimeState::banned ? QStringLiteral("UNBAN") : QStringLiteral("BAN"));
    buttons_[3]->setText(QStringLiteral("SUGGEST"));
    buttons_[1]->setEnabled(!busy || !user);
    buttons_[2]->setEnabled(!busy || !user);
    for (int i = 1; i < 4; ++i)
        buttons_[i]->setVisible(!shownOpen);
    for (QPushButton* b : buttons_)
        b->setProperty("dimmed", !user);
    panel_->setVisible(shownOpen);
    valueLabel_->setText(QString::number(value_));
}

void AnimeStatusCard::tapColumn(int column)
{
    if (!signedIn()) {
        guestSnack();
        return;
    }
    auto h = holder();
    if (!h)
        return;
    switch (column) {
    case 0:
        if (panelOpen_) {
            closePanel();
            break;
        }
        panelOpen_ = true;
        if (closeTimer_)
            closeTimer_->cancel();
        value_ = int(h->anime->userRating.value_or(0));
        slider_->setValue(double(value_));
        fadePanel(1.0);
        refresh();
        break;
    case 1:
        if (h->isStatusChanging)
            return;
        if (h->anime->userState == UserAnimeState::planToWatch)
            spawn(h->removeStatus());
        else
            spawn(h->setStatus(UserAnimeState::planToWatch));
        break;
    case 2:
        if (h->isStatusChanging)
            return;
        if (h->anime->userState == UserAnimeState::banned)
            spawn(h->removeStatus());
        else
            spawn(h->setStatus(UserAnimeState::banned));
        break;
    case 3:
        h->openSuggestDialog();
        break;
    }
}

void AnimeStatusCard::dragMark(int value)
{
    if (!signedIn())
        return;
    value_ = value;
    valueLabel_->setText(QString::number(value_));
}

void AnimeStatusCard::releaseMark()
{
    if (!signedIn()) {
        guestSnack();
        return;
    }
    auto h = holder();
    if (!h)
        return;
    if (StatusControls::onMarkReleased(value_, h->anime->userRating) == StatusControls::MarkRelease::nothing)
        return;
    applyMark(h, value_);
    closePanel();
}

void AnimeStatusCard::closePanel()
{
    panelOpen_ = false;
    fadePanel(0.0);
    // The card keeps its open layout while the panel runs back, then lays out closed.
    if (closeTimer_)
        closeTimer_->cancel();
    QPointer<AnimeStatusCard> self = this;
    closeTimer_ = Clock::instance().schedule(kPanelMs, this, [self] {
        if (self)
            self->refresh();
    });
    refresh();
}

void AnimeStatusCard::fadePanel(double to)
{
    // The panel ignores touches while it is closed or closing.
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents, to == 0.0);
    fade_->stop();
    fade_->setStartValue(panelOpacity_->opacity());
    fade_->setEndValue(to);
    fade_->start();
}

// ---- speed dial ---------------------------------------------------------------------------------

SpeedDialMarkSlider::SpeedDialMarkSlider(std::shared_ptr<AnimeProvider> holder, StatusDialFlag* dial, QWidget* parent)
    : QWidget(parent), holder_(holder), dial_(dial)
{
    setFixedSize(200, 60);
    value_ = holder ? int(holder->anime->userRating.value_or(0)) : 0;
    auto* row = new QHBoxLayout(this);
    label_ = new QLabel(QString::number(value_), this);
    label_->setFixedWidth(40);
    row->addWidget(label_);
    QPointer<SpeedDialMarkSlider> self = this;
    auto dragging = [self](int, double value, double) {
        if (self)
            self->drag(int(value));
    };
    auto completed = [self](int, double value, double) {
        if (!self)
            return;
        self->drag(int(value));
        self->release();
    };
    slider_ = new MarkSlider(double(value_), dragging, completed, this);
    row->addWidget(slider_, 1);
}

void SpeedDialMarkSlider::drag(int value)
{
    value_ = value;
    label_->setText(QString::number(value_));
}

void SpeedDialMarkSlider::release()
{
    auto h = holder_.lock();
    if (!h)
        return;
    if (StatusControls::onMarkReleased(value_, h->anime->userRating) == StatusControls::MarkRelease::nothing)
        return; // the dial stays open
    applyMark(h, value_);
    if (dial_)
        dial_->setValue(false);
}

AnimeStatusSpeedDial::AnimeStatusSpeedDial(TabController* tabs, StatusDialFlag* dial, QWidget* parent)
    : QWidget(parent), tabs_(tabs), dial_(dial)
{
    setObjectName(QStringLiteral("animeStatusSpeedDial"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    panel_ = new QWidget(this);
    auto* pcol = new QVBoxLayout(panel_);
    for (int i = 0; i < 4; ++i) {
        if (i == 2) {
            children_[i] = nullptr;
            continue;
        }
        children_[i] = new QPushButton(panel_);
        pcol->addWidget(children_[i], 0, Qt::AlignRight);
    }
    connect(children_[0], &QPushButton::clicked, this, [this] {
        if (auto h = holder()) {
            if (h->anime->userState == UserAnimeState::planToWatch)
                spawn(h->removeStatus());
            else
                spawn(h->setStatus(UserAnimeState::planToWatch));
        }
    });
    connect(children_[1], &QPushButton::clicked, this, [this] {
        if (auto h = holder()) {
            if (h->anime->userState == UserAnimeState::banned)
                spawn(h->removeStatus());
            else
                spawn(h->setStatus(UserAnimeState::banned));
        }
    });
    connect(children_[3], &QPushButton::clicked, this, [this] {
        if (auto h = holder())
            h->openSuggestDialog();
    });
    col->addWidget(panel_);
    main_ = new QPushButton(QStringLiteral("+"), this);
    main_->setObjectName(QStringLiteral("speedDialButton"));
    main_->setFixedSize(56, 56);
    main_->setStyleSheet(QStringLiteral("QPushButton { border-radius: 28px; font-size: 26px; background: %1; color: %2; }")
                             .arg(MyTheme::current().accentColor.name(), MyTheme::current().backgroundColor.name()));
    col->addWidget(main_, 0, Qt::AlignRight);
    connect(main_, &QPushButton::clicked, this, &AnimeStatusSpeedDial::toggle);
    if (dial_)
        connect(dial_, &StatusDialFlag::changed, this, [this] { refresh(); });
    if (tabs_)
        connect(tabs_, &TabController::indexChanged, this, &AnimeStatusSpeedDial::updateVisibility);
    if (parent)
        parent->installEventFilter(this);
    panel_->hide();
    QWidget::setVisible(false);
}

std::shared_ptr<AnimeProvider> AnimeStatusSpeedDial::holder() const
{
    return AnimeProviderScope::maybeOf(this);
}

bool AnimeStatusSpeedDial::isOpen() const
{
    return dial_ && dial_->value();
}

void AnimeStatusSpeedDial::toggle()
{
    auto h = holder();
    if (!dial_ || (h && h->isStatusChanging))
        return;
    dial_->setValue(!dial_->value());
}

void AnimeStatusSpeedDial::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!connected_)
        if (auto h = holder()) {
            connected_ = true;
            connect(h.get(), &ChangeNotifier::changed, this, &AnimeStatusSpeedDial::refresh);
        }
    refresh();
}

bool AnimeStatusSpeedDial::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        updateVisibility();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void AnimeStatusSpeedDial::updateVisibility()
{
    const qreal width = window() ? window()->width() : 0;
    const bool show = signedIn() && StatusControls::dialVisible(width, tabs_ ? tabs_->index() : 1);
    shown_ = show;
    setVisible(show);
    if (show)
        place();
}

void AnimeStatusSpeedDial::place()
{
    if (!parentWidget())
        return;
    adjustSize();
    const QSize s = sizeHint();
    const QRect pr = parentWidget()->rect();
    setGeometry(pr.right() - s.width() - 16, pr.bottom() - s.height() - 16, s.width(), s.height());
    raise();
}

void AnimeStatusSpeedDial::refresh()
{
    auto h = holder();
    const bool busy = h && h->isStatusChanging;
    setAttribute(Qt::WA_TransparentForMouseEvents, busy);
    main_->setText(busy ? QStringLiteral("…") : QStringLiteral("+"));
    const auto state = h ? h->anime->userState : std::nullopt;
    children_[0]->setText(state == UserAnimeState::planToWatch ? QStringLiteral("UNDO") : QStringLiteral("PLAN"));
    children_[1]->setText(state == UserAnimeState::banned ? QStringLiteral("UNDO") : QStringLiteral("BAN"));
    children_[3]->setText(QStringLiteral("СОВЕТОВАТЬ"));
    const bool open = isOpen();
    if (open && !mark_ && h) {
        mark_ = new SpeedDialMarkSlider(h, dial_, panel_);
        static_cast<QVBoxLayout*>(panel_->layout())->insertWidget(2, mark_, 0, Qt::AlignRight);
    } else if (!open && mark_) {
        mark_->deleteLater();
        mark_ = nullptr;
    }
    panel_->setVisible(open);
    place();
}
