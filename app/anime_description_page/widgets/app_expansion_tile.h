#pragma once
// A collapsible section card whose header floats over its scrolling content (the title page's
// "Похожие" and "Связанные", the catalogue's genre filter, the profile's sections).
//
// What the user sees: a header (leading icon, a gap of 16, the title; a downward chevron on the
// right that turns half a turn as the tile opens) over the content, which is revealed from the top
// over 200 ms (ease-in) and scrolls under the header when the tile's height is bounded. The header
// text and icons turn from the body colour to the accent colour as the tile opens; on small
// windows the header fades downwards over the content, on wider ones it is a frosted panel (opacity
// 0.4 when translucent, else 1) and the tile has a thin outline unless given its own decoration.
//
// Contract: a tap on the header toggles; setExpanded with the current flag does nothing;
// onExpansionChanged gets the new flag at the start of the animation. The content is built (by the
// children factory) only while the tile is open or animating; a closing tile keeps it until the
// reverse animation ends. A tile created open shows its content at once, chevron up, without an
// animation.
#include <QColor>
#include <QList>
#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "components/icons/app_icons.h"

class QVariantAnimation;
class SmoothScrollArea;

struct AppExpansionTileOptions {
    AppIconData leading;
    QString title;
    std::function<void(bool expanded)> onExpansionChanged;
    // Builds the content when the tile opens.
    std::function<QList<QWidget*>()> children;
    // Replaces the default outer background (no outline is drawn then).
    std::optional<QColor> decoration;
    bool initiallyExpanded = false;
    double headerHeight = 56;
    std::optional<double> headerPadding;
    bool translucentHeader = false;
};

class AppExpansionTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;
    static constexpr double kDefaultHeaderPadding = 24;
    static constexpr double kLeadingGap = 16;
    static constexpr double kChevronSize = 18;
    static constexpr double kRadius = 10;
    static constexpr double kOutlineWidth = 1.5;

    using Options = AppExpansionTileOptions;
    explicit AppExpansionTile(Options options, QWidget* parent = nullptr);
    ~AppExpansionTile() override;

    void toggle();
    // Opens or closes; nothing when `expanded` is the current flag.
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    // 0 closed … 1 open (the controller), and through the ease-in curve.
    double controllerValue() const { return t_; }
    double easedValue() const;
    double iconTurns() const { return 0.5 * easedValue(); }
    bool isAnimating() const;
    // The content column while built, else null.
    QWidget* content() const { return column_; }
    QWidget* header() const { return header_; }
    // The title as the header shows it now: one line when it fits; otherwise wrapped between words
    // into the lines the header's height holds, the last one cut with an ellipsis.
    QStringList titleLines() const;
    // The same rule for a title box `width` × `height` in `font`.
    static QStringList wrapTitle(const QString& title, const QFont& font, double width, double height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class AppExpansionTileHeader;
    friend class AppExpansionTileBorder;
    void buildContent();
    void dropContent();
    void setValue(double t);
    void relayout();
    bool smallWindow() const;
    QColor headerColor() const;
    QColor iconColor() const;

    Options options_;
    bool expanded_;
    double t_;
    QWidget* header_ = nullptr;
    QWidget* border_ = nullptr;
    SmoothScrollArea* scroll_ = nullptr;
    QPointer<QWidget> column_;
    QPointer<QVariantAnimation> animation_;
};
