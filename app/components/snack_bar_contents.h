#pragma once
// The contents of the standard snack bars (see SnackBars). Each reads its colours and text styles
// from the current theme when it is built.
#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
struct ThemeTextStyle;
class FittedText;

// A filled circle 20 × 20 with 10 pixels of space on its right.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    StatusDot(const QColor& color, QWidget* parent = nullptr);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

class SuccessIndicator : public StatusDot {
    Q_OBJECT
public:
    explicit SuccessIndicator(QWidget* parent = nullptr) : StatusDot(QColor(0x00, 0xE6, 0x76), parent) {}
};

class WarningIndicator : public StatusDot {
    Q_OBJECT
public:
    explicit WarningIndicator(QWidget* parent = nullptr) : StatusDot(QColor(0xFF, 0xEE, 0x58), parent) {}
};

class FailureIndicator : public StatusDot {
    Q_OBJECT
public:
    explicit FailureIndicator(QWidget* parent = nullptr) : StatusDot(QColor(0xFF, 0x17, 0x44), parent) {}
};

// Indicator, then the text in the body style.
class SuccessSnackBar : public QWidget {
    Q_OBJECT
public:
    explicit SuccessSnackBar(const QString& text, QWidget* parent = nullptr);
};

// Indicator, 8 pixels, the text fitted into the rest of the row (at most 2 lines).
class WarningSnackBar : public QWidget {
    Q_OBJECT
public:
    explicit WarningSnackBar(const QString& text, QWidget* parent = nullptr);
};

class ErrorSnackBar : public QWidget {
    Q_OBJECT
public:
    explicit ErrorSnackBar(const QString& text, QWidget* parent = nullptr);
};

class CopiedToClipboardSnackBar : public QWidget {
    Q_OBJECT
public:
    explicit CopiedToClipboardSnackBar(QWidget* parent = nullptr);
};

class OnlyForAuthorizedSnackBar : public QWidget {
    Q_OBJECT
public:
    explicit OnlyForAuthorizedSnackBar(QWidget* parent = nullptr);
};

class FavoriteAddedSnackBar : public QWidget {
    Q_OBJECT
public:
    explicit FavoriteAddedSnackBar(QWidget* parent = nullptr);
};

class FavoriteDubAddedSnackBar : public QWidget {
    Q_OBJECT
public:
    explicit FavoriteDubAddedSnackBar(QWidget* parent = nullptr);
};

class ExitSnackBar : public QWidget {
    Q_OBJECT
public:
    explicit ExitSnackBar(QWidget* parent = nullptr);
};

namespace snack_bar_contents {
// A word-wrapped label in `style`.
QLabel* styledLabel(const QString& text, const ThemeTextStyle& style, QWidget* parent);
// A label in the theme's body style (size 20).
QLabel* bodyLabel(const QString& text, QWidget* parent);
} // namespace snack_bar_contents
