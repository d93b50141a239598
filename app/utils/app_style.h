#pragma once
// The application's widget style: Fusion with the theme's own text fields (outlined, corner
// radius 8, accent border when focused), check boxes (corner radius 4.5, accent fill with a tick in
// the panel colour), radio buttons (accent when selected) and popup menus (panel colour, corner
// radius 4). Values come from the current theme's ComponentTheme at paint time.
#include <QProxyStyle>

class AppStyle : public QProxyStyle {
public:
    AppStyle();

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    // Check-box and radio indicators are 18 pixels (at the default 13 the rounded corners make a
    // check box look round).
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

    // Whether `widget` is a stand-alone text field drawn by this style (not the editor inside a
    // spin box or combo box).
    static bool isThemedLineEdit(const QWidget* widget);
};
