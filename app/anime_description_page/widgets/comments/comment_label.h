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

protected:
    bool event(QEvent* event) override;

private:
    void applyColour();
    ColourRole colour_;
    bool applying_ = false;
};
