/*
 * Keeps one process-wide set of widget makers and hands it out by reference. Installing replaces
 * the whole set and marks it real, while asking for it before that fills the same slot with plain
 * makers, so an early caller still has something to call.
 */
#include "user_profile_page/widgets/profile_title_widgets.h"

#include <QVBoxLayout>

#include "components/kit_text.h"
#include "utils/my_theme.h"

namespace profile_title_widgets_detail {

struct Installed {
    ProfileTitleWidgets widgets;
    bool real = false;
};

Installed& installed()
{
    // Built on the first call, so it is ready however early a registration runs.
    static Installed state;
    return state;
}

// The stand-ins of a section built before the registration ran: plain texts and empty boxes.
ProfileTitleWidgets standIns()
{
    // Every maker of the struct needs an entry here: calling an empty std::function throws
    // std::bad_function_call.
    ProfileTitleWidgets w;
    w.infoBox = [](const AppIconData&, const QString& label, const QString& value, std::optional<QColor>, int, QWidget* parent) {
        auto* box = new QWidget(parent);
        auto* v = new QVBoxLayout(box);
        v->addWidget(new KitText(value, MyTheme::current().bodyTextStyle, Qt::AlignHCenter, 1, box));
        v->addWidget(new KitText(label, MyTheme::current().secondaryTextStyle, Qt::AlignHCenter, 1, box));
        return box;
    };
    w.expansionTile = [](const ProfileTileSpec& spec, QWidget* parent) -> QWidget* {
        return new KitText(spec.title, MyTheme::current().bodyTextStyle, Qt::AlignLeft, 1, parent);
    };
    w.poster = [](const QString&, QWidget* parent) { return new QWidget(parent); };
    w.background = [](const QString&, QWidget* parent) { return new QWidget(parent); };
    w.slidingBackground = [](ScrollController*, QWidget* parent) { return new QWidget(parent); };
    w.openFullScreen = [](const QString&, const QString&) {};
    w.textPlaceholder = [](const QString&, qreal, QWidget* parent) { return new QWidget(parent); };
    return w;
}

} // namespace profile_title_widgets_detail

void ProfileTitleWidgets::install(ProfileTitleWidgets widgets)
{
    auto& state = profile_title_widgets_detail::installed();
    state.widgets = std::move(widgets);
    state.real = true;
}

const ProfileTitleWidgets& ProfileTitleWidgets::get()
{
    auto& state = profile_title_widgets_detail::installed();
    if (!state.real && !state.widgets.infoBox)
        state.widgets = profile_title_widgets_detail::standIns();
    return state.widgets;
}

bool ProfileTitleWidgets::installed()
{
    return profile_title_widgets_detail::installed().real;
}
