#pragma once
// The password dialog's state, made once per run with the dialog. The three texts are secrets:
// they and their messages are emptied when the dialog closes, after a successful change and on
// every change of the signed-in account (which also forgets the success state and the server's
// message), and they never reach a log.
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "utils/async.h"
#include "utils/change_notifier.h"
#include "utils/text_editing_controller.h"

class AuthProvider;
class ProfileService;

class ChangePasswordProvider : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr int kMinLength = 4;
    static constexpr int kMaxLength = 40;

    // `service` null: its own ProfileService. `auth` null: the run's session, when there is one.
    explicit ChangePasswordProvider(std::unique_ptr<ProfileService> service = nullptr, AuthProvider* auth = nullptr,
                                    QObject* parent = nullptr);
    ~ChangePasswordProvider() override;

    bool isBusy() const { return isBusy_; }
    bool isChanged() const { return isChanged_; }
    const std::optional<QString>& serverError() const { return serverError_; }
    TextEditingController* oldController() const { return old_; }
    TextEditingController* newController() const { return new_; }
    TextEditingController* repeatController() const { return repeat_; }
    const std::optional<QString>& oldError() const { return oldError_; }
    const std::optional<QString>& newError() const { return newError_; }
    const std::optional<QString>& repeatError() const { return repeatError_; }

    // "Должен быть больше 3 символов" for 1 to 3 characters, none otherwise.
    void validateOldLength();
    void validateNewLength();
    // "Повтор пароля не совпадает" when the repeat is typed and differs from the new password.
    void validateRepeat();
    // Each text has 4 characters or more and the repeat equals the new password.
    bool canChange() const;
    // "ChangePassword"; success shows the success view, a refusal "Неправельный старый пароль".
    // One at a time.
    QCoro::Task<void> changePassword();

    // Empties the three texts and their messages (the dialog closed).
    void clearFields();
    // clearFields, and forgets the success state and the server's message (another account).
    void reset();

private:
    static std::optional<QString> lengthError(const QString& text);

    std::unique_ptr<ProfileService> service_;
    bool isBusy_ = false;
    bool isChanged_ = false;
    std::optional<QString> serverError_;
    TextEditingController* old_;
    TextEditingController* new_;
    TextEditingController* repeat_;
    std::optional<QString> oldError_;
    std::optional<QString> newError_;
    std::optional<QString> repeatError_;
    quint64 epoch_ = 0; // grows with every account change
    AliveFlag alive_;
};
