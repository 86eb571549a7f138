/*
 * Turns four JSON commands into calls on the newest web view and packs the results as JSON. Only
 * the page query answers when no view is open; the other three go through OpenView and fail there.
 * When following or submitting fails, the view's own reason travels on as a DriverError.
 */
#include "platform/driver/web_view_commands.h"

#include "platform/driver/ui_driver.h"
#include "platform/engine/engine.h"
#include "platform/webview/web_view.h"
#include "platform/webview/web_view_system.h"

namespace platform {

namespace {

using Json = UiDriver::Json;

WebView& OpenView(Engine& engine) {
  WebView* view = engine.webViews().newest();
  if (!view) throw DriverError{"no web view is open"};
  return *view;
}

// A null view is a normal case: url, title and text are then null, and links and forms are left
// out.
Json PageJson(WebView* view) {
  Json answer{{"open", view != nullptr}, {"visible", view && view->visible()}};
  if (!view) {
    answer["url"] = nullptr;
    answer["title"] = nullptr;
    answer["text"] = nullptr;
    return answer;
  }
  // An open view may still have no page to describe. The url then comes from the view itself,
  // title and text are empty rather than null, and the lists are empty.
  std::string error;
  auto page = view->Describe(error);
  answer["url"] = page ? page->url : view->url();
  answer["title"] = page ? page->title : "";
  answer["text"] = page ? page->text : "";
  Json links = Json::array();
  Json forms = Json::array();
  if (page) {
    for (const auto& l : page->links) links.push_back(l);
    for (const auto& f : page->forms) {
      Json fields = Json::array();
      // An empty password stays "", so a test can still tell a filled field from a blank one.
      for (const auto& field : f.fields)
        fields.push_back({{"name", field.name}, {"type", field.type},
                          {"value", field.type == "password" && !field.value.empty() ? "<set>" : field.value}});
      forms.push_back({{"action", f.action}, {"method", f.method}, {"fields", fields}, {"buttons", f.buttons}});
    }
  }
  answer["links"] = links;
  answer["forms"] = forms;
  if (!page) answer["page"] = error;  // why there is no page to read yet
  return answer;
}

}  // namespace

void AddWebViewCommands(UiDriver& driver, Engine& engine) {
  // The commands hold the engine by reference, so it must outlive the driver. Even this query
  // creates the web view system if nothing has used it yet.
  driver.AddCommand("web", [&engine](const Json&) { return PageJson(engine.webViews().newest()); });

  driver.AddCommand("web_follow", [&engine](const Json& r) {
    if (!r.contains("text") || !r["text"].is_string()) throw DriverError{"\"text\" must be a text"};
    std::string error;
    if (!OpenView(engine).FollowLink(r["text"].get<std::string>(), error)) throw DriverError{error};
    return Json::object();
  });

  driver.AddCommand("web_submit", [&engine](const Json& r) {
    if (!r.contains("fields") || !r["fields"].is_object())
      throw DriverError{"\"fields\" must be an object of texts"};
    std::map<std::string, std::string> fields;
    // Every field is checked before the view is touched: {"age": 5} throws here and nothing is
    // submitted.
    for (const auto& [name, value] : r["fields"].items()) {
      if (!value.is_string()) throw DriverError{"the field \"" + name + "\" must be a text"};
      fields[name] = value.get<std::string>();
    }
    // Stays empty when the request names no button.
    std::string button;
    if (r.contains("button")) {
      if (!r["button"].is_string()) throw DriverError{"\"button\" must be a text"};
      button = r["button"].get<std::string>();
    }
    std::string error;
    if (!OpenView(engine).SubmitForm(fields, button, error)) throw DriverError{error};
    return Json::object();
  });

  driver.AddCommand("web_close", [&engine](const Json&) {
    // A false result is still a successful answer; only a missing view is an error here.
    bool closed = OpenView(engine).CloseByOwnControls();
    return Json{{"closed", closed}};
  });
}

}  // namespace platform
