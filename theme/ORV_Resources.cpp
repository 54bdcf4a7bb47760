// Reading the settings block from the server's resource strings.
#include "theme/ORV_Resources.hpp"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/ORV_Display.hpp"
#include "core/ORV_Mutex.hpp"
#include "core/ORV_Error.hpp"

namespace {

// The kind decides which member pointer of a Key is used and how the text is converted. During a
// pass over a resource string the two flag kinds differ in direction: OnIfTrue can only set its
// flag to 1 and OffUnlessTrue can only set it to 0, so any other text leaves the flag as it was.
enum class Kind { Text, Integer, OnIfTrue, OffUnlessTrue, Sound, RaisePolicy, SelectPolicy };

// Exactly one of the three member pointers is set, and it must match the kind: text for Text, flag
// for the two flag kinds, integer for the rest. The switches below dereference the pointer on the
// strength of the kind alone, so a mismatched row would go through a null member pointer.
struct Key {
  const char* name;
  const char* cls;
  Kind kind;
  std::string ORV_Settings::*text = nullptr;
  int ORV_Settings::*integer = nullptr;
  unsigned char ORV_Settings::*flag = nullptr;
  // Checked for Kind::Integer only; the sound and policy kinds also store an int but produce their
  // own small set of values.
  int min = INT_MIN, max = INT_MAX;  // integers outside give the default
};

constexpr Key T(const char* n, const char* c, std::string ORV_Settings::*f) {
  return {n, c, Kind::Text, f, nullptr, nullptr};
}
// Every integer key has a range: the values feed pixel arithmetic and X
// requests, where an extreme one overflows or wraps.
constexpr Key I(const char* n, const char* c, int ORV_Settings::*f, int min, int max) {
  return {n, c, Kind::Integer, nullptr, f, nullptr, min, max};
}
// For ints chosen by a word rather than a number. The caller must pass Sound, RaisePolicy or
// SelectPolicy here, since only the integer pointer is filled in.
constexpr Key C(const char* n, const char* c, int ORV_Settings::*f, Kind k) {
  return {n, c, k, nullptr, f, nullptr};
}
// The kind must be OnIfTrue or OffUnlessTrue, picked so that it moves the flag away from its
// built-in default: the defaults of OnIfTrue flags are 0 and those of OffUnlessTrue flags are 1.
constexpr Key F(const char* n, const char* c, unsigned char ORV_Settings::*f, Kind k) {
  return {n, c, k, nullptr, nullptr, f};
}

// Spaces and offsets inside a banner: far more than any banner, far less
// than what would overflow the title layout's sums.
constexpr int kMaxBannerOffset = 4096;
// A position on the screen: X coordinates are 16-bit.
constexpr int kMinPosition = -32768, kMaxPosition = 32767;

using S = ORV_Settings;
// The indexed keys (backgrounds, workspace names) are handled by the array
// rebuild at the end of each pass, so they are not in this table.
const Key kKeys[] = {
    T("ORV.BarBackgroundPixmap", "Pixmap", &S::bar_background_pixmap),
    T("ORV.BarBackgroundPixmapOther", "Pixmap", &S::bar_background_pixmap_other),
    T("ORV.BarBackgroundPixmapCommand", "Pixmap", &S::bar_background_pixmap_command),
    T("ORV.IconPath", "Path", &S::icon_path),
    T("ORV.IconClose_up", "Pixmap", &S::icon_close_up),
    T("ORV.IconClose_down", "Pixmap", &S::icon_close_down),
    T("ORV.IconToBar_up", "Pixmap", &S::icon_to_bar_up),
    T("ORV.IconToBar_down", "Pixmap", &S::icon_to_bar_down),
    T("ORV.IconIconify_up", "Pixmap", &S::icon_iconify_up),
    T("ORV.IconIconify_down", "Pixmap", &S::icon_iconify_down),
    T("ORV.IconResizeG_up", "Pixmap", &S::icon_resize_g_up),
    T("ORV.IconResizeG_down", "Pixmap", &S::icon_resize_g_down),
    T("ORV.IconResizeD_up", "Pixmap", &S::icon_resize_d_up),
    T("ORV.IconResizeD_down", "Pixmap", &S::icon_resize_d_down),
    T("ORV.TitleBackgroundPixmap_up_G", "Pixmap", &S::title_background_pixmap_up_g),
    T("ORV.TitleBackgroundPixmap_down_G", "Pixmap", &S::title_background_pixmap_down_g),
    T("ORV.TitleBackgroundPixmapSelected_G", "Pixmap", &S::title_background_pixmap_selected_g),
    T("ORV.BarBackgroundPixmap_up_G", "Pixmap", &S::bar_background_pixmap_up_g),
    T("ORV.BarBackgroundPixmap_down_G", "Pixmap", &S::bar_background_pixmap_down_g),
    T("ORV.BarBackgroundPixmapSelected_G", "Pixmap", &S::bar_background_pixmap_selected_g),
    T("ORV.TitleBackgroundPixmap_up_M", "Pixmap", &S::title_background_pixmap_up_m),
    T("ORV.TitleBackgroundPixmap_down_M", "Pixmap", &S::title_background_pixmap_down_m),
    T("ORV.TitleBackgroundPixmapSelected_M", "Pixmap", &S::title_background_pixmap_selected_m),
    T("ORV.BarBackgroundPixmap_up_M", "Pixmap", &S::bar_background_pixmap_up_m),
    T("ORV.BarBackgroundPixmap_down_M", "Pixmap", &S::bar_background_pixmap_down_m),
    T("ORV.BarBackgroundPixmapSelected_M", "Pixmap", &S::bar_background_pixmap_selected_m),
    T("ORV.TitleBackgroundPixmap_up_D", "Pixmap", &S::title_background_pixmap_up_d),
    T("ORV.TitleBackgroundPixmap_down_D", "Pixmap", &S::title_background_pixmap_down_d),
    T("ORV.TitleBackgroundPixmapSelected_D", "Pixmap", &S::title_background_pixmap_selected_d),
    T("ORV.BarBackgroundPixmap_up_D", "Pixmap", &S::bar_background_pixmap_up_d),
    T("ORV.BarBackgroundPixmap_down_D", "Pixmap", &S::bar_background_pixmap_down_d),
    T("ORV.BarBackgroundPixmapSelected_D", "Pixmap", &S::bar_background_pixmap_selected_d),
    T("ORV.ToolTipPixmap", "Pixmap", &S::tool_tip_pixmap),
    T("ORV.ToolTipFont", "Font", &S::tool_tip_font),
    T("ORV.DefaultIconPixmap", "Pixmap", &S::default_icon_pixmap),
    T("ORV.MenuBackgroundPixmap", "Pixmap", &S::menu_background_pixmap),
    T("ORV.MenuSelectedPixmap", "Pixmap", &S::menu_selected_pixmap),
    T("ORV.MenuSubPixmap", "Pixmap", &S::menu_sub_pixmap),
    T("ORV.MenuDef", "File", &S::menu_def),
    T("ORV.MenuIconPath", "Path", &S::menu_icon_path),
    T("ORV.TitleFont", "Font", &S::title_font),
    I("ORV.TitleBase", "Integer", &S::title_base, 0, kMaxBannerOffset),
    T("ORV.MenuFont", "Font", &S::menu_font),
    T("ORV.BarFont", "Font", &S::bar_font),
    T("ORV.PresPixmap", "Pixmap", &S::pres_pixmap),
    T("ORV.QuestionPixmap", "Pixmap", &S::question_pixmap),
    T("ORV.QuestionYesPixmap", "Pixmap", &S::question_yes_pixmap),
    T("ORV.QuestionNoPixmap", "Pixmap", &S::question_no_pixmap),
    T("ORV.QuestionFont", "String", &S::question_font),
    T("ORV.QuestionFontColor", "Pixmap", &S::question_font_color),
    // Its own rule below, kept from before ranges: 1..ORV_MAX_WORKSPACES.
    I("ORV.NbScreens", "Integer", &S::nb_screens, INT_MIN, INT_MAX),
    T("ORV.IdlePixmap", "Pixmap", &S::idle_pixmap),
    T("ORV.SelectedPixmap", "Pixmap", &S::selected_pixmap),
    T("ORV.ArrowPixmap", "Pixmap", &S::arrow_pixmap),
    T("ORV.TitleFontColor", "String", &S::title_font_color),
    T("ORV.BarFontColor", "String", &S::bar_font_color),
    T("ORV.BarOtherFontColor", "String", &S::bar_other_font_color),
    T("ORV.BarCommandFontColor", "String", &S::bar_command_font_color),
    T("ORV.MenuFontColor", "String", &S::menu_font_color),
    T("ORV.ToolTipFontColor", "String", &S::tool_tip_font_color),
    T("ORV.BorderColor", "String", &S::border_color),
    T("ORV.LaunchIconDir", "Path", &S::launch_icon_dir),
    // 0 moves in a single pass; each step is a request per piece, so a few
    // hundred already take seconds.
    I("ORV.TransitionSteps", "Integer", &S::transition_steps, 0, 300),
    T("ORV.DockFile", "Path", &S::dock_file),
    F("ORV.FixedPanel", "String", &S::fixed_panel, Kind::OnIfTrue),
    I("ORV.Panel.x", "Integer", &S::panel_x, kMinPosition, kMaxPosition),
    I("ORV.Panel.y", "Integer", &S::panel_y, kMinPosition, kMaxPosition),
    I("ORV.SpaceBeforeTitle", "Integer", &S::space_before_title, 0, kMaxBannerOffset),
    I("ORV.SpaceAfterTitle", "Integer", &S::space_after_title, 0, kMaxBannerOffset),
    // Start-up reports counts beyond a 256-cell colormap itself; the bound
    // is the largest colormap there is.
    I("ORV.MinColorForApplications", "Integer", &S::min_color_for_applications, 0, 65535),
    F("ORV.LeftHanded", "String", &S::left_handed, Kind::OnIfTrue),
    F("ORV.GLEnable", "String", &S::gl_enable, Kind::OffUnlessTrue),
    T("ORV.SoundsPath", "Path", &S::sounds_path),
    C("ORV.SoundEnable", "String", &S::sound_enable, Kind::Sound),
    T("ORV.SoundPlayer", "Path", &S::sound_player),
    // One overview cell: narrower shows nothing of a window; the overview of
    // ORV_MAX_WORKSPACES cells must stay within X's 16-bit window width. The
    // overview also keeps a cell no wider than the screen and at least one
    // pixel high, so no scale divides by 0 and no sampling step is 0.
    I("ORV.PanelWidth", "Integer", &S::panel_width, 10, 65535 / ORV_MAX_WORKSPACES),
    F("ORV.BarUnmapped", "String", &S::bar_unmapped, Kind::OnIfTrue),
    T("ORV.AppIconsFile", "Path", &S::app_icons_file),
    C("ORV.RaiseWindowPolicy", "String", &S::raise_window_policy, Kind::RaisePolicy),
    C("ORV.SelectWindowPolicy", "String", &S::select_window_policy, Kind::SelectPolicy),
    F("ORV.BackingStoreEnable", "String", &S::backing_store_enable, Kind::OffUnlessTrue),
    T("ORV.StatusPixmap", "String", &S::status_pixmap),
    T("ORV.StatusFont", "String", &S::status_font),
    T("ORV.StatusFontColor", "String", &S::status_font_color),
    F("ORV.HintEnable", "String", &S::hint_enable, Kind::OffUnlessTrue),
    T("ORV.HintPixmap", "String", &S::hint_pixmap),
    T("ORV.HintNextPixmap", "String", &S::hint_next_pixmap),
    T("ORV.HintPrevPixmap", "String", &S::hint_prev_pixmap),
    T("ORV.HintOKPixmap", "String", &S::hint_ok_pixmap),
    T("ORV.HintFont", "String", &S::hint_font),
    T("ORV.HintFontColor", "String", &S::hint_font_color),
    T("ORV.HintBackgroundColor", "String", &S::hint_background_color),
};

// Xlib walks the class list in step with the name list, so a one-word class
// for a dotted name would be read past its end. The class list therefore
// repeats the name's leading components and ends with the key's class.
bool Lookup(XrmDatabase db, const char* name, const char* cls, std::string* value) {
  // Sixteen slots hold at most 15 components and the closing NULLQUARK. The names looked up here
  // have two or three components; XrmStringToQuarkList is given no size, so a much longer name
  // would need larger arrays.
  XrmQuark names[16], classes[16];
  XrmStringToQuarkList(name, names);
  int n = 0;
  while (n < 15 && names[n] != NULLQUARK) n++;
  // An empty name has no last component, and classes[n - 1] would be written before the array.
  if (n == 0) return false;
  // For "ORV.Panel.x" with class "Integer" the names are ORV, Panel, x and the classes become ORV,
  // Panel, Integer, closed by NULLQUARK.
  for (int i = 0; i < n - 1; i++) classes[i] = names[i];
  classes[n - 1] = XrmStringToQuark(cls);
  classes[n] = NULLQUARK;
  XrmRepresentation type;
  XrmValue v;
  if (!XrmQGetResource(db, names, classes, &type, &v)) return false;
  if (type != XrmStringToQuark("String") || !v.addr) return false;
  // The value still belongs to the database, so it is copied out before the database is destroyed.
  // Its size can count the terminating zero, which strnlen leaves out while never reading beyond
  // the size.
  value->assign(v.addr, strnlen(v.addr, v.size));
  return true;
}

// Built on first use and deliberately never deleted, so the reference stays valid until the
// process ends, even while other static objects are being destroyed.
const ORV_Settings& Defaults() {
  static const ORV_Settings* defaults = new ORV_Settings;
  return *defaults;
}

// Destroys the database on every way out of the pass. It must not be copied, since two copies
// would destroy the same database twice.
struct DatabaseCloser {
  XrmDatabase db;
  ~DatabaseCloser() { XrmDestroyDatabase(db); }
};

// Returns the length to keep without touching the text. "ab \n" gives 2, and " \n" gives 1 because
// the blank is by then the first character, while a lone "\n" gives 0: line feeds are dropped even
// in first position.
size_t TrimmedLength(const char* text, size_t n) {
  // A blank in first position survives: only what follows text is trimmed.
  while (n > 0) {
    const char c = text[n - 1];
    if (c == '\n' || ((c == ' ' || c == '\t') && n > 1))
      n--;
    else
      break;
  }
  return n;
}

}  // namespace

// The result already carries its "* ... *" frame, so it is stored as it is; passing it through
// ORV_FormatWorkspaceName would frame it twice.
std::string ORV_DefaultWorkspaceName(int n) {
  char label[64];
  snprintf(label, sizeof label, "* %s - %d *", "Workspace", n);
  return label;
}

// Null gives an empty string. The text must be writable even when there is nothing to trim,
// because a zero is stored at the new end, at the latest over the existing one.
std::string ORV_AllocString(char* text) {
  if (!text) return std::string();
  const size_t n = TrimmedLength(text, strlen(text));
  text[n] = '\0';
  return std::string(text, n);
}

// Leaves the source alone. A plain char* argument selects the overload above instead, which
// shortens the caller's buffer.
std::string ORV_AllocString(std::string_view text) {
  return std::string(text.data(), TrimmedLength(text.data(), text.size()));
}

std::vector<ORV_IntegerKey> ORV_IntegerKeys() {
  std::vector<ORV_IntegerKey> out;
  // Only plain numbers are listed; the sound and policy settings are ints too, but their texts are
  // words and have no range.
  for (const Key& k : kKeys)
    if (k.kind == Kind::Integer) out.push_back({k.name, k.integer, k.min, k.max});
  return out;
}

int ORV_ResourceInt(const char* value) {
  if (!value) return 0;
  const char* p = value;
  while (*p == ' ' || *p == '\t') p++;
  bool negative = false;
  // Takes one sign at most: in "+-5" the minus then stops the digit loop at once and the result is
  // 0.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long n = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    n = n * 10 + (*p - '0');
    // Clamping after each digit keeps the next n * 10 far inside long long, however many digits
    // follow. The limit is one above INT_MAX so that "-2147483648" still reaches INT_MIN; for
    // positive numbers the check after the loop takes that one off, so "4294967297" gives
    // 2147483647.
    if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) n = -n;
  if (n > INT_MAX) n = INT_MAX;
  return static_cast<int>(n);
}

// A case-sensitive prefix test: "True" and "Trueish" give 1, while "true", "1" and null give 0.
int ORV_ResourceIsTrue(const char* value) {
  return value && strncmp(value, "True", 4) == 0 ? 1 : 0;
}

int ORV_ResourceSound(const char* value) {
  if (ORV_ResourceIsTrue(value)) return 1;
  if (value && strncmp(value, "Force", 4) == 0) return 4;
  return 0;
}

std::string ORV_FormatWorkspaceName(std::string_view value) {
  // value[cut] is the first byte to be dropped, and it exists because the value is longer than the
  // limit. If a two-byte character occupies bytes 249 and 250, value[250] is a continuation byte,
  // cut moves to 249, the lead byte there ends the loop, and the whole character is left out.
  if (value.size() > ORV_WORKSPACE_NAME_MAX) {
    size_t cut = ORV_WORKSPACE_NAME_MAX;
    // Back off continuation bytes so a UTF-8 character is never split.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) cut--;
    value = value.substr(0, cut);
  }
  return "* " + std::string(value) + " *";
}

// Changes the block in place without resetting it, so keys absent from the string keep what
// defaults or an earlier pass gave them. That is what lets passes be layered.
int ORV_ApplyResourceString(ORV_Settings* s, const char* resource_string) {
  // Held for the whole pass. The mutex is not recursive, so a caller must not already hold it. The
  // closer is declared after it and is therefore destroyed first, which puts XrmDestroyDatabase
  // inside the lock as well.
  std::lock_guard<std::mutex> hold(ORV_XrmLock());
  XrmDatabase db = XrmGetStringDatabase(resource_string);
  if (!db) return -1;
  DatabaseCloser closer{db};

  // Taken before the table loop, because ORV.NbScreens is an ordinary row there and overwrites
  // nb_screens with whatever number it is given.
  const int old_count = s->nb_screens;
  std::string v;
  for (const Key& k : kKeys) {
    if (!Lookup(db, k.name, k.cls, &v)) continue;
    switch (k.kind) {
      case Kind::Text:
        s->*k.text = ORV_AllocString(std::string_view(v));
        break;
      case Kind::Integer: {
        const int n = ORV_ResourceInt(v.c_str());
        if (n >= k.min && n <= k.max) {
          s->*k.integer = n;
        } else {
          // The fallback is the built-in default, not the value from an earlier pass.
          // ORV.PanelWidth accepts 10..255, so "5" is logged and gives 50 even if the display-wide
          // string had set 80.
          const int fallback = Defaults().*k.integer;
          ORV_ErrorF(nullptr, "%s : %.40s out of range %d..%d, %d used", k.name,
                     ORV_AllocString(std::string_view(v)).c_str(), k.min, k.max, fallback);
          s->*k.integer = fallback;
        }
        break;
      }
      case Kind::OnIfTrue:
        if (ORV_ResourceIsTrue(v.c_str())) s->*k.flag = 1;
        break;
      case Kind::OffUnlessTrue:
        if (!ORV_ResourceIsTrue(v.c_str())) s->*k.flag = 0;
        break;
      case Kind::Sound:
        s->*k.integer = ORV_ResourceSound(v.c_str());
        break;
      case Kind::RaisePolicy:
        // Only the first 11 characters count, so longer text beginning with "WindowEnter" also
        // gives 2. Anything else, misspellings included, gives 1.
        s->*k.integer =
            ORV_AllocString(std::string_view(v)).compare(0, 11, "WindowEnter") == 0 ? 2 : 1;
        break;
      case Kind::SelectPolicy:
        // The same prefix test with the numbers the other way round: a match gives 1 and
        // everything else 2, the default.
        s->*k.integer =
            ORV_AllocString(std::string_view(v)).compare(0, 11, "BannerClick") == 0 ? 1 : 2;
        break;
    }
  }

  // The rest of the system needs at least one workspace; a count that is
  // not usable leaves the one the block already had.
  if (s->nb_screens < 1) s->nb_screens = old_count;
  if (s->nb_screens > ORV_MAX_WORKSPACES) s->nb_screens = ORV_MAX_WORKSPACES;
  const int new_count = s->nb_screens;

  // The old lists are moved aside so that both can be rebuilt at exactly new_count entries and
  // still supply values for workspaces this string does not mention.
  std::vector<std::string> old_backgrounds = std::move(s->background_pixmap);
  std::vector<std::string> old_names = std::move(s->workspace_name);
  s->background_pixmap.assign(new_count, std::string());
  s->workspace_name.assign(new_count, std::string());
  char key[64];
  // Each entry comes from this string, else from the old list, else from the default. Going from 4
  // to 6 workspaces with no indexed keys keeps 0 to 3 and gives 4 and 5 the defaults. The size
  // checks cover a list shorter than the old count, and indexed keys at or above new_count are not
  // looked up.
  for (int n = 0; n < new_count; n++) {
    snprintf(key, sizeof key, "ORV.BackgroundPixmap.%d", n);
    if (Lookup(db, key, "Pixmap", &v))
      s->background_pixmap[n] = ORV_AllocString(std::string_view(v));
    else if (n < old_count && static_cast<size_t>(n) < old_backgrounds.size())
      s->background_pixmap[n] = old_backgrounds[n];
    else
      s->background_pixmap[n] = "./ORV_Background.xpm";

    snprintf(key, sizeof key, "ORV.WorkspaceName.%d", n);
    // Trimming comes before framing, so trailing blanks neither end up inside the frame nor use up
    // the byte limit. Names taken from the old list are already framed and are copied unchanged.
    if (Lookup(db, key, "Name", &v))
      s->workspace_name[n] = ORV_FormatWorkspaceName(ORV_AllocString(std::string_view(v)));
    else if (n < old_count && static_cast<size_t>(n) < old_names.size())
      s->workspace_name[n] = old_names[n];
    else
      s->workspace_name[n] = ORV_DefaultWorkspaceName(n);
  }
  return 0;
}

// Unlike a pass, this refuses a bad integer instead of replacing it with the default, so the
// caller can report it. Indexed keys such as ORV.WorkspaceName.0 are not in the table and give -1;
// the workspace setters below handle those.
int ORV_SetResource(ORV_Settings* s, std::string_view key, std::string_view value) {
  const std::string text = ORV_AllocString(value);
  for (const Key& k : kKeys) {
    if (key != k.name) continue;
    switch (k.kind) {
      case Kind::Text:
        s->*k.text = text;
        return 0;
      case Kind::Integer: {
        const int n = ORV_ResourceInt(text.c_str());
        // The table gives ORV.NbScreens the full int range, so its real limits are put in here.
        // Only the number is stored; ORV_SetWorkspaceCountSetting is the one that also resizes the
        // two lists.
        const bool count = k.integer == &S::nb_screens;
        if (n < (count ? 1 : k.min) || n > (count ? ORV_MAX_WORKSPACES : k.max)) return -1;
        s->*k.integer = n;
        return 0;
      }
      case Kind::OnIfTrue:
      case Kind::OffUnlessTrue:
        // Here the flag is written in both directions, whatever its present state. The result
        // matches a pass that starts from the defaults: "False" gives 0 and "True" gives 1 for
        // both kinds.
        s->*k.flag = static_cast<unsigned char>(ORV_ResourceIsTrue(text.c_str()));
        return 0;
      case Kind::Sound:
        s->*k.integer = ORV_ResourceSound(text.c_str());
        return 0;
      case Kind::RaisePolicy:
        s->*k.integer = text.compare(0, 11, "WindowEnter") == 0 ? 2 : 1;
        return 0;
      case Kind::SelectPolicy:
        s->*k.integer = text.compare(0, 11, "BannerClick") == 0 ? 1 : 2;
        return 0;
    }
  }
  return -1;
}

// The count is converted to size_t unchecked, so it must not be negative. Growing from 4 to 6 with
// first_new 4 fills entries 4 and 5; when shrinking, a first_new at or above count leaves the
// remaining entries alone. Entries that resize adds below first_new stay empty strings.
void ORV_SetWorkspaceCountSetting(ORV_Settings* s, int count, int first_new) {
  s->workspace_name.resize(static_cast<size_t>(count));
  s->background_pixmap.resize(static_cast<size_t>(count));
  for (int i = std::max(first_new, 0); i < count; i++) {
    s->workspace_name[i] = ORV_DefaultWorkspaceName(i);
    s->background_pixmap[i] = "None";
  }
  s->nb_screens = count;
}

// An index outside the list is ignored, and the list is never grown from here.
void ORV_SetWorkspaceNameSetting(ORV_Settings* s, int workspace, std::string_view name) {
  if (workspace >= 0 && workspace < static_cast<int>(s->workspace_name.size()))
    s->workspace_name[workspace] = ORV_FormatWorkspaceName(name);
}

void ORV_SetBackgroundSetting(ORV_Settings* s, int workspace, const std::string& file) {
  if (workspace < 0) return;
  // Unlike the name setter, this grows the list: with 4 entries, setting workspace 6 adds 4, 5 and
  // 6 as "None" and then overwrites 6. nb_screens is not changed.
  if (static_cast<int>(s->background_pixmap.size()) <= workspace)
    s->background_pixmap.resize(static_cast<size_t>(workspace) + 1, "None");
  s->background_pixmap[workspace] = file;
}

int ORV_ReadResourceStrings(ORV_Settings* s, const char* display_string,
                            const char* screen_string) {
  *s = ORV_Settings{};
  XrmInitialize();
  // The order sets the precedence: the screen string comes second, so its keys override the
  // display-wide ones. A failure in the first stops before the second is read.
  for (const char* text : {display_string, screen_string}) {
    if (!text) continue;
    if (ORV_ApplyResourceString(s, text) < 0) return -1;
  }
  return 0;
}

// With no open display both strings are null, no pass runs, and the settings are simply the
// defaults with result 0.
int ORV_ReadResources(ORV_Display* d) {
  const char* display_string = d->display ? XResourceManagerString(d->display) : nullptr;
  // Ownership differs between the two strings: Xlib keeps the display-wide one, which must not be
  // freed, while this one is allocated for the caller and is released with XFree once it has been
  // parsed.
  char* screen_string =
      d->display ? XScreenResourceString(DefaultScreenOfDisplay(d->display)) : nullptr;
  const int result = ORV_ReadResourceStrings(&d->settings, display_string, screen_string);
  if (screen_string) XFree(screen_string);
  if (result < 0) ORV_Error(nullptr, "Cannot read ressources");
  return result;
}
