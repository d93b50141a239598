#pragma once
// Layout size classes by logical width: small below 768 (phone shell), medium from 768 up to and
// including 1400 (desktop shell with its side bar), large above 1400 (end drawers dock as side
// panels). Exactly one class holds for any width.
#include <QSize>
#include <QSizeF>

namespace SizeExtensions {

inline constexpr qreal kMediumMinWidth = 768;  // first width of the medium class
inline constexpr qreal kMediumMaxWidth = 1400; // last width of the medium class

constexpr bool isSm(qreal width) { return width < kMediumMinWidth; }
constexpr bool isMd(qreal width) { return width >= kMediumMinWidth && width <= kMediumMaxWidth; }
constexpr bool isLg(qreal width) { return width > kMediumMaxWidth; }

inline bool isSm(const QSizeF& size) { return isSm(size.width()); }
inline bool isMd(const QSizeF& size) { return isMd(size.width()); }
inline bool isLg(const QSizeF& size) { return isLg(size.width()); }
inline bool isSm(const QSize& size) { return isSm(qreal(size.width())); }
inline bool isMd(const QSize& size) { return isMd(qreal(size.width())); }
inline bool isLg(const QSize& size) { return isLg(qreal(size.width())); }

} // namespace SizeExtensions
