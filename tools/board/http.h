// The board's own view of HTTP: a request as its handlers read it, the
// answer they write, and the table of routes that picks a handler by method
// and path. The network layer (tools/board/http_server.h) fills a Request
// and sends a Response; nothing else of it reaches the handlers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace board::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;  // "GET", "POST", ... as the client sent it
  std::string path;    // percent-decoded, without the query
  std::string query;   // after '?', as sent ("" when none)
  Headers headers;     // in order, names as sent
  std::string body;
  std::string remote_address;  // the peer's address, no port
  // Filled by the route table: what the route's pattern captured.
  std::vector<std::string> captures;

  // The first header of that name (any case), or "".
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  // The query's value for `name`, percent-decoded; nullopt when absent.
  std::optional<std::string> param(std::string_view name) const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  // A body kept elsewhere and shared by many answers (a ranking page kept
  // in memory): sent in place of `body` when set.
  std::shared_ptr<const std::string> shared_body;

  const std::string& content() const {
    return shared_body ? *shared_body : body;
  }

  // Replaces a header of that name, or adds it.
  void set_header(std::string_view name, std::string value);
  std::string header(std::string_view name) const;
  void set_body(std::string text, std::string content_type);
};

using Handler = std::function<void(const Request&, Response&)>;

// Routes by method and path: a path pattern is a regular expression over
// the whole path. A path that a route knows under other methods is told so
// (the methods it takes, for 405 and Allow).
class Routes {
 public:
  // `slow`: the handler may take long (a replay): the server runs it off
  // the threads that serve connections.
  void add(std::string method, const std::string& pattern, Handler handler,
           bool slow = false);

  struct Found {
    const Handler* handler = nullptr;  // null: no route for this method
    bool slow = false;
    std::vector<std::string> captures;
    std::string allow;  // when the path is known: its methods, "GET, HEAD"
  };
  // HEAD finds the GET route.
  Found find(const std::string& method, const std::string& path) const;

 private:
  struct Route {
    std::string method;
    std::string literal;  // a pattern without special characters, as is
    std::regex pattern;
    Handler handler;
    bool slow;
  };
  std::vector<Route> routes_;
};

// A Content-Type's media type, lower case, without its parameters.
std::string media_type(const std::string& content_type);
// A parameter of a Content-Type ("boundary"), quotes removed; "" if none.
std::string type_parameter(const std::string& content_type,
                           std::string_view name);

// The one file of a multipart/form-data body (the part with a filename,
// or the only part); nullopt with `why` when there is none or more than
// one, or the body is not of that form.
std::optional<std::string> multipart_file(const std::string& body,
                                          const std::string& content_type,
                                          std::string& why);

// "%41+b" as a query value: "A b"; bad escapes stay as they are.
std::string percent_decode(std::string_view text, bool plus_is_space);
bool same_name(std::string_view a, std::string_view b);  // ASCII, any case

}  // namespace board::http
