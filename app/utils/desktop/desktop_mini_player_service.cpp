/*
 * Asks the runner for the mini player window and mirrors its state in active_. That flag changes
 * through setActive() alone, whether the news comes as a reply to enter() or exit() or as a
 * "miniPlayerChanged" event. The side bar is reached through two callbacks from the shell, and
 * enter() remembers its state so that exit() or a failed enter can bring it back.
 */
#include "utils/desktop/desktop_mini_player_service.h"

#include <QVariantMap>

#include "utils/desktop/desktop_channel.h"

namespace desktop_mini_player_detail {
DesktopChannel& channel()
{
    static DesktopChannel* c = new DesktopChannel(QString::fromLatin1(DesktopMiniPlayerService::kChannel));
    return *c;
}

DesktopMiniPlayerService::SideBar& sideBar()
{
    static auto* s = new DesktopMiniPlayerService::SideBar;
    return *s;
}

bool sideBarShown()
{
    auto& s = sideBar();
    // Without a callback the side bar counts as hidden, so enter() remembers false and nothing
    // later asks to show it.
    return s.isShown ? s.isShown() : false;
}

void showSideBar(bool shown)
{
    if (auto& s = sideBar(); s.setShown)
        s.setShown(shown);
}
} // namespace desktop_mini_player_detail

void DesktopMiniPlayerService::setSideBar(SideBar sideBar)
{
    // The callbacks are kept until exit, so whatever they capture must live as long, or be let go
    // by another setSideBar().
    desktop_mini_player_detail::sideBar() = std::move(sideBar);
}

DesktopMiniPlayerService& DesktopMiniPlayerService::instance()
{
    // Never destroyed: process-wide state that lives until exit.
    static DesktopMiniPlayerService* service = new DesktopMiniPlayerService;
    return *service;
}

bool DesktopMiniPlayerService::isActive()
{
    return instance().active_;
}

void DesktopMiniPlayerService::setActive(bool active)
{
    // The reply and the event may both report one change; the second to arrive stops here and
    // emits nothing.
    if (active_ == active)
        return;
    active_ = active;
    emit isActiveChanged(active);
}

void DesktopMiniPlayerService::ensureInitialized()
{
    desktop_mini_player_detail::channel().ensureHandler([](const QString& method, const QVariant& args) {
        if (method == u"miniPlayerChanged") {
            const QVariant value = args.toMap().value(QStringLiteral("isMiniPlayer"));
            // A missing or non-boolean value leaves the flag as it is.
            if (value.typeId() == QMetaType::Bool)
                instance().setActive(value.toBool());
        }
        // Every call gets an empty success, method names we do not handle included.
        return embedder::MethodResult::success();
    });
}

int DesktopMiniPlayerService::enterRequests()
{
    return instance().enterRequests_;
}

QCoro::Task<void> DesktopMiniPlayerService::enter()
{
    using namespace desktop_mini_player_detail;
    ensureInitialized();
    auto& self = instance();
    ++self.enterRequests_;
    // Read before the side bar is hidden: afterwards it would report hidden, and nothing would
    // bring the bar back.
    self.sideBarWasShown_ = sideBarShown();
    showSideBar(false);
    QVariantMap args{
        {QStringLiteral("enabled"), true},
        {QStringLiteral("width"), kWidth},
        {QStringLiteral("height"), kHeight},
    };
    const auto answer = co_await channel().call("setEnabled", args);
    // Any success counts as agreement, whatever value it carries.
    if (answer) {
        self.setActive(true);
    } else if (self.sideBarWasShown_ && !self.active_) {
        // The window did not change: the page keeps its normal form, side bar included.
        showSideBar(true);
    }
}

QCoro::Task<void> DesktopMiniPlayerService::exit()
{
    using namespace desktop_mini_player_detail;
    ensureInitialized();
    QVariantMap args{{QStringLiteral("enabled"), false}};
    // The answer is not looked at: the flag is cleared and the side bar restored even when the
    // call fails.
    co_await channel().call("setEnabled", args);
    auto& self = instance();
    self.setActive(false);
    if (self.sideBarWasShown_)
        showSideBar(true);
}

QCoro::Task<void> DesktopMiniPlayerService::beginDrag(QPointF offset)
{
    if (!isActive())
        co_return;
    QVariantMap args{{QStringLiteral("dx"), offset.x()}, {QStringLiteral("dy"), offset.y()}};
    co_await desktop_mini_player_detail::channel().call("beginDrag", args);
}

QCoro::Task<void> DesktopMiniPlayerService::beginResize(int edgeMask)
{
    if (!isActive())
        co_return;
    // Edges combine as bits: the lower right corner is 4 + 8 = 12.
    QVariantMap args{{QStringLiteral("edge"), edgeMask}};
    co_await desktop_mini_player_detail::channel().call("beginResize", args);
}

void DesktopMiniPlayerService::resetForTests()
{
    auto& self = instance();
    // Listeners are told when the flag was set. The side-bar callbacks and enterRequests_ stay as
    // they are.
    self.setActive(false);
    self.sideBarWasShown_ = false;
}
