/*
 * Runs the local shop on the loopback address: an HTTP server for pages, sign-in, catalogues and
 * content, and, if asked for, an HTTPS server for the device list. Start binds the port, prepares
 * the data, registers the routes and then starts one listening thread for each server. The
 * handlers run on the servers' threads; the request counts and the request log they share are
 * guarded by counts_mutex_, while accounts and sessions go through the database. Stop ends and
 * joins the threads.
 */
#include "server/shop_server.h"

#include <httplib.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/crypto/base64.h"
#include "server/certificates.h"
#include "server/shop_pages.h"

namespace sculptora::shop {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// 30 days, 2592000 seconds. The session row and the cookie's Max-Age both use it, so they run out
// together.
constexpr int64_t kSessionSeconds = 30LL * 24 * 3600;
// Ten years, because a preset token is made once with its account and read back from the file at
// later starts without renewal.
constexpr int64_t kPresetSeconds = 10LL * 365 * 24 * 3600;

// A file that cannot be opened reads as empty text, which the JSON callers then see as a failed
// parse.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes to a neighbouring file and renames it over the target, so a failure noticed here leaves
// the old file in place. The mode is set before the text goes in, and the inner block closes the
// stream, which flushes it, before the rename.
bool WritePrivate(const fs::path& p, const std::string& text) {
  fs::path tmp = p;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    ::chmod(tmp.c_str(), 0600);
    out << text;
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  return !ec;
}

// Goes on searching after the inserted text, so a `to` that contains `from` is not replaced again.
// `from` must not be empty, or the loop would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Standard Base64 without the padding, as the site hands tokens out.
std::string Base64(const std::string& text) {
  return platform::Base64Encode(text, platform::Base64Variant::kStandardNoPadding);
}

// The value of one cookie in a Cookie header.
std::string CookieValue(const std::string& header, const std::string& name) {
  // For the name b, the header "a=1; b=2" splits into "a=1" and " b=2"; the second loses its space
  // and yields 2.
  std::stringstream s(header);
  std::string part;
  while (std::getline(s, part, ';')) {
    size_t b = part.find_first_not_of(' ');
    if (b == std::string::npos) continue;
    part = part.substr(b);
    if (part.compare(0, name.size() + 1, name + "=") == 0) return part.substr(name.size() + 1);
  }
  return {};
}

void Html(httplib::Response& res, const std::string& page, int status = 200) {
  res.status = status;
  res.set_content(page, "text/html; charset=utf-8");
}

}  // namespace

// Members are initialised in the order of their declaration, so options_ has to stay declared
// before content_, which reads the folder from it.
ShopServer::ShopServer(ShopOptions options)
    : options_(std::move(options)), content_(std::make_unique<ContentFiles>(options_.content_dir)) {}

// Destroying a std::thread that is still joinable would end the process.
ShopServer::~ShopServer() { Stop(); }

std::string ShopServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

fs::path ShopServer::caFile() const { return CertificatePaths(options_.data_dir / "tls").ca_cert; }

// Encodes the whole cookie text, name and = included, just as the sign-in route does for its
// token. The database must be open.
std::string ShopServer::TokenFor(int64_t account_id, int64_t seconds) {
  return Base64(std::string(kCookieName) + "=" + db_->OpenSession(account_id, seconds));
}

bool ShopServer::SetUpData(std::string& error) {
  std::error_code ec;
  fs::create_directories(options_.data_dir, ec);
  ::chmod(options_.data_dir.c_str(), 0700);
  if (!fs::exists(options_.content_dir / "catalogues" / "anonymous.json")) {
    error = "no shop content in " + options_.content_dir.string();
    return false;
  }
  db_ = std::make_unique<ShopDatabase>(options_.data_dir / "shop.db", options_.fast_hashing);
  if (!db_->ok()) {
    error = "cannot open the shop database in " + options_.data_dir.string();
    return false;
  }
  // The database keeps hashes, so a later start can get the demo passwords only from this file. If
  // it is missing or not a JSON array while accounts exist, the server still starts, with no
  // presets.
  fs::path demo_file = options_.data_dir / "demo-accounts.json";
  if (db_->empty()) {
    // Demo accounts with passwords made here, kept in a private file.
    struct Seed {
      const char *preset, *login, *email, *first, *last, *catalogue;
    };
    const Seed seeds[] = {
        {"guest", "guest", "guest@sculptora.test", "", "", "guest"},
        {"developer1", "dev1@sculptora.test", "dev1@sculptora.test", "Mara", "Lind", "developer1"},
        {"developer2", "dev2@sculptora.test", "dev2@sculptora.test", "Jonas", "", "developer2"},
    };
    Json file = Json::array();
    for (const Seed& s : seeds) {
      NewAccount a{s.login, s.email, RandomText(12), s.first, s.last, "", s.catalogue};
      auto id = db_->AddAccount(a, error);
      if (!id) return false;
      DemoAccount demo{s.preset, s.login, a.password, TokenFor(*id, kPresetSeconds)};
      demo_.push_back(demo);
      file.push_back({{"preset", demo.preset}, {"login", demo.login}, {"password", demo.password},
                      {"token", demo.token}});
    }
    if (!WritePrivate(demo_file, file.dump(2) + "\n")) {
      error = "cannot write " + demo_file.string();
      return false;
    }
  } else {
    Json file = Json::parse(ReadText(demo_file), nullptr, false);
    if (file.is_array())
      for (const auto& d : file)
        if (d.is_object() && d.contains("preset") && d["preset"].is_string())
          demo_.push_back({d.value("preset", ""), d.value("login", ""), d.value("password", ""),
                           d.value("token", "")});
  }
  if (options_.devices_port >= 0 && !EnsureLocalCertificates(options_.data_dir / "tls", error)) return false;
  return true;
}

// Reads the file anew for each request, so edits show without a restart. An account gets the file
// its catalogue field names, a null account the anonymous one.
std::string ShopServer::Catalogue(const Account* account) const {
  std::string name = account ? account->catalogue : "anonymous";
  Json doc = Json::parse(ReplaceAll(ReadText(options_.content_dir / "catalogues" / (name + ".json")),
                                    "${BASE}", baseUrl()),
                         nullptr, false);
  // A missing or broken file ends as empty lists, not as an error.
  if (!doc.is_object()) doc = Json::object();
  Json out;
  out["personModels"] = doc.value("personModels", Json::array());
  out["environmentModels"] = doc.value("environmentModels", Json::array());
  out["accessoryModels"] = Json::array();
  out["user"] = {{"username", account ? account->login : ""},
                 {"first_name", account ? account->first_name : ""},
                 {"last_name", account ? account->last_name : ""},
                 {"middle_name", account ? account->middle_name : ""},
                 {"email", account ? account->email : ""}};
  return out.dump();
}

void ShopServer::Routes() {
  httplib::Server& s = *http_;
  s.set_keep_alive_timeout(2);
  // Runs before a route is chosen, so paths without a route are counted too; Unhandled lets the
  // normal routing go on.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(counts_mutex_);
    ++counts_[req.path];
    return httplib::Server::HandlerResponse::Unhandled;
  });

  s.Post("/wp-admin/admin-ajax.php", [this](const httplib::Request& req, httplib::Response& res) {
    std::string action = req.get_param_value("action");
    {
      std::lock_guard lock(counts_mutex_);
      // Keeps the first 1000 requests and drops later ones, so the log does not grow without bound
      // in a long run.
      if (seen_.size() < 1000)
        seen_.push_back({req.method, req.path, action, req.body, req.has_header("Cookie"),
                         req.get_header_value("Cookie")});
    }
    if (action == "kivo_auth_anonym") {
      res.set_content(Catalogue(nullptr), "application/json");
    } else if (action == "kivo_auth") {
      // With no cookie CookieValue gives empty text, which SessionAccount refuses, so a missing,
      // unknown or expired session all end in the same 401.
      auto account = db_->SessionAccount(CookieValue(req.get_header_value("Cookie"), kCookieName));
      if (!account) {
        res.status = 401;
        res.set_content("Unauthorized", "text/plain");
        return;
      }
      res.set_content(Catalogue(&*account), "application/json");
    } else {
      res.status = 400;
      res.set_content("unknown action", "text/plain");
    }
  });

  s.Get("/sign-in/", [](const httplib::Request&, httplib::Response& res) { Html(res, SignInPage("")); });
  // Success does two things: the cookie signs in the web view, and the page passes login, password
  // and token on to the app. The login passed on is the text typed, which may be the e-mail.
  s.Post("/sign-in/", [this](const httplib::Request& req, httplib::Response& res) {
    std::string login = req.get_param_value("login"), password = req.get_param_value("password");
    auto account = db_->CheckPassword(login, password);
    if (!account) {
      // The form again, as a page (an error status would read as a page
      // that failed to load).
      Html(res, SignInPage("The login or the password is wrong."));
      return;
    }
    std::string session = db_->OpenSession(account->id, kSessionSeconds);
    std::string cookie = std::string(kCookieName) + "=" + session;
    res.set_header("Set-Cookie", cookie + "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" +
                                     std::to_string(kSessionSeconds));
    // The token is encoded twice: standard Base64 can hold + and /, and a bare + in a query may be
    // read as a space, so UrlEncode makes it %2B.
    Html(res, SignedInPage("webbly://signin?login=" + UrlEncode(login) + "&password=" +
                           UrlEncode(password) + "&token=" + UrlEncode(Base64(cookie))));
  });

  // Copied into each handler below, as this local is gone when Routes returns.
  auto account_of = [this](const httplib::Request& req) {
    return db_->SessionAccount(CookieValue(req.get_header_value("Cookie"), kCookieName));
  };
  struct PageSpec {
    const char* path;
    const char* title;
    const char* body;
  };
  const PageSpec pages[] = {
      {"/my-account/edit-account/", "My account", "<p>Name, e-mail and password of your account.</p>"},
      {"/my-account/orders/", "My orders",
       "<table><tr><th>Order</th><th>Figure</th><th>State</th></tr>"
       "<tr><td>4532</td><td>Figure 15 cm, full colour</td><td>printing</td></tr>"
       "<tr><td>4311</td><td>Figure 10 cm</td><td>delivered</td></tr></table>"},
      {"/termine/", "Appointments", "<p>Book a scan in the studio: Tuesday to Saturday, 10:00 to 18:00.</p>"},
      {"/product-category/giftcards/", "Gift cards", "<p>Gift cards for a scan and a printed figure.</p>"},
      {"/kontakt", "Contact", "<p>Sculptora studio &middot; hello@sculptora.test</p>"},
      {"/dev/my-account/view-order/4532/", "Order 4532", "<p>Figure 15 cm, full colour: printing.</p>"},
  };
  for (const PageSpec& p : pages) {
    // The handlers outlive `pages`, so they capture their own copies and not the loop's reference.
    std::string title = p.title, body = p.body;
    s.Get(p.path, [account_of, title, body](const httplib::Request& req, httplib::Response& res) {
      auto account = account_of(req);
      Html(res, AccountPage(title, body, account ? &*account : nullptr));
    });
  }
  s.Get(R"(/product/([A-Za-z0-9_-]+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::string id = req.matches[1];
    // The anonymous catalogue and those of the demo accounts, tried in this order until one has
    // the scan. A figure found only in a catalogue not listed here gets the 404 below.
    for (const char* file : {"anonymous", "guest", "developer1", "developer2"}) {
      Json doc = Json::parse(ReadText(options_.content_dir / "catalogues" / (std::string(file) + ".json")),
                             nullptr, false);
      if (!doc.is_object()) continue;
      for (const auto& f : doc.value("personModels", Json::array()))
        if (f.is_object() && f.value("scan_id", "") == id) {
          // An empty base leaves an address relative to the site: "${BASE}/content/a.png" becomes
          // "/content/a.png".
          std::string preview = ReplaceAll(f.value("preview_url", ""), "${BASE}", "");
          Html(res, AccountPage(f.value("title", "Figure"),
                                "<p>Scan " + HtmlEscape(id) + "</p><img alt=\"\" width=\"256\" src=\"" +
                                    HtmlEscape(preview) + "\"><p>Order a print of this figure.</p>",
                                nullptr));
          return;
        }
    }
    Html(res, NotFoundPage("Scan " + id), 404);
  });
  // The printable AR cards (made at build time into content/cards).
  s.Get("/print-card/", [](const httplib::Request&, httplib::Response& res) {
    Html(
        res,
        AccountPage(
            "Print the card",
            "<p>Print one of these at 100&nbsp;% (actual size) and lay it on a table or the floor; "
            "point the app's AR view at it to see your figure standing on it.</p>"
            "<ul><li><a href=\"/content/cards/studio-postcard.pdf\">Studio postcard</a> "
            "(A6, 148 &times; 105 mm, on an A4 page: cut along the marks)</li>"
            "<li><a href=\"/content/cards/studio-sheet.pdf\">Studio sheet</a> "
            "(190 &times; 277 mm on A4)</li></ul>",
            nullptr));
  });
  s.Get("/", [](const httplib::Request&, httplib::Response& res) {
    Html(res, AccountPage("Sculptora", "<p><a href=\"/sign-in/?kivo=1\">Sign in</a></p>", nullptr));
  });
  s.Get(R"(/content/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    content_->Serve(req, res, req.matches[1]);
  });
}

// On false no thread has been started, as both are created after the last check that can fail.
bool ShopServer::Start(std::string& error) {
  if (sodium_init() < 0) {
    error = "the crypto library failed to start";
    return false;
  }
  http_ = std::make_unique<httplib::Server>();
  // Head and body go out in separate writes: without this, an answer on a
  // kept-alive connection waits for the client's delayed ACK (40 ms). Set
  // before the socket is made.
  http_->set_tcp_nodelay(true);
  // The base address goes into the catalogues, so the port is bound first.
  port_ = options_.port == 0 ? http_->bind_to_any_port("127.0.0.1")
                             : (http_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
  if (port_ <= 0) {
    error = "cannot listen on port " + std::to_string(options_.port);
    return false;
  }
  if (!SetUpData(error)) return false;
  Routes();
  if (options_.devices_port >= 0) {
    auto certs = CertificatePaths(options_.data_dir / "tls");
    https_ = std::make_unique<httplib::SSLServer>(certs.server_cert.c_str(), certs.server_key.c_str());
    if (!https_->is_valid()) {
      error = "the devices server's certificate cannot be used";
      return false;
    }
    https_->set_keep_alive_timeout(2);
    std::string devices = (options_.content_dir / "devices_obj.json").string();
    https_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(counts_mutex_);
      // The prefix keeps these apart from the HTTP counts, so RequestCount has to be asked for
      // "https:/devices_obj.json".
      ++counts_["https:" + req.path];
      return httplib::Server::HandlerResponse::Unhandled;
    });
    https_->Get("/devices_obj.json", [devices](const httplib::Request&, httplib::Response& res) {
      res.set_content(ReadText(devices), "application/json");
    });
    devices_port_ = options_.devices_port == 0
                        ? https_->bind_to_any_port("127.0.0.1")
                        : (https_->bind_to_port("127.0.0.1", options_.devices_port) ? options_.devices_port : -1);
    if (devices_port_ <= 0) {
      error = "cannot listen on port " + std::to_string(options_.devices_port);
      return false;
    }
    https_thread_ = std::thread([this] { https_->listen_after_bind(); });
  }
  http_thread_ = std::thread([this] { http_->listen_after_bind(); });
  // Returning only when the servers run means callers can connect at once, and that a Stop right
  // after finds a running server to stop instead of joining a thread that goes on.
  while (!http_->is_running() || (https_ && !https_->is_running()))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// May be called more than once, as happens when main stops the server and the destructor follows:
// a thread not started or already joined is not joinable and is skipped.
void ShopServer::Stop() {
  if (http_thread_.joinable()) {
    http_->stop();
    http_thread_.join();
  }
  if (https_thread_.joinable()) {
    https_->stop();
    https_thread_.join();
  }
}

int ShopServer::RequestCount(const std::string& path) const {
  std::lock_guard lock(counts_mutex_);
  auto it = counts_.find(path);
  // A path not asked for yet gives 0 and is not added to the map.
  return it == counts_.end() ? 0 : it->second;
}

std::vector<SeenRequest> ShopServer::SeenRequests() const {
  std::lock_guard lock(counts_mutex_);
  return seen_;
}

// Call it after Start, which sets the ports and the demo accounts used here.
Json ShopServer::AppSettings() const {
  std::string base = baseUrl();
  Json s = {{"shop.base_url", base},
            {"shop.dev_base_url", base + "/dev"},
            {"shop.sign_in_url", base + "/sign-in/?kivo=1"},
            {"shop.product_page_prefix", base + "/product/"},
            {"ar.card_page_url", base + "/print-card/"},
            {"avatars.base_url", base + "/content/avatars"}};
  if (devices_port_ > 0) {
    s["devices.host"] = "127.0.0.1";
    s["devices.port"] = devices_port_;
    s["net.ca_file"] = caFile().string();
  }
  for (const DemoAccount& d : demo_) {
    s["presets." + d.preset + ".login"] = d.login;
    s["presets." + d.preset + ".password"] = d.password;
    s["presets." + d.preset + ".token"] = d.token;
  }
  // The content's own settings for the app (the game-services identifiers
  // of its catalogue); the server's names above win.
  std::ifstream extra_file(options_.content_dir / "app-settings.json");
  // The file is optional: absent gives null and broken gives a discarded value, neither of them an
  // object. From a good one, nested objects, arrays and nulls are skipped.
  Json extra = extra_file ? Json::parse(extra_file, nullptr, false) : Json();
  if (extra.is_object())
    for (auto& [name, value] : extra.items())
      if (value.is_primitive() && !value.is_null() && !s.contains(name)) s[name] = value;
  return s;
}

}  // namespace sculptora::shop
