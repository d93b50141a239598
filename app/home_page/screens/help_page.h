#pragma once
// The help and about screen ("/help"): "Помощь / О нас" over a column of cards that slide in from
// their side (500 ms, ease-out): welcome, contacts (mail, VK, Telegram channel and chat: a tap
// opens the address, a 500 ms press copies it without opening, a failed open copies it), the
// platforms (hidden in review mode), the community rules, the end-user agreement, the notice to
// right holders, and the version tab (a tap copies "Версия приложения <version>"). Cards are 70 %
// of the width above 700 pixels, else 95 %, and round the corners facing the middle. Contact lines
// and platform cards whose address is not set in the build are left out.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class KitAnimationController;
class QVBoxLayout;

// One card attached to the left or right edge, sliding in from its side.
class HelpCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 32;
    HelpCard(QWidget* content, QWidget* parent = nullptr);
    void setSide(bool left);
    bool isLeft() const { return left_; }
    void setSlide(double offset); // in card widths, 1 → 0
    QWidget* content() const { return content_; }
    QRect cardRect() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    static int cardWidth(int available);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QWidget* content_;
    bool left_ = true;
    double slide_ = 0;
};

// A contact line: the label and the address; a tap opens `url`, a 500 ms press copies `copyText`.
class HelpContactLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    HelpContactLine(const QString& label, const QString& shown, const QString& url, const QString& copyText,
                    QWidget* parent = nullptr);
    QWidget* address() const { return address_; }
    void tap();
    void longPress();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString url_;
    QString copy_;
    QWidget* address_ = nullptr;
    class QTimer* press_ = nullptr;
    bool longPressed_ = false;
};

class HelpPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 500;
    static constexpr int kCardGap = 32;
    static constexpr int kTopGap = 128;

    explicit HelpPage(QWidget* parent = nullptr);

    QList<HelpCard*> cards() const { return cards_; }
    HelpCard* platformsCard() const { return platforms_; }
    HelpCard* rulesCard() const { return rules_; }
    QList<HelpContactLine*> contactLines() const { return contactLines_; }
    QWidget* versionTab() const { return version_; }
    // "Версия приложения <version> + <build> NOT WASM".
    static QString versionText(const QString& version, const QString& build);

private:
    void applyReviewMode();
    QVBoxLayout* column_ = nullptr;
    QList<HelpCard*> cards_;
    HelpCard* welcome_ = nullptr;
    HelpCard* contacts_ = nullptr;
    HelpCard* platforms_ = nullptr;
    HelpCard* rules_ = nullptr;
    HelpCard* eula_ = nullptr;
    HelpCard* holders_ = nullptr;
    QList<HelpContactLine*> contactLines_;
    QWidget* version_ = nullptr;
    QList<KitAnimationController*> controllers_;
    QList<QMetaObject::Connection> bindings_;
};

// Sets the screen builder of "/help".
void registerHelpScreens();
