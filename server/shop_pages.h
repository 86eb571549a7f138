// The local shop's web pages: the sign-in form and the account and product
// pages that the app shows in its web view. Every page can leave through
// the app's message scheme ("webbly://back", "webbly://close").
#pragma once

#include <string>
#include <vector>

#include "server/shop_database.h"

namespace sculptora::shop {

std::string HtmlEscape(const std::string& text);
std::string UrlEncode(const std::string& text);

std::string SignInPage(const std::string& message);
// The page after a successful sign-in: it hands the account's credentials
// to the app by navigating to `message_address`.
std::string SignedInPage(const std::string& message_address);
// An account page; `account` may be null (not signed in).
std::string AccountPage(const std::string& title, const std::string& body, const Account* account);
std::string NotFoundPage(const std::string& what);

}  // namespace sculptora::shop
