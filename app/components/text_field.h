#pragma once
// AppTextField: the one-line form field of the sign-in and settings forms: an outlined box with the
// theme's corner radius (error colour with an error, accent colour while focused, the input border
// colour otherwise), a label that sits inside while the field is empty and unfocused and floats on
// the border otherwise, an optional leading icon, and the error text under the box.
//
// The text lives in the caller's controller (the QLineEdit given, or the field's own); the caller
// passes label, error and callbacks and calls the setters again on change. A press outside the
// focused field runs `onTapOutside` (by default: the field gives up its focus).
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "components/icons/app_icons.h"

class KitText;

class AppTextField : public QWidget {
    Q_OBJECT
public:
    explicit AppTextField(QLineEdit* controller = nullptr, QWidget* parent = nullptr);
    ~AppTextField() override;

    QLineEdit* controller() const { return edit_; }
    QString text() const { return edit_->text(); }

    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setErrorText(const std::optional<QString>& error);
    std::optional<QString> errorText() const { return error_; }
    void setPrefixIcon(const std::optional<AppIconData>& icon, double size = 24);
    void setObscureText(bool obscure);
    void setFieldEnabled(bool enabled);
    // Longer input is cut (an input formatter).
    void setMaxLength(int length);
    void setOnSubmitted(std::function<void(const QString&)> onSubmitted);
    void setOnTapOutside(std::function<void()> onTapOutside);
    // Presses this test accepts (global position) count as inside the field too: a dropdown that
    // belongs to the field, whose rows are chosen with the mouse.
    void setTapInsideTest(std::function<bool(const QPointF& global)> inside);

    // Colour of the outline as drawn now.
    QColor borderColor() const;

    QSize sizeHint() const override;
    // The outlined box, below the room the floating label takes.
    QRectF boxRect() const;
    QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();
    void placeChildren();
    bool labelFloats() const;

    QPointer<QLineEdit> edit_;
    QString label_;
    std::optional<QString> error_;
    std::optional<AppIconData> prefixIcon_;
    double prefixSize_ = 24;
    std::function<void(const QString&)> onSubmitted_;
    std::function<void()> onTapOutside_;
    std::function<bool(const QPointF&)> tapInside_;
    bool watchingApp_ = false;
};
