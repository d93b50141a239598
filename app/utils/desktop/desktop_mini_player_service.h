#pragma once
// The compact always-on-top player window (channel "velmora/window_mini_player"). The window
// channel side arrives with the desktop window services; until then `enter` and `exit` only keep
// the requested state, so the player logic that opens the mini player can run and be observed.
#include <QCoroTask>

#include "anime_description_page/providers/player/engine/value_notifier.h"

class DesktopMiniPlayerService {
public:
    DesktopMiniPlayerService() = delete;

    // Whether the mini player window is showing (false at start).
    static ValueNotifier<bool>& isActive();
    static QCoro::Task<void> enter();
    static QCoro::Task<void> exit();
    // How many times `enter` was asked for in this run.
    static int enterRequests();
};
