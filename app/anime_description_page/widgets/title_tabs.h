#pragma once
// The title page's three tabs: player (0), description (1), comments (2). One TabController of this
// length exists on every window size; the small layout shows its pages, wider layouts only read the
// index.

struct TitleTabs {
    static constexpr int kPlayerTab = 0;
    static constexpr int kDescriptionTab = 1;
    static constexpr int kCommentsTab = 2;
    static constexpr int kCount = 3;
};
