#pragma once
// AliveLogo: the animated product logo at the top of the sign-in hub, the login page and the
// registration page. A 340 × 340 square: the large logo (230 × 230, lifted 42 px) with five blobs
// of the page's background colour slowly growing and shrinking over it, everything seen through an
// 18 px blur, and on top of that, sharp, the small logo (160 × 160) with the caption under it.
//
// While the logo is shown, each blob runs a loop: pick a new size (small after large, large after
// small), let it grow or shrink there linearly over 4 s, wait 1.5 to 4 s, repeat. Blobs 1 and 3
// start at once, 2 and 4 a second later, 5 a second after that. Hiding the logo (its page covered)
// or disposing it ends the loops at their next step; showing it again starts them anew. Waits use
// the injectable clock.
//
// The blurred layer is rendered into a cached image: again only while a blob animates, at most
// about 30 times a second, and only for the logo's own square.
//
// Where the page has less free height than the square (a short window), the logo takes what there
// is, down to the height of the small logo with its caption: the square stays centred and its
// blurred top and bottom edges are cut off.
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>
#include <QWidget>
#include <QCoroTask>
#include <array>
#include <functional>
#include <optional>

// The size of one blob in logical pixels.
struct RandomSize {
    double height = 40;
    double width = 40;
};

class AliveLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 340;
    static constexpr int kBigLogo = 230;
    static constexpr int kSmallLogo = 160;
    static constexpr int kBlobCount = 5;
    static constexpr int kResizeMs = 4000;
    static constexpr double kBlurSigma = 18;
    // Where the logo image comes from.
    static QString logoResource() { return QStringLiteral(":/images/true_logo.svg"); }

    // `caption` (taken over) goes under the small logo; none: the text "VELMORA". `seed` fixes the
    // random sizes (tests); none draws a seed.
    explicit AliveLogo(QWidget* caption = nullptr, QWidget* parent = nullptr, std::optional<quint32> seed = std::nullopt);
    ~AliveLogo() override;

    // The next size of a blob whose current size is `current`: height above 65 → 20…59 high and
    // wide; otherwise 50…134 high and 50…139 wide.
    static RandomSize sizeRandomizer(const RandomSize& current, QRandomGenerator& random);

    // The size each blob is heading for, and the size drawn now (mid-animation).
    RandomSize blobTarget(int blob) const;
    RandomSize drawnBlob(int blob) const;
    // Whether the resize loop of `blob` (0-based) has started at least once.
    bool loopStarted(int blob) const;
    bool isDisposed() const { return disposed_; }
    QWidget* caption() const { return caption_; }
    // How often the blurred layer was rendered (diagnostics and tests).
    int blurCount() const { return blurCount_; }

    // Ends the loops (they stop at their next step); also done by the destructor.
    void dispose();

    // Hears every loop start, before the blob's first new size (tests): (logo, 0-based blob).
    using LoopObserver = std::function<void(const AliveLogo* logo, int blob)>;
    static void setLoopObserver(LoopObserver observer);

    QSize sizeHint() const override { return {kSize, kSize}; }
    QSize minimumSizeHint() const override { return {kSize, leastHeight()}; }
    // The least height: the small logo and the caption with the gaps around them.
    int leastHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Blob {
        RandomSize from;
        RandomSize target;
        qint64 startMs = 0;
        bool started = false;
    };

    bool running(int generation) const;
    QCoro::Task<void> startTask(int generation);
    QCoro::Task<void> resizeLoop(int blob, int generation);
    void startLoop(int blob, int generation);
    void setBlobTarget(int blob, RandomSize size);
    bool animating() const;
    void ensureTicker();
    void stopTicker();
    void onFrame(qint64 nowMs);
    void renderUnderLayer();
    QRectF blobRect(int blob, const RandomSize& size) const;
    void placeCaption();
    int captionHeight() const;
    // Top of the 340 × 340 square in the widget (negative when the widget is lower than the square).
    double squareTop() const { return (height() - kSize) / 2.0; }

    QRandomGenerator random_;
    std::array<Blob, kBlobCount> blobs_{};
    bool disposed_ = false;
    int generation_ = 0;
    bool loopsRunning_ = false;
    QPointer<QWidget> caption_;
    QImage underLayer_;
    bool dirty_ = true;
    qint64 lastRenderMs_ = -1;
    int blurCount_ = 0;
    int tickerId_ = 0;
};
