// Application icons: an icon image for windows that bring none, chosen by
// their title from the application icons file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct ORV_Display;
struct ORV_Window;

// 1 when an image from the file was loaded into the record's icon fields
// (icon_pixmap, icon_mask, icon_width, icon_height, has_app_icon), else 0:
// no file, no line for its title, or the window has an icon of its own.
int ORV_AppIcons(ORV_Display* d, ORV_Window* w);

// The image file of the first line of the file's text ("E"xact or
// "C"ontains, name, image) that takes this title.
std::optional<std::string> ORV_AppIconFile(std::string_view text, const std::string& title);
