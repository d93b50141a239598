#pragma once
// A plain-text label of the comment widgets whose colour is a role of the theme: it takes the
// colour of the current theme when made and again whenever a theme is applied (a palette set on a
// label by hand would keep the old theme's colour).
#include <QColor>
#include <QLabel>
#include <functional>

struct MyTheme;

class CommentLabel : public QLabel {
    Q_OBJECT
public:
    using ColourRole = std::function<QColor(const MyTheme& theme)>;

    CommentLabel(const QString& text, ColourRole colour, QWidget* parent = nullptr);
    // Another role (the colour changes at once).
    void setColourRole(ColourRole colour);
    // Keeps the text on one line: it shrinks from the label's font size by whole pixels down to
    // `minPixelSize` until it fits the label's width, and what still does not fit is cut with an
    // ellipsis (the whole text is then the tool tip).
    void setOneLineFit(int minPixelSize);
    QString fullText() const { return fullText_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColour();
    void fit();
    ColourRole colour_;
    bool applying_ = false;
    QString fullText_;
    int basePixelSize_ = 0;
    int minPixelSize_ = 0;
};
