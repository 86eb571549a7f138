#include "account/api_controller.h"

#include <utility>

#include "account/catalogue_buttons.h"
#include "platform/core/log.h"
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

// The caller's two callbacks, of which exactly one runs.
struct APIController::SignInAnswer {
  std::function<void()> success;
  std::function<void(std::string)> failure;
  bool given = false;

  void Succeed() {
    if (std::exchange(given, true)) return;
    if (success) success();
  }
  void Fail(std::string error) {
    if (std::exchange(given, true)) return;
    if (failure) failure(std::move(error));
  }
};

platform::Task APIController::Login(std::function<void()> succesLogin,
                                    std::function<void(std::string)> loginFail, std::string,
                                    std::string, std::string token) {
  auto answer = std::make_shared<SignInAnswer>();
  answer->success = std::move(succesLogin);
  answer->failure = std::move(loginFail);
  platform::Logger* log = &engine().log();
  return platform::Guarded(SignInSteps(WeakRef<APIController>(this), answer, std::move(token)),
                           [answer, log](std::string what) {
                             std::string error = "The sign-in failed: " + what;
                             log->Error("APIController.Login: " + error);
                             answer->Fail(std::move(error));
                           });
}

platform::Task APIController::SignInSteps(WeakRef<APIController> self,
                                          std::shared_ptr<SignInAnswer> answer, std::string token) {
  platform::Engine& e = self->engine();
  e.web().ClearCookieCache();
  std::string base = e.settings().Get("shop.base_url");
  std::shared_ptr<platform::WebRequest> request;
  if (token.empty()) {
    request = e.web().Post(base + kAnonymousPath, "1");
  } else {
    request = e.web().Post(base + kAuthPath, "1");
    request->SetRequestHeader("Cookie", PrepareCookies(token));  // a secret: never logged
  }
  request->set_limits(platform::WebLimits::ForUse(e.settings(), "shop.sign_in", 60, 32 << 10));
  co_await e.web().Send(request);

  if (!request->succeeded()) {
    std::string error = request->error();
    // Only the shop's HTTP answer 401 rejects the token; a "401" inside
    // some other error text (a port, a duration, a reason phrase) is an
    // ordinary failure that must not wipe the user's preferences.
    bool rejected = request->result() == platform::RequestResult::kProtocolError &&
                    request->responseCode() == 401;
    if (rejected) {
      answer->Fail("401");
      e.preferences().DeleteAll();
      if (LoadingCanvas::Instance)
        LoadingCanvas::Instance->LoadScene(std::string(scene_names::kStartScene), true);
    } else {
      answer->Fail(error);
    }
    e.log().Error(error);
    co_return;
  }
  if (!self) {
    answer->Fail("The sign-in ended: the shop client is gone");
    co_return;
  }

  std::string_view text = request->textView();
  e.log().Info(platform::LogExcerpt(text));
  // The whole answer is read before any of it is taken over: an answer
  // that does not fit leaves the catalogue and the signed-in state as they
  // were.
  Catalogue catalogue;
  std::string error;
  if (!ParseCatalogueText(text, catalogue, error)) {
    error = "The catalogue answer cannot be read: " + error;
    e.log().Error(error);
    answer->Fail(error);
    co_return;
  }
  request.reset();  // the body goes before the buttons are made
  self->IsLoginned = true;
  self->ClearData();
  self->TakeOver(std::move(catalogue));
  answer->Succeed();
}

void APIController::TakeOver(Catalogue catalogue) {
  ModelsDatabase = std::move(catalogue.models);
  EnvironmentDatabase = std::move(catalogue.environments);
  if (catalogue.has_user) userInfo = std::move(catalogue.user);
  if (auto* menu = engine().scenes().FindFirst<CatalogueButtons>())
    menu->CreateButtons(ModelsDatabase);
}

}  // namespace sculptora
