/*
 * Reads the text parts of HTTP by hand: percent escapes, header names and parameters, query pairs
 * and multipart bodies, plus the lookup of a route. The header methods and type_parameter compare
 * names through same_name, so case never matters there. multipart_file gets its boundary from
 * type_parameter and then walks the body from delimiter to delimiter. The route table is filled by
 * Routes::add and read by Routes::find, whose result points into that table.
 */
#include "tools/board/http.h"

#include <cctype>

namespace board::http {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 is where
    // char is signed.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must lie inside the text, so a cut-off "%4" is copied as it stands.
    if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
        hex(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, "A". The output is not scanned again, so "%2541" becomes
      // "%41" and not "A".
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  // Blank or empty text must end here, since substr at npos throws.
  if (first == std::string_view::npos) return "";
  const auto last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

}  // namespace

std::string media_type(const std::string& content_type) {
  return lower(trimmed(
      std::string_view(content_type).substr(0, content_type.find(';'))));
}

std::string type_parameter(const std::string& content_type,
                           std::string_view name) {
  std::size_t at = content_type.find(';');
  while (at != std::string::npos) {
    const std::size_t next = content_type.find(';', at + 1);
    // The piece runs between two semicolons, or to the end after the last. In "a/b; c=d; e=f" they
    // stand at 3 and 8, so the first piece is 4 characters from 4, " c=d", trimmed to "c=d".
    const std::string part = trimmed(
        std::string_view(content_type)
            .substr(at + 1, next == std::string::npos ? std::string::npos
                                                      : next - at - 1));
    const std::size_t eq = part.find('=');
    if (eq != std::string::npos &&
        same_name(trimmed(part.substr(0, eq)), name)) {
      std::string value = trimmed(std::string_view(part).substr(eq + 1));
      // The size check keeps a lone quote from counting as both the opening and the closing one.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
    at = next;
  }
  return "";
}

std::optional<std::string> multipart_file(const std::string& body,
                                          const std::string& content_type,
                                          std::string& why) {
  const std::string boundary = type_parameter(content_type, "boundary");
  if (boundary.empty() || boundary.size() > 70) {
    why = "the form names no boundary";
    return std::nullopt;
  }
  const std::string delimiter = "--" + boundary;
  std::size_t at = body.find(delimiter);
  if (at == std::string::npos) {
    why = "the form holds no part";
    return std::nullopt;
  }
  std::optional<std::string> file, only;
  int parts = 0, files = 0;
  for (;;) {
    // Each turn starts with `at` on the dashes of a delimiter found in the body, so stepping over
    // it lands at most on the body's end, where compare still works and does not throw.
    at += delimiter.size();
    if (body.compare(at, 2, "--") == 0) break;  // the closing delimiter
    if (body.compare(at, 2, "\r\n") != 0) {
      why = "the form is malformed";
      return std::nullopt;
    }
    const std::size_t head_end = body.find("\r\n\r\n", at + 2);
    // The line break before a delimiter belongs to the delimiter, so it is left out of the part's
    // content.
    const std::size_t next = body.find("\r\n" + delimiter, at + 2);
    if (head_end == std::string::npos || next == std::string::npos ||
        head_end > next) {
      why = "the form is malformed";
      return std::nullopt;
    }
    // Only this copy of the part's head is lowered, so "Filename=" matches too; the content keeps
    // its bytes.
    const std::string head = lower(body.substr(at + 2, head_end - at - 2));
    std::string content = body.substr(head_end + 4, next - head_end - 4);
    ++parts;
    if (head.find("filename=") != std::string::npos) {
      ++files;
      file = std::move(content);
    } else {
      only = std::move(content);
    }
    // Skips the line break, back onto the dashes.
    at = next + 2;
  }
  // Plain fields beside a single file are ignored; without a file, a plain part counts only when
  // it stands alone.
  if (files == 1) return file;
  if (files == 0 && parts == 1) return only;
  why = files > 1 ? "the form holds more than one file; send one recording"
                  : "the form holds no file";
  return std::nullopt;
}

// An absent header and an empty one both give ""; has_header tells them apart.
std::string Request::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (same_name(n, name)) return v;
  }
  return "";
}

bool Request::has_header(std::string_view name) const {
  for (const auto& h : headers) {
    if (same_name(h.first, name)) return true;
  }
  return false;
}

std::optional<std::string> Request::param(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    // Pairs are split before decoding, so an escaped "&" stays in its value: "q=a%26b" gives "a&b"
    // for q. The first pair of a name wins.
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{}
                                         : rest.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (percent_decode(pair.substr(0, eq), true) != name) continue;
    // A name without "=" is present with an empty value, unlike an absent one.
    return eq == std::string_view::npos
               ? std::string()
               : percent_decode(pair.substr(eq + 1), true);
  }
  return std::nullopt;
}

// A replaced header keeps its place and the spelling of its name.
void Response::set_header(std::string_view name, std::string value) {
  for (auto& [n, v] : headers) {
    if (same_name(n, name)) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::string(name), std::move(value));
}

std::string Response::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (same_name(n, name)) return v;
  }
  return "";
}

// content() still returns shared_body when that is set, whatever is stored here.
void Response::set_body(std::string text, std::string content_type) {
  body = std::move(text);
  set_header("Content-Type", std::move(content_type));
}

void Routes::add(std::string method, const std::string& pattern,
                 Handler handler, bool slow) {
  // A plain path is compared as a string and skips the regex engine. An empty `literal` marks a
  // route that find must match by its pattern; a malformed pattern throws std::regex_error here.
  const bool literal =
      pattern.find_first_of("\\^$.|?*+()[]{}") == std::string::npos;
  routes_.push_back(Route{std::move(method), literal ? pattern : "",
                          literal ? std::regex() : std::regex(pattern),
                          std::move(handler), slow});
}

Routes::Found Routes::find(const std::string& method,
                           const std::string& path) const {
  Found found;
  // The conditional yields a temporary string, which this reference keeps alive until the function
  // returns.
  const std::string& wanted = method == "HEAD" ? std::string("GET") : method;
  std::smatch m;
  // The loop goes on after a handler is found, so that `allow` gathers the methods of the other
  // routes matching this path.
  for (const Route& r : routes_) {
    if (!r.literal.empty() ? path != r.literal
                           : !std::regex_match(path, m, r.pattern)) {
      continue;
    }
    if (found.allow.find(r.method) == std::string::npos) {
      if (!found.allow.empty()) found.allow += ", ";
      found.allow += r.method;
      if (r.method == "GET") found.allow += ", HEAD";
    }
    if (found.handler == nullptr && r.method == wanted) {
      // Of several matching routes the one added first wins. The pointer goes into routes_, so a
      // later add may leave it dangling.
      found.handler = &r.handler;
      found.slow = r.slow;
      // m[0] is the whole path, so captures start at 1; a literal route has none. A group that
      // took no part in the match gives "".
      for (std::size_t k = 1; r.literal.empty() && k < m.size(); ++k) {
        found.captures.push_back(m[k].str());
      }
    }
  }
  return found;
}

}  // namespace board::http
