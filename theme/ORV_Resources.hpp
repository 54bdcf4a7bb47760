// Resource keys, their defaults and the settings block filled from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ORV_Display;

// Workspace counts outside 1..ORV_MAX_WORKSPACES are not taken from the
// resources: below 1 the previous count stays, above the maximum it is cut,
// so a typo cannot ask the overview for thousands of cells.
constexpr int ORV_MAX_WORKSPACES = 256;
// A workspace name from the resources is cut to this many bytes (on a UTF-8
// character boundary) before it is framed as "* %s *", so a label never
// exceeds ORV_WORKSPACE_LABEL_MAX bytes and fits the fixed buffers of the
// hints and the overview.
constexpr size_t ORV_WORKSPACE_NAME_MAX = 250;
constexpr size_t ORV_WORKSPACE_LABEL_MAX = ORV_WORKSPACE_NAME_MAX + 4;

// The label of workspace n when the resources name none: "* Workspace - n *".
std::string ORV_DefaultWorkspaceName(int n);

// Every setting, in the order of the resource keys. Member initialisers are
// the built-in defaults, so ORV_Settings{} is the block before any resource.
struct ORV_Settings {
  // Root bar.
  std::string bar_background_pixmap = "./ORV_WinIcons/ORV_bar.xpm";
  std::string bar_background_pixmap_other = "./ORV_WinIcons/ORV_bar_other.xpm";
  std::string bar_background_pixmap_command = "./ORV_WinIcons/ORV_bar_command.xpm";

  // Frame buttons; the file names below are relative to icon_path.
  std::string icon_path = "./ORV_WinIcons";
  std::string icon_close_up = "ORV_close_up.xpm";
  std::string icon_close_down = "ORV_close_down.xpm";
  std::string icon_to_bar_up = "ORV_to_bar_up.xpm";
  std::string icon_to_bar_down = "ORV_to_bar_down.xpm";
  std::string icon_iconify_up = "ORV_iconify_up.xpm";
  std::string icon_iconify_down = "ORV_iconify_down.xpm";
  std::string icon_resize_g_up = "ORV_resize_up_g.xpm";
  std::string icon_resize_g_down = "ORV_resize_down_g.xpm";
  std::string icon_resize_d_up = "ORV_resize_up_d.xpm";
  std::string icon_resize_d_down = "ORV_resize_down_d.xpm";

  // Banner pieces (below icon_path): left end G, middle M, right end D.
  std::string title_background_pixmap_up_g = "ORV_title_up_G.xpm";
  std::string title_background_pixmap_down_g = "ORV_title_down_G.xpm";
  std::string title_background_pixmap_selected_g = "ORV_title_selected_G.xpm";
  std::string bar_background_pixmap_up_g = "ORV_bar_up_G.xpm";
  std::string bar_background_pixmap_down_g = "ORV_bar_down_G.xpm";
  std::string bar_background_pixmap_selected_g = "ORV_bar_selected_G.xpm";
  std::string title_background_pixmap_up_m = "ORV_title_up_M.xpm";
  std::string title_background_pixmap_down_m = "ORV_title_down_M.xpm";
  std::string title_background_pixmap_selected_m = "ORV_title_selected_M.xpm";
  std::string bar_background_pixmap_up_m = "ORV_bar_up_M.xpm";
  std::string bar_background_pixmap_down_m = "ORV_bar_down_M.xpm";
  std::string bar_background_pixmap_selected_m = "ORV_bar_selected_M.xpm";
  std::string title_background_pixmap_up_d = "ORV_title_up_D.xpm";
  std::string title_background_pixmap_down_d = "ORV_title_down_D.xpm";
  std::string title_background_pixmap_selected_d = "ORV_title_selected_D.xpm";
  std::string bar_background_pixmap_up_d = "ORV_bar_up_D.xpm";
  std::string bar_background_pixmap_down_d = "ORV_bar_down_D.xpm";
  std::string bar_background_pixmap_selected_d = "ORV_bar_selected_D.xpm";

  // Other images, fonts and the menu.
  std::string tool_tip_pixmap = "ORV_tooltip.xpm";  // below icon_path
  std::string tool_tip_font = "9x15";
  std::string default_icon_pixmap = "./ORV_DefaultIcon.xpm";  // below icon_path
  // One root background per workspace (nb_screens entries); "None" for none.
  std::vector<std::string> background_pixmap = {
      "./ORV_Background.xpm", "./ORV_Background.xpm", "./ORV_Background.xpm",
      "./ORV_Background.xpm"};
  std::string menu_background_pixmap = "./ORV_MenuIcons/background.xpm";
  std::string menu_selected_pixmap = "ORV_MenuIcons/selected.xpm";
  std::string menu_sub_pixmap = "ORV_MenuIcons/submenu.xpm";
  std::string menu_def = "ORV_Menu.def";
  std::string menu_icon_path = "./ORV_MenuIcons";
  std::string title_font = "9x15bold";
  int title_base = 4;
  std::string menu_font = "9x15";
  std::string bar_font = "6x13";
  std::string pres_pixmap = "./ORV_WinIcons/ORV_pres.xpm";
  std::string question_pixmap = "./ORV_Question/question.xpm";
  std::string question_yes_pixmap = "./ORV_Question/question_yes.xpm";
  std::string question_no_pixmap = "./ORV_Question/question_no.xpm";
  std::string question_font = "9x15";
  std::string question_font_color = "black";
  int nb_screens = 4;
  // One label per workspace (nb_screens entries), already framed "* %s *".
  std::vector<std::string> workspace_name = {
      ORV_DefaultWorkspaceName(0), ORV_DefaultWorkspaceName(1),
      ORV_DefaultWorkspaceName(2), ORV_DefaultWorkspaceName(3)};
  std::string idle_pixmap = "ORV_idle.xpm";          // below icon_path
  std::string selected_pixmap = "ORV_selected.xpm";  // below icon_path
  std::string arrow_pixmap = "ORV_arrow.xpm";        // below icon_path

  // Colour names.
  std::string title_font_color = "black";
  std::string bar_font_color = "black";
  std::string bar_other_font_color = "black";
  std::string bar_command_font_color = "black";
  std::string menu_font_color = "black";
  std::string tool_tip_font_color = "blue";
  std::string border_color = "black";

  // Behaviour.
  std::string launch_icon_dir = "ORV_LaunchIcons";
  int transition_steps = 30;
  std::string dock_file = "ORV_Docks";
  unsigned char fixed_panel = 0;
  int panel_x = 0;
  int panel_y = -10;
  int space_before_title = 5;
  int space_after_title = 5;
  int min_color_for_applications = 0;
  unsigned char left_handed = 0;
  unsigned char gl_enable = 1;
  std::string sounds_path = "ORV_Sounds";
  int sound_enable = 1;  // 0 off, 1 on, 4 forced
  std::string sound_player = "ORV_PlaySound";
  int panel_width = 50;
  unsigned char bar_unmapped = 0;
  std::string app_icons_file = "ORV_AppIcons/appicons.info";
  int raise_window_policy = 1;   // 2: raise on pointer entry, 1: on click
  int select_window_policy = 2;  // 1: focus on banner click, 2: follows pointer
  unsigned char backing_store_enable = 1;

  // Status line and start-up hint.
  std::string status_pixmap = "status.xpm";
  std::string status_font = "fixed";
  std::string status_font_color = "black";
  unsigned char hint_enable = 1;
  std::string hint_pixmap = "ORV_Hint/hint.xpm";
  std::string hint_next_pixmap = "ORV_Hint/hint_next.xpm";
  std::string hint_prev_pixmap = "ORV_Hint/hint_prev.xpm";
  std::string hint_ok_pixmap = "ORV_Hint/hint_ok.xpm";
  std::string hint_font = "9x15";
  std::string hint_font_color = "black";
  std::string hint_background_color = "white";
};

// Fills d->settings with the defaults, then overrides them from the
// display-wide and then the default screen's resource strings. Returns 0, or
// -1 (logged "Cannot read ressources") when a string gives no database.
int ORV_ReadResources(ORV_Display* d);

// The X-free part of ORV_ReadResources: defaults, then one pass per string
// that is not null. Returns -1 when a string cannot be parsed; the block then
// holds the defaults and what the earlier pass set.
int ORV_ReadResourceStrings(ORV_Settings* s, const char* display_string,
                            const char* screen_string);
// One pass over one resource string (see ORV_ReadResourceStrings).
int ORV_ApplyResourceString(ORV_Settings* s, const char* resource_string);

// Sets one key of the table from its text as a resource line gives it,
// the way the next start will read that line. Refuses (-1, nothing
// changed) a key that is not in the table, and an integer outside the
// key's range or, for ORV.NbScreens, outside 1..ORV_MAX_WORKSPACES.
int ORV_SetResource(ORV_Settings* s, std::string_view key, std::string_view value);
// The workspace settings as the workspaces change them while Orvane runs:
// the count (the default name and "None" for the workspaces from
// `first_new` on), a workspace's label ("* %s *" around the name) and its
// background file.
void ORV_SetWorkspaceCountSetting(ORV_Settings* s, int count, int first_new);
void ORV_SetWorkspaceNameSetting(ORV_Settings* s, int workspace, std::string_view name);
void ORV_SetBackgroundSetting(ORV_Settings* s, int workspace, const std::string& file);

// An integer key and the range its values are held to: a value outside is
// logged and gives the default. ORV.NbScreens is listed with no range; its
// own rule is that of ORV_MAX_WORKSPACES.
struct ORV_IntegerKey {
  const char* name;
  int ORV_Settings::*field;
  int min, max;
};
std::vector<ORV_IntegerKey> ORV_IntegerKeys();

// Trailing blanks (except a first character) and line feeds removed from
// text itself, which is shortened in place; returns the owned copy.
std::string ORV_AllocString(char* text);
// The same trimming on a copy, for text the caller cannot change.
std::string ORV_AllocString(std::string_view text);

// Pure conversions of resource values, shared with the control interface.
// Decimal: leading blanks, optional sign, digits up to the first other
// character; no digits gives 0; out of range saturates.
int ORV_ResourceInt(const char* value);
// 1 when the first four characters are "True".
int ORV_ResourceIsTrue(const char* value);
// 1 for "True...", 4 for "Forc...", else 0.
int ORV_ResourceSound(const char* value);
// "* %s *" around the value cut to ORV_WORKSPACE_NAME_MAX bytes.
std::string ORV_FormatWorkspaceName(std::string_view value);
