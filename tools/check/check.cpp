/*
 * Reads a landscape file, turns its text into rows and gives the verdict as printed lines and an
 * exit code. The rows from parse go to check, and the parse errors are then put ahead of the rule
 * failures in one report. A malformed line is noted rather than ending the work, so the rules
 * still run on the other rows.
 */
#include "tools/check/check.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/check/cave.h"

namespace check {
namespace {

bool read_int(const std::string& word, std::int32_t& value) {
  const char* b = word.data();
  const char* e = b + word.size();
  // from_chars accepts a minus sign but no plus, so a leading plus is stepped over.
  if (b != e && *b == '+') ++b;
  auto res = std::from_chars(b, e, value);
  // Rejects an empty word, a value beyond 32 bits and trailing characters, as in "12x".
  return b != e && res.ec == std::errc() && res.ptr == e;
}

}  // namespace

Parsed parse(const std::string& text) {
  Parsed p;
  std::size_t pos = 0;
  int line = 0;
  while (pos < text.size()) {
    ++line;
    std::size_t end = text.find('\n', pos);
    bool crlf = end != std::string::npos && end > pos && text[end - 1] == '\r';
    std::string body =
        text.substr(pos, (end == std::string::npos ? text.size() : end) - pos);
    if (!body.empty() && body.back() == '\r') body.pop_back();
    pos = end == std::string::npos ? text.size() : end + 1;
    if (!crlf)
      p.errors.push_back(at_row(line) + "the line does not end in CR LF");
    std::istringstream words(body);
    std::string w;
    std::vector<std::int32_t> values;
    bool bad = false;
    while (words >> w) {
      std::int32_t value = 0;
      if (!read_int(w, value)) bad = true;
      values.push_back(value);
    }
    if (bad || values.size() != 4) {
      p.errors.push_back(at_row(line) + "expected four integers, found \"" +
                         body + "\"");
      // A bad line still yields a row, cut or zero-filled to four values, so later rows keep their
      // numbers.
      values.resize(4, 0);
    }
    p.rows.push_back({values[0], values[1], values[2], values[3]});
  }
  return p;
}

int run(const std::string& path, std::ostream& out) {
  // Binary mode keeps the CR that parse looks for.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    out << "cannot open " << path << "\n";
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  Parsed p = parse(text);
  Report report = check(p.rows);
  report.failures.insert(report.failures.begin(), p.errors.begin(),
                         p.errors.end());
  print(report, out);
  return report.ok() ? 0 : 1;
}

}  // namespace check
