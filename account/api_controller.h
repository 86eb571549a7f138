// APIController: the shop server client. It signs in with the stored token
// of a web sign-in (or anonymously), receives the catalogue in the answer and
// keeps it for the rest of the run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/catalogue.h"
#include "platform/core/component.h"

namespace sculptora {

class APIController : public platform::ComponentBase<APIController> {
 public:
  static platform::WeakRef<APIController> Instance;

  std::vector<ModelItem> ModelsDatabase;
  std::vector<EnvironmentItem> EnvironmentDatabase;
  UserInfo userInfo;
  bool IsLoginned = false;

  static constexpr const char* kAuthPath = "/wp-admin/admin-ajax.php?action=kivo_auth";
  static constexpr const char* kAnonymousPath = "/wp-admin/admin-ajax.php?action=kivo_auth_anonym";

  // A frame task for the caller to start on one of its objects. `login` and
  // `password` are accepted and not used. Exactly one of the two callbacks
  // runs, whatever happens: an answer other than HTTP status 401 (no
  // connection, another status, a time-out, a catalogue that does not
  // read), a fault inside the task, or this client gone while it waits all
  // end in `loginFail` with a text. The request may take a minute and a few
  // megabytes (settings "shop.sign_in.timeout_seconds",
  // "shop.sign_in.max_body_kilobytes").
  platform::Task Login(std::function<void()> succesLogin,
                       std::function<void(std::string)> loginFail, std::string login,
                       std::string password, std::string token);
  void ClearData();
  // The Cookie header value from the stored token: the token's Base64 text
  // (padded to a multiple of four) decoded; empty when it is not Base64.
  static std::string PrepareCookies(const std::string& token);

  void OnCreated() override;

 private:
  struct SignInAnswer;
  static platform::Task SignInSteps(platform::WeakRef<APIController> self,
                                    std::shared_ptr<SignInAnswer> answer, std::string token);
  void TakeOver(Catalogue catalogue);
};

}  // namespace sculptora
