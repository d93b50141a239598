/*
 * Blurs an image by averaging pixels over small boxes. gaussian() shrinks a copy when sigma is
 * large enough, takes three box sizes from boxesForGauss(), runs boxPass() along rows and then
 * columns for each, and scales the result back up. A running sum keeps the cost per pixel nearly
 * independent of the radius, and shrinking leaves fewer pixels to visit.
 */
#include "components/blur/kit_blur.h"

#include <cmath>
#include <vector>

namespace kit_blur_detail {

// Box sizes whose three passes approximate a Gaussian of `sigma`.
std::vector<int> boxesForGauss(double sigma, int n)
{
    // Sigma 3.5 with n = 3 gives sqrt(50), about 7.07, so wl is 7 and wu is 9; mIdeal is about
    // 2.9, so m is 3 and the sizes are 7, 7, 7.
    const double wIdeal = std::sqrt((12 * sigma * sigma / n) + 1);
    int wl = int(std::floor(wIdeal));
    // Sizes stay odd so that a box has a centre pixel and the image does not shift.
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4 * wl - 4);
    const int m = int(std::lround(mIdeal));
    std::vector<int> sizes;
    for (int i = 0; i < n; ++i)
        sizes.push_back(i < m ? wl : wu);
    return sizes;
}

// One box pass along rows (horizontal) or columns, with edge pixels repeated.
void boxPass(QImage& img, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    const int w = img.width(), h = img.height();
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    // Pixels are written in place, so the sums must read from this copy of the untouched line.
    std::vector<quint32> line;
    line.resize(size_t(len));
    const double scale = 1.0 / (2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        auto px = [&](int i) -> QRgb& {
            return horizontal ? reinterpret_cast<QRgb*>(img.scanLine(l))[i] : reinterpret_cast<QRgb*>(img.scanLine(i))[l];
        };
        for (int i = 0; i < len; ++i)
            line[size_t(i)] = px(i);
        auto at = [&](int i) { return line[size_t(std::clamp(i, 0, len - 1))]; };
        double a = 0, r = 0, g = 0, b = 0;
        for (int i = -radius; i <= radius; ++i) {
            const QRgb c = at(i);
            a += qAlpha(c);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
        }
        for (int i = 0; i < len; ++i) {
            px(i) = qRgba(int(r * scale + 0.5), int(g * scale + 0.5), int(b * scale + 0.5), int(a * scale + 0.5));
            const QRgb out = at(i - radius);
            const QRgb in = at(i + radius + 1);
            a += qAlpha(in) - qAlpha(out);
            r += qRed(in) - qRed(out);
            g += qGreen(in) - qGreen(out);
            b += qBlue(in) - qBlue(out);
        }
    }
}

} // namespace kit_blur_detail

namespace KitBlur {

QImage gaussian(const QImage& source, double sigma)
{
    if (source.isNull() || sigma < 0.3)
        return source;
    const double dpr = source.devicePixelRatio();
    // Sigma 7 gives factor 2, and the half-size copy is blurred with 3.5; below 5 the image keeps
    // its size.
    const int factor = std::max(1, int(std::floor(sigma / 2.5)));
    // Premultiplied channels can be averaged directly; otherwise the colour of transparent pixels
    // would bleed into their neighbours.
    QImage work = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize full = work.size();
    if (factor > 1)
        work = work.scaled(std::max(1, full.width() / factor), std::max(1, full.height() / factor), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    const double s = sigma / factor;
    for (int box : kit_blur_detail::boxesForGauss(s, 3)) {
        const int radius = (box - 1) / 2;
        kit_blur_detail::boxPass(work, radius, true);
        kit_blur_detail::boxPass(work, radius, false);
    }
    if (factor > 1)
        work = work.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    work.setDevicePixelRatio(dpr);
    return work;
}

} // namespace KitBlur
