#pragma once
// The application root: shows the splash until the first-frame work has ended, then cross-fades
// (400 ms) to the main shell for the rest of the run. It also keeps the runner's title bar in the
// colours of the selected theme.
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "utils/async.h"

class QStackedLayout;
class ProviderContainer;
struct MyTheme;

class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(ProviderContainer& container, QWidget* parent = nullptr);
    ~MyApp() override;

    bool isReady() const { return isReady_; }
    // The main shell once shown (keyed "main_app"), else nullptr; the splash is keyed "splash_app".
    QWidget* mainShell() const { return mainShell_; }
    QWidget* splashShell() const { return splash_; }
    // True while the splash-to-main cross-fade runs.
    bool isFading() const { return fading_; }

    // Combined hash of a theme's title-bar colours (background and foreground as 32-bit ARGB, light flag).
    static size_t titleBarKey(const MyTheme& theme);
    std::optional<size_t> lastTitleBarKey() const { return titleBarKey_; }

    static constexpr int kFadeMs = 400;
    // How long after the fade the memory start-up freed goes back to the system (the first
    // screen's pictures arrive meanwhile).
    static constexpr int kReleaseStartupMemoryMs = 1000;
    static constexpr int kAdsTimeoutMs = 10'000;

signals:
    void ready();
    void titleBarSyncScheduled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void startFirstFrameWork();
    QCoro::Task<void> firstFrameWork();
    QCoro::Task<void> initializeAds();
    void rebuild();
    void syncWindowsTitleBar(const MyTheme& theme);
    void showMainShell();

    ProviderContainer& container_;
    AliveFlag alive_;
    QStackedLayout* stack_ = nullptr;
    QWidget* splash_ = nullptr;
    QPointer<QWidget> mainShell_;
    bool isReady_ = false;
    bool firstFrameStarted_ = false;
    bool fading_ = false;
    std::optional<size_t> titleBarKey_;
};
