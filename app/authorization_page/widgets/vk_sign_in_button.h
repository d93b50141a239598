#pragma once
// VkSignInButton: the VK ID button of the sign-in hub: a raised button in VK blue (0xFF0077FF) with
// a 40 × 40 box (the white VK mark, or a white spinner while a VK sign-in runs) and the text
// "VK ID" in white, 16 px bold. The box keeps its size in both states, so the text never moves. A
// press always runs the operation, also while loading: the sign-in flow ignores presses while busy.
//
// AuthSpinner: the small indeterminate spinner of the sign-in buttons, in any colour, with round
// stroke ends.
#include <QColor>
#include <QWidget>
#include <functional>

#include "components/buttons/kit_button.h"

class KitText;

class AuthSpinner : public QWidget {
    Q_OBJECT
public:
    AuthSpinner(QColor color, double diameter, double strokeWidth = 4, QWidget* parent = nullptr);
    ~AuthSpinner() override;
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void stop();
    QColor color_;
    double diameter_;
    double stroke_;
    int tickerId_ = 0;
};

class VkSignInButton : public KitButton {
    Q_OBJECT
public:
    static constexpr QRgb kColor = 0xFF0077FF;
    static constexpr int kBoxSize = 40;

    explicit VkSignInButton(std::function<void()> onPressed, bool loading = false, QWidget* parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    // The 40 × 40 box of the mark or the spinner, and the spinner in it.
    QWidget* markBox() const { return box_; }
    AuthSpinner* spinner() const { return spinner_; }
    KitText* label() const { return label_; }

private:
    QWidget* box_ = nullptr;
    AuthSpinner* spinner_ = nullptr;
    QWidget* mark_ = nullptr;
    KitText* label_ = nullptr;
    bool loading_ = false;
};
