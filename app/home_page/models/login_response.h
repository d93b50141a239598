#pragma once
// What the account service hands back from e-mail login and registration.
#include <QString>
#include <optional>

#include "utils/account/user.h"

class LoginResponse {
public:
    // `errorMsg` "User with this email already exist" is stored as its Russian text; any other
    // value is kept as given.
    LoginResponse(std::optional<User> user, int statusCode,
                  std::optional<QString> errorMsg = std::nullopt);

    std::optional<User> user;       // present only when the sign-in or registration succeeded
    int statusCode = 0;             // 599 when the request itself failed
    std::optional<QString> errorMsg;
};
