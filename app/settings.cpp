/*
 * Turns the settings file's text into a Settings value and writes changed values back.
 * setting_table() ties each name to a kind and to a function that finds the value's place in a
 * Settings; parsing, the command line, the help list and the writer all go through it. On the way
 * in, read_settings loads the text, parse_settings splits it into lines, and store checks a value
 * before writing it to its place. On the way out, save_settings reads the file afresh, and
 * updated_settings_text replaces the lines of the changed settings with what setting_text gives.
 * Bad lines become warnings and do not stop the reading.
 */
#include "app/settings.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "app/command_line.h"
#include "app/file_ops.h"
#include "host/key_script.h"
#include "platform/file_reader.h"
#include "platform/file_system.h"
#include "platform/numbers.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters alone, by arithmetic and not by the locale, so the bytes of a UTF-8
// character pass through as they are.
std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string trim(const std::string& s) {
  // '\r' counts as blank because std::getline takes off the '\n' alone: without it, the last value
  // on a line ending in CRLF would carry a stray '\r' and match nothing.
  const char* blank = " \t\r\v\f";
  const std::size_t from = s.find_first_not_of(blank);
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(blank) - from + 1);
}

// Text from the file as a warning quotes it: at most 80 characters, and
// every control byte, escape code or byte that is not UTF-8 as \xHH, so
// that a warning can never move the terminal's cursor or change its colours.
std::string shown(const std::string& text) {
  // Counts characters taken from `text`, not written to `out`: an escaped byte counts as one
  // although it adds four characters.
  constexpr std::size_t kMost = 80;
  static const char* hex = "0123456789abcdef";
  std::string out;
  std::size_t chars = 0;
  std::size_t i = 0;
  auto escaped = [&](unsigned char c) {
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
  };
  while (i < text.size() && chars < kMost) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    if (c >= 0x20 && c < 0x7F) {
      len = 1;
    } else if (c >= 0xC2 && c <= 0xF4) {
      // The lead byte tells the length: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A sequence cut
      // off by the end of the text gets length 0, which also keeps the loop below from reading
      // past the end.
      len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (i + len > text.size()) len = 0;
      for (std::size_t k = 1; k < len; ++k) {
        // Setting `len` to 0 marks the sequence as bad and ends this loop too.
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) len = 0;
      }
      // The C1 controls (U+0080 to U+009F) act as escapes on some terminals.
      if (len == 2 && c == 0xC2 &&
          static_cast<unsigned char>(text[i + 1]) < 0xA0) {
        len = 0;
      }
    }
    // One byte is escaped at a time and the scan goes on at the next, so the bytes C2 9B come out
    // as \xc2\x9b: the second, no longer led by anything, is escaped in its turn.
    if (len == 0) {
      escaped(c);
      ++i;
    } else {
      out.append(text, i, len);
      i += len;
    }
    ++chars;
  }
  // The dots appear only when input is left over; a text of exactly 80 characters gets none.
  if (i < text.size()) out += "...";
  return out;
}

// Built on the first call and kept until the program ends, so the reference stays valid. The
// spelling here is what ends up in the window's key lists, whatever case the file used. The comma
// has no entry: read_names splits at commas, so a list could not hold it.
const std::vector<std::string>& key_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (char c = 'A'; c <= 'Z'; ++c) n.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) n.emplace_back(1, c);
    for (int f = 1; f <= 12; ++f) {
      std::string key = "F";
      key += std::to_string(f);
      n.push_back(key);
    }
    for (char c = '0'; c <= '9'; ++c) {
      std::string key = "Keypad ";
      key += c;
      n.push_back(key);
    }
    for (const char* s : {"Return",
                          "Escape",
                          "Backspace",
                          "Tab",
                          "Space",
                          "-",
                          "=",
                          "[",
                          "]",
                          "\\",
                          ";",
                          "'",
                          "`",
                          ".",
                          "/",
                          "CapsLock",
                          "Insert",
                          "Home",
                          "PageUp",
                          "Delete",
                          "End",
                          "PageDown",
                          "Right",
                          "Left",
                          "Down",
                          "Up",
                          "Keypad /",
                          "Keypad *",
                          "Keypad -",
                          "Keypad +",
                          "Keypad Enter",
                          "Keypad .",
                          "Left Ctrl",
                          "Left Shift",
                          "Left Alt",
                          "Left GUI",
                          "Right Ctrl",
                          "Right Shift",
                          "Right Alt",
                          "Right GUI"}) {
      n.emplace_back(s);
    }
    return n;
  }();
  return names;
}

const std::vector<std::string>& button_names() {
  static const std::vector<std::string> names = {"a",
                                                 "b",
                                                 "x",
                                                 "y",
                                                 "back",
                                                 "guide",
                                                 "start",
                                                 "leftstick",
                                                 "rightstick",
                                                 "leftshoulder",
                                                 "rightshoulder",
                                                 "dpup",
                                                 "dpdown",
                                                 "dpleft",
                                                 "dpright"};
  return names;
}

// Compares without regard to case and hands back the table's own spelling: "left shift" gives
// "Left Shift". When nothing matches, `canonical` is left untouched.
bool find_name(const std::vector<std::string>& names, const std::string& name,
               std::string& canonical) {
  const std::string wanted = lower(name);
  for (const std::string& n : names) {
    if (lower(n) == wanted) {
      canonical = n;
      return true;
    }
  }
  return false;
}

// Nothing is assumed for other words or for an empty value: the caller gets nullopt and store
// turns that into its message.
std::optional<bool> yes_no(const std::string& value) {
  const std::string v = lower(value);
  if (v == "yes" || v == "true" || v == "on" || v == "1") return true;
  if (v == "no" || v == "false" || v == "off" || v == "0") return false;
  return std::nullopt;
}

// The places of an action's keys and buttons.
template <host::Action A>
SettingPlace keys_of(Settings& s) {
  // As a template on the action, each instance is a plain function that fits SettingInfo::place.
  // The pointer leads into `s` itself and must not outlive it.
  return &s.window.keys[static_cast<int>(A)];
}
template <host::Action A>
SettingPlace buttons_of(Settings& s) {
  return &s.window.buttons[static_cast<int>(A)];
}

// A list of key or button names, separated by commas, into `names` in the
// window's spelling; empty, or why it cannot be.
std::string read_names(const SettingInfo& setting, const std::string& value,
                       std::vector<std::string>& names) {
  const bool keys = setting.kind == SettingKind::kKeys;
  std::string bad;
  std::istringstream items(value);
  std::string item;
  // The loop runs to the end, but the first unknown name is the one reported, and a single one
  // refuses the whole list. An empty item, as in "A,,B", leaves `bad` empty and is passed over.
  // Repeated names are kept.
  while (std::getline(items, item, ',')) {
    item = trim(item);
    std::string canonical;
    if (keys ? known_key_name(item, canonical)
             : known_button_name(item, canonical)) {
      names.push_back(canonical);
    } else if (bad.empty()) {
      bad = item;
    }
  }
  if (!bad.empty()) {
    return std::string(keys ? "unknown key '" : "unknown button '") +
           shown(bad) + "' for " + setting.name;
  }
  // Reached with an empty value or one of nothing but commas and blanks. Refusing it keeps an
  // action from losing all its keys or buttons through the file.
  if (names.empty()) {
    return std::string(setting.name) +
           (keys ? " names no key" : " names no button");
  }
  return "";
}

// The value of a setting into its place in `s`; empty, or why it cannot be
// (and `s` is left as it was).
std::string store(const SettingInfo& setting, const std::string& value,
                  Settings& s) {
  // The kind decides which pointer std::get asks for, so the table must pair each kind with the
  // pointer type listed at SettingPlace; a wrong pair throws std::bad_variant_access.
  const SettingPlace place = setting.place(s);
  switch (setting.kind) {
    case SettingKind::kYesNo:
      if (auto v = yes_no(value)) {
        *std::get<bool*>(place) = *v;
        return "";
      }
      break;
    case SettingKind::kPercent:
      if (auto n = platform::parse_count(value, 100)) {
        *std::get<int*>(place) = static_cast<int>(*n);
        return "";
      }
      break;
    // One setting fills two fields: auto is scale 0 with fit off, fit is scale 0 with fit on, and
    // a number is that scale with fit off. Both are written each time, so that "scale = 2" after
    // "scale = fit" does not leave fit on. A plain 0 is refused, since it already stands for the
    // other two.
    case SettingKind::kScale: {
      host::WindowOptions& w = *std::get<host::WindowOptions*>(place);
      const std::string v = lower(value);
      auto n = platform::parse_count(v, kMaxScale);
      if (v == "auto" || v == "fit") {
        w.scale = 0;
        w.fit = v == "fit";
        return "";
      }
      if (n && *n >= 1) {
        w.scale = static_cast<int>(*n);
        w.fit = false;
        return "";
      }
      break;
    }
    case SettingKind::kKeys:
    case SettingKind::kButtons: {
      std::vector<std::string> names;
      std::string why = read_names(setting, value, names);
      // The names are gathered apart and put in place once the whole list is good. They replace
      // what was there, so a setting that names one key drops the defaults of that action.
      if (why.empty()) *std::get<std::vector<std::string>*>(place) = names;
      return why;
    }
  }
  // The kinds that break out of the switch end here, as in "mute takes yes or no, not 'maybe'";
  // lists of names have returned their own message.
  return std::string(setting.name) + " takes " + setting_values(setting.kind) +
         ", not '" + shown(value) + "'";
}

}  // namespace

// A new setting needs a row here with a name of its own in lower case, because parse_settings
// lowers what it reads before comparing. The default texts are for settings_help and setting_text;
// the parser never applies them, so they have to agree with the values a fresh Settings starts
// with.
const std::vector<SettingInfo>& setting_table() {
  using K = SettingKind;
  using P = SettingPlace;
  using A = host::Action;
  static const std::vector<SettingInfo> table = {
      {"fullscreen", K::kYesNo,
       [](Settings& s) -> P { return &s.window.fullscreen; }, "no"},
      {"scale", K::kScale, [](Settings& s) -> P { return &s.window; }, "auto"},
      {"mute", K::kYesNo, [](Settings& s) -> P { return &s.window.mute; },
       "no"},
      {"volume", K::kPercent, [](Settings& s) -> P { return &s.window.volume; },
       "100"},
      {"reduce_flashing", K::kYesNo,
       [](Settings& s) -> P { return &s.window.reduce_flashing; }, "no"},
      {"keep_scores", K::kYesNo,
       [](Settings& s) -> P { return &s.keep_scores; }, "yes"},
      {"key_up", K::kKeys, keys_of<A::kUp>, "A"},
      {"key_down", K::kKeys, keys_of<A::kDown>, "Z"},
      {"key_back", K::kKeys, keys_of<A::kBack>, "Space"},
      {"key_forwards", K::kKeys, keys_of<A::kForwards>,
       "Left Shift, Right Shift"},
      {"key_fire", K::kKeys, keys_of<A::kFire>, "Return"},
      {"key_bomb", K::kKeys, keys_of<A::kBomb>, "Tab"},
      {"button_up", K::kButtons, buttons_of<A::kUp>, "dpup"},
      {"button_down", K::kButtons, buttons_of<A::kDown>, "dpdown"},
      {"button_back", K::kButtons, buttons_of<A::kBack>, "dpleft"},
      {"button_forwards", K::kButtons, buttons_of<A::kForwards>, "dpright"},
      {"button_fire", K::kButtons, buttons_of<A::kFire>, "a"},
      {"button_bomb", K::kButtons, buttons_of<A::kBomb>, "b, x"},
  };
  return table;
}

std::string apply_setting(const std::string& name, const std::string& value,
                          Settings& s) {
  // The name must match exactly: unlike a line in the file, "Scale" is not taken for "scale".
  for (const SettingInfo& setting : setting_table()) {
    if (name == setting.name) return store(setting, value, s);
  }
  return "no setting '" + name + "'";
}

std::string setting_values(SettingKind kind) {
  switch (kind) {
    case SettingKind::kYesNo:
      return "yes or no";
    case SettingKind::kScale:
      return "auto, fit or a whole number from 1 to " +
             std::to_string(kMaxScale);
    case SettingKind::kPercent:
      return "a whole number from 0 to 100";
    case SettingKind::kKeys:
      return "keys by their place";
    case SettingKind::kButtons:
      return "controller buttons";
  }
  // Every kind has returned above. This satisfies the compiler, and the switch has no default so
  // that it can warn about a kind left out.
  return "";
}

std::string settings_help() {
  // A first pass finds the longest name so that the second can line up the descriptions. With
  // "reduce_flashing" at 15 characters, "mute" is followed by 15 - 4 + 2 = 13 blanks.
  std::size_t width = 0;
  for (const SettingInfo& setting : setting_table()) {
    width = std::max(width, std::string(setting.name).size());
  }
  std::string out;
  for (const SettingInfo& setting : setting_table()) {
    const std::string name = setting.name;
    out += "  " + name + std::string(width - name.size() + 2, ' ') +
           setting_values(setting.kind) + " (default " + setting.default_value +
           ")\n";
  }
  return out;
}

bool known_key_name(const std::string& name, std::string& canonical) {
  return find_name(key_names(), name, canonical);
}

bool known_button_name(const std::string& name, std::string& canonical) {
  return find_name(button_names(), name, canonical);
}

// Takes the first place that applies: the platform's folder, then an absolute XDG_CONFIG_HOME,
// then HOME. `getenv` has to give an empty string for a variable that is not set.
fs::path settings_path(const std::function<std::string(const char*)>& getenv) {
  // Windows keeps it with the player's other programs' settings.
  const fs::path roaming = platform::app_data_folder();
  if (!roaming.empty()) return roaming / "Skarvel" / "skarvel.conf";
  const std::string config = getenv("XDG_CONFIG_HOME");
  // Relative values are to be ignored, by the base directory rules.
  if (!config.empty() && config[0] == '/') {
    return fs::path(config) / "skarvel" / "skarvel.conf";
  }
  const std::string home = getenv("HOME");
  // An empty path is a result callers must expect: read_settings takes it as no file, and
  // save_settings refuses it with a reason.
  if (home.empty()) return {};
  return fs::path(home) / ".config" / "skarvel" / "skarvel.conf";
}

Settings parse_settings(const std::string& text, const std::string& where,
                        std::vector<std::string>& warnings) {
  Settings s;
  s.found = true;
  // A byte-order mark that an editor put at the start is no part of the
  // first line.
  const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  std::istringstream lines(bom ? text.substr(3) : text);
  std::string line;
  // Counts blank and comment lines too, so that a warning gives the number an editor shows.
  int number = 0;
  std::map<std::string, int> given;  // each setting's line so far
  while (std::getline(lines, line)) {
    ++number;
    // The comment goes before anything else is looked at, so an '=' behind a '#' does not count
    // and no value can hold a '#'.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    auto warn = [&](const std::string& why) {
      warnings.push_back(where + ", line " + std::to_string(number) + ": " +
                         why + "; the default is used");
    };
    // The first '=' divides the line and later ones belong to the value, so "key_up = =" names the
    // key "=".
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      // Appended, not "'" + shown(line): GCC 12 at -O2 reports an overlap
      // there that cannot happen (-Werror=restrict).
      warn(std::string("'")
               .append(shown(line))
               .append("' is not 'key = value'"));
      continue;
    }
    const std::string key = lower(trim(line.substr(0, eq)));
    const std::string value = trim(line.substr(eq + 1));
    const SettingInfo* setting = nullptr;
    for (const SettingInfo& known : setting_table()) {
      if (key == known.name) setting = &known;
    }
    if (setting == nullptr) {
      warn(std::string("unknown setting '")
               .append(shown(trim(line.substr(0, eq))))
               .append("'"));
      continue;
    }
    // A refused value goes no further, so `given` holds only lines whose value was stored.
    if (const std::string why = store(*setting, value, s); !why.empty()) {
      warn(why);
      continue;
    }
    // A setting that took effect a second time.
    auto [at, first] = given.emplace(key, number);
    if (!first) {
      warnings.push_back(where + ", line " + std::to_string(number) + ": " +
                         key + " is given again (line " +
                         std::to_string(at->second) +
                         " gave it before); the later line counts");
      at->second = number;
    }
  }
  return s;
}

namespace {

// The defaults, for a file that is there but not read: it is no first start.
Settings found_defaults() {
  Settings s;
  s.found = true;
  return s;
}

}  // namespace

Settings read_settings(const fs::path& path,
                       std::vector<std::string>& warnings) {
  // Gives the same as a missing file: defaults with `found` false, which marks a first start.
  if (path.empty()) return {};
  std::string text, why;
  switch (platform::read_regular_file(platform::utf8_path(path),
                                      kMaxSettingsFile, text, why)) {
    case platform::FileRead::kMissing:
      return {};
    case platform::FileRead::kTooBig:
      // The shift turns bytes into MiB: 1 << 20 bytes give 1.
      warnings.push_back(platform::utf8_path(path) + ": bigger than " +
                         std::to_string(kMaxSettingsFile >> 20) +
                         " MiB, so not read; the defaults are used");
      return found_defaults();
    case platform::FileRead::kUnreadable:
      // A folder on the way that cannot be searched hides the file too:
      // said, or the player's settings would be dropped without a word.
      warnings.push_back(platform::utf8_path(path) + ": cannot be read (" +
                         why + "); the defaults are used");
      return found_defaults();
    case platform::FileRead::kRead:
      break;
  }
  return parse_settings(text, platform::utf8_path(path), warnings);
}

std::string setting_text(const SettingInfo& setting, const Settings& s) {
  // `place` wants a Settings it may change, so it gets a copy. The pointer leads into that copy,
  // which is why each case returns a string of its own.
  Settings copy = s;
  const SettingPlace place = setting.place(copy);
  switch (setting.kind) {
    case SettingKind::kYesNo:
      return *std::get<bool*>(place) ? "yes" : "no";
    case SettingKind::kPercent:
      return std::to_string(*std::get<int*>(place));
    case SettingKind::kScale: {
      const host::WindowOptions& w = *std::get<host::WindowOptions*>(place);
      // Asked first, because fit also has scale 0 and would otherwise be written as "auto".
      if (w.fit) return "fit";
      return w.scale > 0 ? std::to_string(w.scale) : "auto";
    }
    case SettingKind::kKeys:
    case SettingKind::kButtons: {
      const auto& names = *std::get<std::vector<std::string>*>(place);
      // An empty list is written as the default, since read_names would refuse an empty value when
      // the file is next read.
      if (names.empty()) return setting.default_value;
      std::string out;
      for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
      return out;
    }
  }
  return "";
}

std::string updated_settings_text(const std::string& old_text,
                                  const Settings& s,
                                  const std::vector<std::string>& changed) {
  // The file's lines, each with its line end as it was.
  std::vector<std::string> lines;
  // Each piece keeps its '\n', so joining the pieces gives back the old text byte for byte; a last
  // line without one is kept too.
  for (std::size_t at = 0; at < old_text.size();) {
    const std::size_t nl = old_text.find('\n', at);
    const std::size_t end = nl == std::string::npos ? old_text.size() : nl + 1;
    lines.push_back(old_text.substr(at, end - at));
    at = end;
  }
  std::string added;
  for (const std::string& name : changed) {
    const SettingInfo* setting = nullptr;
    for (const SettingInfo& known : setting_table()) {
      if (name == known.name) setting = &known;
    }
    // A name that is not in the table is skipped, so nothing is written that the parser would not
    // know.
    if (setting == nullptr) continue;
    const std::string value = setting_text(*setting, s);
    // The line that counts is the last one that names the setting.
    std::size_t last = lines.size();
    // Searches by the parser's rules, but without checking the value: a last line with a bad value
    // is the one rewritten, and being last and now valid it decides. `last` still at lines.size()
    // means that no line names the setting.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string l = lines[i];
      // Done on the copy `l`, so that the mark does not hide a setting on the first line and still
      // stays in the file.
      if (i == 0 && l.compare(0, 3, "\xEF\xBB\xBF") == 0) l.erase(0, 3);
      if (auto hash = l.find('#'); hash != std::string::npos) l.erase(hash);
      const std::size_t eq = l.find('=');
      if (eq != std::string::npos && lower(trim(l.substr(0, eq))) == name) {
        last = i;
      }
    }
    if (last == lines.size()) {
      added += name + " = " + value + "\n";
      continue;
    }
    // The name as written, the new value, the comment and line end kept.
    std::string& l = lines[last];
    // The search found this '=' ahead of any '#', so the first one in the line is the right one,
    // and a '#' after it starts the comment.
    const std::size_t eq = l.find('=');
    const std::size_t hash = l.find('#', eq);
    std::size_t tail = hash;
    // With no comment, `tail` backs up over the line end, CRLF included, so that the value goes in
    // front of it.
    if (tail == std::string::npos) {
      tail = l.size();
      while (tail > eq + 1 && (l[tail - 1] == '\n' || l[tail - 1] == '\r')) {
        --tail;
      }
    }
    const std::string comment = l.substr(tail);
    // For a new value of 50, "volume=80 # loud" becomes "volume= 50  # loud". Doing it again with
    // the same value changes nothing, which lets save_settings notice that there is nothing to
    // write.
    l = l.substr(0, eq + 1) + " " + value +
        (hash != std::string::npos ? "  " : "") + comment;
  }
  std::string out;
  for (const std::string& l : lines) out += l;
  // Without this, the first added setting would run on from a last line that has no line end.
  if (!added.empty() && !out.empty() && out.back() != '\n') out += '\n';
  return out + added;
}

bool save_settings(const fs::path& path, const Settings& s,
                   const std::vector<std::string>& changed, std::string& why) {
  if (path.empty()) {
    why = "neither XDG_CONFIG_HOME nor HOME is set";
    return false;
  }
  // A link (a settings file kept with the player's other files) stays a
  // link: the file it names is the one rewritten.
  std::error_code ec;
  fs::path target = path;
  // Renaming a new file over `path` would replace the link itself, so the target is worked out
  // first and used from here on.
  if (fs::is_symlink(path, ec)) {
    target = fs::weakly_canonical(path, ec);
    if (ec) {
      why = "the link " + platform::utf8_path(path) + " leads nowhere";
      return false;
    }
  }
  std::string text;
  // A missing file counts as empty text and is created below. The other two failures must return:
  // going on would replace contents that were never read.
  switch (platform::read_regular_file(platform::utf8_path(target),
                                      kMaxSettingsFile, text, why)) {
    case platform::FileRead::kMissing:
      text.clear();
      break;
    case platform::FileRead::kRead:
      break;
    case platform::FileRead::kTooBig:
      why = platform::utf8_path(target) + " is bigger than " +
            std::to_string(kMaxSettingsFile >> 20) +
            " MiB, so it is left as it is";
      return false;
    case platform::FileRead::kUnreadable:
      why = platform::utf8_path(target) + " cannot be read (" + why +
            "), so it is left as it is";
      return false;
  }
  // The error code is not looked at: if the folder could not be made, the write below fails and
  // gives its reason.
  fs::create_directories(target.parent_path(), ec);
  const std::string updated = updated_settings_text(text, s, changed);
  // Nothing to change is a success, and the file is not touched.
  if (updated == text) return true;
  if (!write_atomically(system_file_ops(), target, updated, why)) {
    why = "cannot write " + platform::utf8_path(target) + ": " + why;
    return false;
  }
  return true;
}

}  // namespace app
