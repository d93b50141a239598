#pragma once
// VkWebCallbackPage: the page of the route "/auth/vk/callback". After its first frame it reads
// "code", "device_id" and "state" from the route's query and fails: this desktop client keeps no
// pending VK sign-in that a web callback could complete, so a complete callback means the session
// expired and an incomplete one is missing its parameters. It shows a spinner until then, and
// afterwards the message with a "Back to login" button that leaves "/auth" as the only route.
#include <QMap>
#include <QString>
#include <QWidget>
#include <optional>

class KitCircularProgress;
class KitText;
class AuthTextLink;

class VkWebCallbackPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kExpired = "VK login session expired. Please try again.";
    static constexpr const char* kMissing = "VK callback is missing required parameters.";
    static constexpr const char* kFailed = "VK callback failed.";

    explicit VkWebCallbackPage(QMap<QString, QString> query, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    std::optional<QString> errorMessage() const { return error_; }
    // The text shown under the spinner's place once failed.
    QString shownMessage() const;
    AuthTextLink* backButton() const { return back_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void start();
    void fail(const QString& message);
    void applyState();

    QMap<QString, QString> query_;
    bool busy_ = true;
    bool started_ = false;
    std::optional<QString> error_;
    KitCircularProgress* spinner_ = nullptr;
    QWidget* column_ = nullptr;
    KitText* message_ = nullptr;
    AuthTextLink* back_ = nullptr;
};
