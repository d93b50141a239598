/*
 * Holds the three password fields, checks them and sends the change. Every edit notifies the
 * listeners, so a view can ask canChange again. An account change calls reset, which raises
 * epoch_; changePassword compares that number after its request and ignores an answer that belongs
 * to the earlier account.
 */
#include "settings_page/providers/change_password_provider.h"

#include "home_page/providers/auth_provider.h"
#include "user_profile_page/profile_service.h"

ChangePasswordProvider::ChangePasswordProvider(std::unique_ptr<ProfileService> service, AuthProvider* auth, QObject* parent)
    : ChangeNotifier(parent)
    , service_(service ? std::move(service) : std::make_unique<ProfileService>())
    , old_(new TextEditingController(this))
    , new_(new TextEditingController(this))
    , repeat_(new TextEditingController(this))
{
    for (TextEditingController* c : {old_, new_, repeat_})
        connect(c, &TextEditingController::textChanged, this, &ChangeNotifier::notifyListeners);
    if (!auth)
        auth = AuthProvider::current();
    if (auth)
        connect(auth, &AuthProvider::userChanged, this, &ChangePasswordProvider::reset);
}

// Defined here because the header only forward-declares ProfileService, and unique_ptr needs the
// complete type to delete it.
ChangePasswordProvider::~ChangePasswordProvider() = default;

std::optional<QString> ChangePasswordProvider::lengthError(const QString& text)
{
    // Empty text gets no message, yet canChange still refuses it: "abc" gives the error, "abcd"
    // and "" do not.
    if (!text.isEmpty() && text.size() < kMinLength)
        return QStringLiteral("Должен быть больше 3 символов");
    return std::nullopt;
}

void ChangePasswordProvider::validateOldLength()
{
    oldError_ = lengthError(old_->text());
    notifyListeners();
}

void ChangePasswordProvider::validateNewLength()
{
    newError_ = lengthError(new_->text());
    notifyListeners();
}

void ChangePasswordProvider::validateRepeat()
{
    if (!repeat_->text().isEmpty() && repeat_->text() != new_->text())
        repeatError_ = QStringLiteral("Повтор пароля не совпадает");
    else
        repeatError_.reset();
    notifyListeners();
}

bool ChangePasswordProvider::canChange() const
{
    return old_->text().size() >= kMinLength && new_->text().size() >= kMinLength && repeat_->text().size() >= kMinLength
        && new_->text() == repeat_->text();
}

QCoro::Task<void> ChangePasswordProvider::changePassword()
{
    if (isBusy_ || !canChange())
        co_return;
    // The watcher and the epoch are locals of the coroutine, so they can be checked after the wait
    // without touching an object that may be gone.
    const AliveWatcher alive = alive_.watch();
    const quint64 epoch = epoch_;
    isBusy_ = true;
    notifyListeners();
    const bool done = co_await service_->changePassword(old_->text(), new_->text());
    if (!alive)
        co_return;
    // Cleared before the epoch test: reset leaves isBusy_ alone, so an outdated answer must still
    // release it or no further change could start.
    isBusy_ = false;
    if (epoch != epoch_) {
        // The account changed meanwhile: this answer belongs to the one that left.
        notifyListeners();
        co_return;
    }
    if (done) {
        // Set before clearFields, whose notification already lets listeners read the success
        // state. A refusal leaves the typed texts in place.
        isChanged_ = true;
        serverError_.reset();
        clearFields();
    } else {
        serverError_ = QStringLiteral("Неправельный старый пароль");
    }
    notifyListeners();
}

void ChangePasswordProvider::clearFields()
{
    for (TextEditingController* ctl : {old_, new_, repeat_})
        ctl->clear();
    oldError_.reset();
    newError_.reset();
    repeatError_.reset();
    notifyListeners();
}

void ChangePasswordProvider::reset()
{
    // If a request started at epoch 0, this makes it 1, and changePassword then drops that answer.
    ++epoch_;
    isChanged_ = false;
    serverError_.reset();
    clearFields();
}
