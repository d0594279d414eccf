/*
 * Turns the generator's pictures and sounds into file bytes and saves them. generate_assets runs
 * the makers, passes their results through the encoders in tools/gen/files.h and pairs the bytes
 * with a name; write_assets takes that list and works out a path from each name. The names
 * "title", "icon" and "font" are therefore keys shared by both functions, and changing one in only
 * one place would send that file into the data folder.
 */
#include "tools/gen/assets.h"

#include <filesystem>
#include <fstream>

#include "game/data_files.h"
#include "tools/gen/files.h"
#include "tools/gen/font.h"
#include "tools/gen/icon.h"
#include "tools/gen/sheet.h"
#include "tools/gen/sounds.h"
#include "tools/gen/title.h"

namespace gen {

std::vector<GeneratedFile> generate_assets() {
  std::vector<GeneratedFile> files;
  files.push_back({game::kSpriteSheetFile, bmp24(make_sprite_sheet())});
  files.push_back({game::kDigitStripFile, bmp24(make_digit_strip())});
  files.push_back({game::kFireSoundFile, wav16(fire_sound(), kSoundRate)});
  files.push_back({game::kBombSoundFile, wav16(bomb_sound(), kSoundRate)});
  files.push_back({game::kHitSoundFile, wav16(hit_sound(), kSoundRate)});
  files.push_back({game::kHitObjSoundFile, wav16(hit_obj_sound(), kSoundRate)});
  files.push_back({game::kDeadSoundFile, wav16(dead_sound(), kSoundRate)});
  files.push_back({game::kRocketSoundFile, wav16(rocket_sound(), kSoundRate)});
  const TitlePicture title = make_title_picture();
  files.push_back(
      {"title", bmp4(title.width, title.height, title.indices, kTitlePalette)});
  files.push_back({"icon", bmp32(make_icon(kWindowIconSize))});
  for (int size : kIconSizes) {
    files.push_back({"icons/skarvel-" + std::to_string(size) + ".png",
                     png_rgba(make_icon(size))});
  }
  files.push_back({"font", make_font()});
  return files;
}

bool write_assets(const std::string& data_dir, const std::string& title_file,
                  const std::string& icon_file, const std::string& font_file,
                  std::string& error) {
  // Passing ec keeps create_directory from throwing. Its value is not read, because a folder that
  // could not be made shows up below as a failed write.
  std::error_code ec;
  // Only the icons folder: a data folder that is not there is an error.
  std::filesystem::create_directory(data_dir + "/icons", ec);
  for (const GeneratedFile& f : generate_assets()) {
    const std::string path = f.name == "title"  ? title_file
                             : f.name == "icon" ? icon_file
                             : f.name == "font" ? font_file
                                                : data_dir + "/" + f.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.bytes.data()),
              static_cast<std::streamsize>(f.bytes.size()));
    out.close();
    // Tested after close, so one check covers a failed open, a short write and a failed final
    // flush. Files written before the failing one stay on disk.
    if (!out) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace gen
