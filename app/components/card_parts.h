#pragma once
// The small painted parts of the title cards. Each is a painter (cards draw many of them, so they
// are not widgets): it measures itself and paints at a given place.
//   CornerNumber   the place label in a card's top-left corner: number + 1 on 0xC5234863, or two
//                  blanks on faint black (the skeleton form)
//   KindBox        the kind name in the kind colour inside an outline of the same colour
//   EpisodeCounter the episode icon and a text; EpisodeCounterCard puts it on the dark chip
//   CardUserMark   the completed-list tab with the user's mark
//   DisabledPosterEffect  the grey, dimmed, inner-shadowed look of a disabled card's poster
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

#include "components/icons/app_icons.h"

class QPainter;

struct CornerNumber {
    static constexpr QRgb kColor = 0xC5234863;
    static constexpr qreal kRadius = 8;
    // The label's text: number + 1, or two blanks without a number.
    static QString text(std::optional<int> number);
    static QSizeF size(std::optional<int> number, bool smallWindow);
    static void paint(QPainter& p, QPointF topLeft, std::optional<int> number, bool smallWindow);
};

struct KindBox {
    static constexpr qreal kBorder = 1.4;
    static constexpr qreal kRadius = 6;
    static constexpr qreal kTextSize = 14;
    // The text shown (empty for an id without an entry) and its colour (transparent without one).
    static QString text(std::optional<qint64> kindId);
    static QColor color(std::optional<qint64> kindId);
    static QSizeF size(std::optional<qint64> kindId);
    // `colorOverride`: the skeleton form draws the name in the skeleton colour.
    static void paint(QPainter& p, QPointF topLeft, std::optional<qint64> kindId,
                      std::optional<QColor> colorOverride = std::nullopt);
};

struct EpisodeCounter {
    static constexpr qreal kIconSize = 17;
    static constexpr qreal kGap = 4;
    static constexpr qreal kTextSize = 16;
    static QSizeF size(const QString& text);
    static void paint(QPainter& p, QPointF topLeft, const QString& text, const QColor& color,
                      const AppIconData& icon = AppIcons::episodes());
};

struct EpisodeCounterCard {
    static constexpr QRgb kChipColor = 0xFF0C0C0F;
    static constexpr QRgb kTextColor = 0xFFE0E0E0;
    static constexpr qreal kInset = 8;
    static QSizeF size(const QString& text, bool smallWindow);
    // `chip` / `content` override the colours (the skeleton form).
    static void paint(QPainter& p, QPointF topLeft, const QString& text, bool smallWindow,
                      std::optional<QColor> chip = std::nullopt, std::optional<QColor> content = std::nullopt);
};

struct CardUserMark {
    static constexpr qreal kIconSize = 14;
    static constexpr qreal kTextSize = 14;
    static QSizeF size(const QString& text);
    // Paints the tab with its bottom-left corner at `bottomLeft`.
    static void paint(QPainter& p, QPointF bottomLeft, const QString& text);
};

struct DisabledPosterEffect {
    static constexpr qreal kOpacity = 0.55;
    static constexpr qreal kShadowBlur = 14;
    // The poster picture turned grey (luminance rows 0.2126, 0.7152, 0.0722; alpha kept).
    static QImage greyed(const QImage& image);
    // Paints the inner shadow over a poster in `rect` (the card radius).
    static void paintInnerShadow(QPainter& p, const QRectF& rect, qreal radius, bool lightTheme);
};
