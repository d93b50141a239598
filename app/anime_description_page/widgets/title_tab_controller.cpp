/*
 * Keeps the selected tab index clamped to 0..2 and emits indexChanged only on a real change, once
 * the new index and duration are stored.
 */
#include "anime_description_page/widgets/title_tab_controller.h"

#include <QtGlobal>

TitleTabController::TitleTabController(int initialIndex, QObject* parent)
    : QObject(parent), index_(qBound(0, initialIndex, kLength - 1))
{
}

void TitleTabController::animateTo(int index, int durationMs)
{
    index = qBound(0, index, kLength - 1);
    lastDurationMs_ = durationMs;
    if (index == index_)
        return;
    index_ = index;
    emit indexChanged(index_);
}
