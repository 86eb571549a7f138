#include "account/api_controller.h"

#include "account/catalogue_buttons.h"
#include "platform/core/singleton.h"
#include "platform/crypto/base64.h"
#include "platform/engine/engine.h"
#include "platform/net/web_client.h"
#include "platform/prefs/preference_store.h"
#include "shell/loading_canvas.h"
#include "shell/scene_names.h"

namespace sculptora {

using platform::WeakRef;

WeakRef<APIController> APIController::Instance;

void APIController::OnCreated() {
  if (!platform::ClaimSingleInstance(this, Instance)) return;
  // The overlay covers the sign-in and the first content load after it.
  if (LoadingCanvas::Instance) LoadingCanvas::Instance->ActivateLoadResources();
}

void APIController::ClearData() {
  ModelsDatabase.clear();
  EnvironmentDatabase.clear();
}

std::string APIController::PrepareCookies(const std::string& token) {
  std::string padded = token;
  if (padded.size() % 4 != 0) padded.append(4 - padded.size() % 4, '=');
  std::optional<std::string> bytes = platform::Base64Decode(padded);
  if (!bytes) return "";
  std::string decoded = std::move(*bytes);
  // A header value may not hold line breaks or NULs: such a token is not a
  // cookie, and it must not add headers of its own.
  if (decoded.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return "";
  return decoded;
}

platform::Task APIController::Login(std::function<void()> succesLogin,
                                    std::function<void(std::string)> loginFail, std::string,
                                    std::string, std::string token) {
  platform::Engine& e = engine();
  e.web().ClearCookieCache();
  std::string base = e.settings().Get("shop.base_url");
  std::shared_ptr<platform::WebRequest> request;
  if (token.empty()) {
    request = e.web().Post(base + kAnonymousPath, "1");
  } else {
    request = e.web().Post(base + kAuthPath, "1");
    request->SetRequestHeader("Cookie", PrepareCookies(token));  // a secret: never logged
  }
  co_await e.web().Send(request);

  if (!request->succeeded()) {
    std::string error = request->error();
    if (error.find("401") != std::string::npos) {
      if (loginFail) loginFail("401");
      e.preferences().DeleteAll();
      if (LoadingCanvas::Instance)
        LoadingCanvas::Instance->LoadScene(std::string(scene_names::kStartScene), true);
    } else if (loginFail) {
      loginFail(error);
    }
    e.log().Error(error);
    co_return;
  }

  std::string text = request->text();
  e.log().Info(text);
  // The whole answer is read before any of it is taken over: an answer
  // that does not fit leaves the catalogue and the signed-in state as they
  // were.
  Catalogue catalogue;
  std::string error;
  if (!ParseCatalogueText(text, catalogue, error)) {
    error = "The catalogue answer cannot be read: " + error;
    e.log().Error(error);
    if (loginFail) loginFail(error);
    co_return;
  }
  IsLoginned = true;
  ClearData();
  TakeOver(std::move(catalogue));
  if (succesLogin) succesLogin();
}

void APIController::TakeOver(Catalogue catalogue) {
  ModelsDatabase = std::move(catalogue.models);
  EnvironmentDatabase = std::move(catalogue.environments);
  if (catalogue.has_user) userInfo = std::move(catalogue.user);
  if (auto* menu = engine().scenes().FindFirst<CatalogueButtons>())
    menu->CreateButtons(ModelsDatabase);
}

}  // namespace sculptora
