#pragma once
// The desktop update card of the home screen's banner slot: the application's logo at the left;
// at the right the heading "НОВАЯ ВЕРСИЯ ПРИЛОЖЕНИЯ", "Версия <number>[+<build>]" when a number is
// known, the manifest's message on one line when there is one, and the "Скачать" button, which
// opens the download address in the browser. It follows the update holder in place.
#include <QPointer>
#include <QWidget>

class FittedText;
class KitText;
class SoftIconButton;
class UpdateProvider;

class UpdateCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 140;
    static constexpr int kLogoSize = 100;

    explicit UpdateCard(UpdateProvider* holder = nullptr, QWidget* parent = nullptr);

    // "Версия 0.4.9+591", or "" without a version number.
    static QString versionLine(const UpdateProvider& holder);
    KitText* versionLabel() const { return version_; }
    KitText* messageLabel() const { return message_; }
    SoftIconButton* downloadButton() const { return download_; }

private:
    void refresh();
    QPointer<UpdateProvider> holder_;
    FittedText* heading_ = nullptr;
    KitText* version_ = nullptr;
    KitText* message_ = nullptr;
    SoftIconButton* download_ = nullptr;
};
