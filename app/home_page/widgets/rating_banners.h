#pragma once
// The rating prompt's banners in the home screen's banner slot, chosen by AppRatingProvider:
// AskRatingBanner ("Нравится приложение?…"), AskTelegramBanner (the chat and channel invitation)
// and RelevantAdsBanner ("Меньше рекламы"). Each marks a banner as displayed when it is first
// shown (not when it is raised), grows to its height (200 ms) and becomes opaque 200 ms later
// (300 ms); dismissing fades it out, runs the holder's remove operation 200 ms later and collapses
// it at 300 ms. A step that comes after the banner has left the screen does nothing.
//
// The chat banner's buttons hand an invite link of the build to the browser; a link the system
// refuses leaves the banner in place and changes no preference. A link that is not set in the
// build has no button.
#include <QPointer>
#include <QWidget>
#include <functional>

class AppRatingProvider;
class KitAnimationController;
class QGraphicsOpacityEffect;

class HomePromptBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kGrowMs = 200;
    static constexpr qint64 kFadeMs = 300;
    static constexpr qint64 kRemoveDelayMs = 200;
    static constexpr qint64 kCollapseDelayMs = 300;

    HomePromptBanner(int height, AppRatingProvider* holder, QWidget* parent = nullptr);
    // Fades out, then runs `remove` (the holder's remove operation) and collapses.
    void dismiss(std::function<void()> remove);
    AppRatingProvider* holder() const { return holder_; }
    QSize sizeHint() const override;
    bool isDismissing() const { return dismissing_; }

protected:
    // The card's content, placed once by the subclass.
    void setContent(QWidget* content);
    virtual void markDisplayed();
    void showEvent(QShowEvent* event) override;

    QPointer<AppRatingProvider> holder_;

private:
    int targetHeight_;
    double heightFactor_ = 0;
    bool mounted_ = false;
    bool dismissing_ = false;
    KitAnimationController* grow_ = nullptr;
    KitAnimationController* fade_ = nullptr;
    QGraphicsOpacityEffect* opacity_ = nullptr;
};

class AskRatingBanner : public HomePromptBanner {
    Q_OBJECT
public:
    static constexpr int kHeight = 155;
    explicit AskRatingBanner(AppRatingProvider* holder = nullptr, QWidget* parent = nullptr);
};

class AskTelegramBanner : public HomePromptBanner {
    Q_OBJECT
public:
    static constexpr int kHeight = 170;
    explicit AskTelegramBanner(AppRatingProvider* holder = nullptr, QWidget* parent = nullptr);
    QWidget* chatButton() const { return chat_; }
    QWidget* channelButton() const { return channel_; }
    QWidget* closeButton() const { return close_; }

private:
    void openLink(const QString& link);
    QWidget* chat_ = nullptr;
    QWidget* channel_ = nullptr;
    QWidget* close_ = nullptr;
};

class RelevantAdsBanner : public HomePromptBanner {
    Q_OBJECT
public:
    static constexpr int kHeight = 200;
    explicit RelevantAdsBanner(AppRatingProvider* holder = nullptr, QWidget* parent = nullptr);

protected:
    void markDisplayed() override;
};
