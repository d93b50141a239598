/*
 * Carries the result of a sign-in or registration, translating one known error as it is built.
 */
#include "home_page/models/login_response.h"

LoginResponse::LoginResponse(std::optional<User> user_, int statusCode_,
                             std::optional<QString> errorMsg_)
    : user(std::move(user_)), statusCode(statusCode_), errorMsg(std::move(errorMsg_))
{
    // The match is exact and case-sensitive.
    if (errorMsg && *errorMsg == QLatin1String("User with this email already exist"))
        errorMsg = QStringLiteral("Аккаунт с такой почтой уже существует.");
}
