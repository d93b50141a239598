#pragma once
// The square-cornered 80 × 80 avatar of the console's lists. Which picture a reference names:
//   "0" … "10"                 the built-in avatar of that number;
//   an http or https address   the network picture (fading in), or the "dead" picture when it
//                              cannot be loaded;
//   anything else              the "dead" picture (short texts that name no built-in avatar,
//                              addresses of other schemes, nothing at all).
#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

class KitAnimationController;

class AdminAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 80;

    enum class Source { BuiltIn, Network, Dead };
    static Source sourceOf(const QString& imageUrl);
    // The picture shown when nothing else can be: the bundled ":/images/velmora_dead.png".
    static QImage deadPicture(int size);

    explicit AdminAvatar(const QString& imageUrl, QWidget* parent = nullptr);
    Source source() const { return source_; }
    // A network picture failed: the dead picture shows.
    bool failed() const { return failed_; }
    bool hasPicture() const { return !picture_.isNull(); }
    QSize sizeHint() const override { return QSize(kSize, kSize); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Shows the shared picture of built-in avatar `builtIn` ("" for the dead picture).
    void showShared(const QString& builtIn);

    Source source_;
    QImage picture_;
    // Built-in and dead pictures: the reference they are shared under ("dead" for the latter).
    QString sharedKey_;
    QImage rounded_;
    bool failed_ = false;
    KitAnimationController* fade_ = nullptr;
};
