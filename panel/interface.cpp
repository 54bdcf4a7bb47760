// The control panel's window. Every widget sits at a fixed place in pixels;
// the panel's own style sheet keeps the toolkit's widgets inside those
// sizes, whatever theme and font the desktop has.
#include "panel/interface.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "panel/callbacks.hpp"

namespace {

// Builds the GTK window from tables, connects its handlers and gives the protocol side access to
// it through WindowWidgets. Widgets are registered by name on the top-level window;
// lookup_widget() finds them there, and fetchWidgets() copies the ones needed later into this
// shared structure. create_Orvane_control_panel() must therefore register before it fetches, and
// install the WindowWidgets object before it announces the first server button, which starts a
// connection. destroy_Orvane_control_panel() clears the structure again, and the few functions
// that test its fields do nothing from then on.
PanelWindow g_win;

// GTK 3's padding and fonts are larger than the sizes of the layout allow:
// a fixed layout needs known metrics, so the font is fixed in pixels too.
constexpr const char* kStyle = R"css(
#Orvane_control_panel, #Orvane_control_panel * {
  font-family: "Liberation Sans", "DejaVu Sans", sans-serif;
  font-size: 12px;
}
#Orvane_control_panel button { min-height: 0; min-width: 0; padding: 0 3px; }
#Orvane_control_panel entry { min-height: 0; padding: 0 3px; }
#Orvane_control_panel radiobutton { min-height: 0; padding: 0; }
#Orvane_control_panel radiobutton radio { min-width: 12px; min-height: 12px; margin: 0 3px 0 1px; }
#Orvane_control_panel notebook > header.left tab { min-height: 0; min-width: 0; padding: 1px 5px 1px 1px; }
#Orvane_control_panel notebook > header.left tab label { font-size: 11px; }
#Orvane_control_panel notebook > header.left > tabs { margin: 0; }
#Orvane_control_panel separator { min-height: 1px; margin: 7px 0; }
#Orvane_control_panel scale { min-height: 0; padding: 0 7px; margin: 0; }
#Orvane_control_panel scale value { margin: 0; color: @theme_fg_color; }
#Orvane_control_panel frame > label { margin: 0 4px; }
#Orvane_control_panel scale trough { min-height: 4px; margin: 0; }
#Orvane_control_panel scale slider { min-width: 12px; min-height: 12px; margin: -5px; }
#Orvane_control_panel statusbar { padding: 0 4px; margin: 0; min-height: 0; }
)css";

// makeRow() needs a case for each kind: one without a case would leave it with a null widget to
// place.
enum class Kind { Label, Button, Entry, Radio, Scale, Separator, Arrow };

struct Row {
  int page;  // -1: the main container
  // The name is the key that kHandlers and fetchWidgets() look up, so a rename here must be made
  // there too.
  const char* name;
  Kind kind;
  // The visible text for labels, buttons and radio buttons. For an arrow it is the name under
  // which the drawing area is registered, and it also decides the direction; the other kinds
  // ignore it.
  const char* label;
  // Pixels from the top left corner of the page. The size is a minimum request, not a limit: a
  // widget whose content needs more grows over its neighbours.
  int x, y, w, h;
  // Radio buttons with the same number exclude each other. The number also indexes the groups
  // array in create_Orvane_control_panel(), which has nine places, so 8 is the highest that fits.
  int group = 0;  // radio group
};

// The first string is the text on the tab; the other two are the names under which the tab's label
// and the page's container are registered.
struct Page {
  const char* tab;
  const char* tab_name;
  const char* fixed;
};

// The position in this table is the page number used in kRows: 0 is Theme, 4 is Panel, 9 is
// Startup Hint. A page inserted in the middle shifts the rows of those after it. The numbers in
// the container names do not follow that order, as fixed9 holds the server list.
const Page kPages[] = {
    {"Theme", "ThemeL", "fixed2"},       {"OpenGL", "OpenGLL", "fixed3"},     {"Sound", "SoundL", "fixed4"},
    {"Mouse", "MouseL", "fixed5"},       {"Panel", "PanelL", "fixed6"},       {"Screens", "ScreensL", "fixed7"},
    {"Speed", "SpeedL", "fixed8"},       {"Upper Bar", "UpperBarL", "fixed10"}, {"Policy", "PolicyL", "fixed11"},
    {"Startup Hint", "HintL", "fixed12"},
};

// GTK makes the first button of a group the active one, so the order within a group sets what
// shows before a report arrives: EnableOpenGLR comes first and starts active. As an example of
// placing, GetCoordB goes on page 4 at (24, 130) with a size of 200 by 24.
const Row kRows[] = {
    {0, "LabDir5", Kind::Label, "Choose a theme directory", 16, 24, 401, 16},
    {0, "SelectDirectoryB", Kind::Button, "Select Directory:", 8, 72, 116, 24},
    {0, "entry1", Kind::Entry, "", 132, 72, 316, 24},
    {0, "RestartB", Kind::Button, "Restart Orvane with this new theme", 88, 144, 288, 24},
    {1, "EnableOpenGLR", Kind::Radio, "Enable OpenGL", 176, 16, 176, 24, 1},
    {1, "DisableOpenGLR", Kind::Radio, "Disable OpenGL", 176, 40, 208, 24, 1},
    {2, "EnableSoundR", Kind::Radio, "Enable Sound", 176, 16, 128, 24, 2},
    {2, "DisableSoundR", Kind::Radio, "Disable Sound", 176, 40, 136, 24, 2},
    {3, "LeftMouseR", Kind::Radio, "Left Handed Mouse", 176, 16, 160, 24, 3},
    {3, "RightMouseR", Kind::Radio, "Right Handed Mouse", 176, 40, 176, 24, 3},
    {4, "NotFixedPanelB", Kind::Radio, "The panel can be moved", 48, 16, 216, 24, 4},
    {4, "FixedPanelR", Kind::Radio, "The panel cannot be moved", 48, 40, 216, 24, 4},
    {4, "XCoordL", Kind::Label, "X coordinates:", 72, 96, 104, 16},
    {4, "XCoordE", Kind::Entry, "", 168, 96, 48, 16},
    {4, "YCoordL", Kind::Label, "Y coordinates:", 232, 96, 120, 16},
    {4, "YCoordE", Kind::Entry, "", 336, 96, 48, 16},
    {4, "GetCoordB", Kind::Button, "Get panel coordinates", 24, 130, 200, 24},
    {4, "SetCoordB", Kind::Button, "Set panel coordinates", 232, 130, 200, 24},
    {4, "WidthL", Kind::Label, "Width:", 130, 186, 104, 16},
    {4, "WidthE", Kind::Entry, "", 168, 186, 48, 16},
    {4, "GetWidthB", Kind::Button, "Get panel width", 24, 217, 200, 24},
    {4, "SetWidthB", Kind::Button, "Set panel width", 232, 217, 200, 24},
    {5, "NScreensL", Kind::Label, "Number of virtual screens:", 0, 32, 184, 16},
    {5, "NScreenS", Kind::Scale, "", 176, 16, 272, 32},
    {5, "hseparator1", Kind::Separator, "", 16, 64, 416, 16},
    {5, "ScreenNumberL", Kind::Label, "Screen number", 168, 88, 104, 24},
    {5, "ScreenMinusE", Kind::Arrow, "ScreenMinus", 176, 112, 24, 24},
    {5, "ScreenNumberE", Kind::Entry, "", 208, 112, 24, 24},
    {5, "ScreenPlusE", Kind::Arrow, "ScreenPlus", 240, 112, 24, 24},
    {5, "ScreenNameL", Kind::Label, "Screen name", 176, 150, 98, 17},
    {5, "ScreenNameE", Kind::Entry, "", 104, 170, 248, 24},
    {5, "ScreenNameB", Kind::Button, "Change", 360, 170, 70, 24},
    {5, "BackgroundL", Kind::Label, "Background", 176, 203, 98, 17},
    {5, "NoneB", Kind::Button, "None", 30, 223, 40, 24},
    {5, "SelectBackgroundB", Kind::Button, "...", 72, 223, 24, 24},
    {5, "BackgroundE", Kind::Entry, "", 104, 223, 248, 24},
    {5, "BackgroundB", Kind::Button, "Change", 360, 223, 70, 24},
    {6, "TransitionL", Kind::Label, "Transition steps:", 32, 40, 352, 17},
    {6, "TransitionS", Kind::Scale, "", 16, 72, 424, 24},
    {7, "EnableUpperBarR", Kind::Radio, "Enable UpperBar", 176, 16, 176, 24, 5},
    {7, "DisableUpperBarR", Kind::Radio, "Disable UpperBar", 176, 40, 208, 24, 5},
    {8, "PolicyRaiseL", Kind::Label, "Policy for raising windows:", 32, 20, 352, 17},
    {8, "PolicyRaiseClickR", Kind::Radio, "Click in banner to raise window", 176, 50, 176, 24, 6},
    {8, "PolicyRaiseEnterR", Kind::Radio, "Enter in window to raise", 176, 74, 208, 24, 6},
    {8, "hseparator2", Kind::Separator, "", 16, 100, 416, 16},
    {8, "PolicySelectL", Kind::Label, "Policy for selecting windows:", 32, 120, 352, 17},
    {8, "PolicySelectClickR", Kind::Radio, "Click in banner to select window", 176, 150, 176, 24, 7},
    {8, "PolicySelectEnterR", Kind::Radio, "Enter in window to select", 176, 174, 208, 24, 7},
    {9, "EnableHintR", Kind::Radio, "Enable Startup Hint", 176, 16, 176, 24, 8},
    {9, "DisableHintR", Kind::Radio, "Disable Startup Hint", 176, 40, 208, 24, 8},
};

struct Handler {
  // This must be a registered name, since the result of the lookup goes to g_signal_connect()
  // without a test for null.
  const char* widget;
  const char* signal;
  // The cast to GCallback drops the function's type, so a handler with the wrong arguments for its
  // signal still compiles.
  GCallback callback;
};

// The arrows' handlers are connected to the event boxes, ScreenMinusE and ScreenPlusE; the drawing
// areas inside them, ScreenMinus and ScreenPlus, just paint.
const Handler kHandlers[] = {
    {"CloseB", "clicked", G_CALLBACK(on_CloseB_clicked)},
    {"SelectDirectoryB", "clicked", G_CALLBACK(on_SelectDirectoryB_clicked)},
    {"RestartB", "clicked", G_CALLBACK(on_RestartB_clicked)},
    {"EnableOpenGLR", "toggled", G_CALLBACK(on_EnableOpenGLR_toggled)},
    {"DisableOpenGLR", "toggled", G_CALLBACK(on_DisableOpenGLR_toggled)},
    {"EnableSoundR", "toggled", G_CALLBACK(on_EnableSoundR_toggled)},
    {"DisableSoundR", "toggled", G_CALLBACK(on_DisableSoundR_toggled)},
    {"LeftMouseR", "toggled", G_CALLBACK(on_LeftMouseR_toggled)},
    {"RightMouseR", "toggled", G_CALLBACK(on_RightMouseR_toggled)},
    {"NotFixedPanelB", "toggled", G_CALLBACK(on_NotFixedPanelB_toggled)},
    {"FixedPanelR", "toggled", G_CALLBACK(on_FixedPanelR_toggled)},
    {"GetCoordB", "clicked", G_CALLBACK(on_GetCoordB_clicked)},
    {"SetCoordB", "clicked", G_CALLBACK(on_SetCoordB_clicked)},
    {"GetWidthB", "clicked", G_CALLBACK(on_GetWidthB_clicked)},
    {"SetWidthB", "clicked", G_CALLBACK(on_SetWidthB_clicked)},
    {"NScreenS", "button-release-event", G_CALLBACK(on_NScreenS_drag_end)},
    {"ScreenMinusE", "button-press-event", G_CALLBACK(on_ScreenMinus_press)},
    {"ScreenMinusE", "button-release-event", G_CALLBACK(on_ScreenMinus_release)},
    {"ScreenPlusE", "button-press-event", G_CALLBACK(on_ScreenPlus_press)},
    {"ScreenPlusE", "button-release-event", G_CALLBACK(on_ScreenPlus_release)},
    {"ScreenNameB", "clicked", G_CALLBACK(on_ScreenNameB_clicked)},
    {"NoneB", "clicked", G_CALLBACK(on_NoneB_clicked)},
    {"SelectBackgroundB", "clicked", G_CALLBACK(on_SelectBackgroundB_clicked)},
    {"BackgroundB", "clicked", G_CALLBACK(on_BackgroundB_clicked)},
    {"TransitionS", "button-release-event", G_CALLBACK(on_TransitionS_drag_end)},
    {"EnableUpperBarR", "toggled", G_CALLBACK(on_EnableUpperBarR_toggled)},
    {"DisableUpperBarR", "toggled", G_CALLBACK(on_DisableUpperBarR_toggled)},
    {"PolicyRaiseClickR", "toggled", G_CALLBACK(on_PolicyRaiseClickR_toggled)},
    {"PolicyRaiseEnterR", "toggled", G_CALLBACK(on_PolicyRaiseEnterR_toggled)},
    {"PolicySelectClickR", "toggled", G_CALLBACK(on_PolicySelectClickR_toggled)},
    {"PolicySelectEnterR", "toggled", G_CALLBACK(on_PolicySelectEnterR_toggled)},
    {"EnableHintR", "toggled", G_CALLBACK(on_EnableHintR_toggled)},
    {"DisableHintR", "toggled", G_CALLBACK(on_DisableHintR_toggled)},
};

// The name serves twice: as the id that the style sheet's # selector matches, and as the key for
// lookup_widget(). GTK and GObject keep their own copy of it, so a local buffer will do. The
// top-level window must already be in g_win. No reference to the widget is taken, and a name used
// twice finds the later widget.
void registerWidget(const char* name, GtkWidget* w) {
  gtk_widget_set_name(w, name);
  g_object_set_data(G_OBJECT(g_win.Orvane_control_panel), name, w);
}

// GtkFixed gives a child the size it asks for, so the request takes effect only where the widget's
// own minimum is smaller; that is why the style sheet removes the toolkit's minimum heights and
// padding.
GtkWidget* put(GtkWidget* fixed, const char* name, GtkWidget* w, int x, int y, int width, int height) {
  registerWidget(name, w);
  gtk_widget_set_size_request(w, width, height);
  gtk_fixed_put(GTK_FIXED(fixed), w, x, y);
  gtk_widget_show(w);
  return w;
}

// The workspace arrows: a triangle in a bevel that is raised ("out") or
// sunken ("in") while a button is held on it.
gboolean drawArrow(GtkWidget* w, cairo_t* cr, gpointer right) {
  const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  // The flag is null until setShadow() first stores it, so a new arrow is drawn raised.
  const bool in = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "shadow-in")) != 0;
  GtkStyleContext* ctx = gtk_widget_get_style_context(w);
  GdkRGBA fg;
  gtk_style_context_get_color(ctx, gtk_style_context_get_state(ctx), &fg);
  cairo_set_line_width(cr, 1);
  // The two strengths swap when the arrow is pressed. Raised, the top and left lines are white at
  // 0.9 and the others black at 0.35 * 0.6 = 0.21; sunken, they are 0.35 and 0.54.
  const double light = in ? 0.35 : 0.9, dark = in ? 0.9 : 0.35;
  cairo_set_source_rgba(cr, 1, 1, 1, light);
  // Half-pixel coordinates put the centre of a line one unit wide on the middle of a pixel; whole
  // ones would smear it over two.
  cairo_move_to(cr, 0.5, height - 0.5);
  cairo_line_to(cr, 0.5, 0.5);
  cairo_line_to(cr, width - 0.5, 0.5);
  cairo_stroke(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, dark * 0.6);
  cairo_move_to(cr, width - 0.5, 0.5);
  cairo_line_to(cr, width - 0.5, height - 0.5);
  cairo_line_to(cr, 0.5, height - 0.5);
  cairo_stroke(cr);
  // In a 24 by 24 arrow, s is 6 and the centre is (12, 12), or (13, 13) when pressed, which makes
  // the triangle move with the bevel. Raised and pointing right, its corners are (7.8, 6), (16.8,
  // 12) and (7.8, 18).
  const double cx = width / 2.0 + (in ? 1 : 0), cy = height / 2.0 + (in ? 1 : 0), s = width / 4.0;
  gdk_cairo_set_source_rgba(cr, &fg);
  if (right) {
    cairo_move_to(cr, cx - s * 0.7, cy - s);
    cairo_line_to(cr, cx + s * 0.8, cy);
    cairo_line_to(cr, cx - s * 0.7, cy + s);
  } else {
    cairo_move_to(cr, cx + s * 0.7, cy - s);
    cairo_line_to(cr, cx - s * 0.8, cy);
    cairo_line_to(cr, cx + s * 0.7, cy + s);
  }
  cairo_close_path(cr);
  cairo_fill(cr);
  return FALSE;
}

// Without a size saved in the user's settings the chooser picks one from
// the font, which can exceed a small screen: it is kept within the monitor.
void fitChooser(GtkWidget* dialog, gpointer) {
  // The monitor is found through the dialog's GDK window, which exists once the dialog is mapped;
  // this handler is therefore connected to run after map.
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_window(gtk_widget_get_display(dialog), gtk_widget_get_window(dialog));
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(dialog), &w, &h);
  // The product comes first because 4 / 5 alone is 0 in integers. A work area of 1366 by 768 gives
  // limits of 1092 and 614.
  const int max_w = area.width * 4 / 5, max_h = area.height * 4 / 5;
  // Width and height are limited separately: with those limits, a dialog of 1200 by 500 becomes
  // 1092 by 500. One that fits is not resized.
  if (w > max_w || h > max_h) gtk_window_resize(GTK_WINDOW(dialog), std::min(w, max_w), std::min(h, max_h));
}

void setShadow(GtkWidget* arrow, bool in) {
  // The pointers in g_win are null before the window is created and after it is destroyed.
  if (!arrow) return;
  g_object_set_data(G_OBJECT(arrow), "shadow-in", GINT_TO_POINTER(in ? 1 : 0));
  // Storing the flag does not repaint anything; this asks GTK to run drawArrow() again, which
  // reads it.
  gtk_widget_queue_draw(arrow);
}

GtkWidget* makeRow(const Row& r, GtkWidget* fixed, GSList** groups) {
  GtkWidget* w = nullptr;
  switch (r.kind) {
    case Kind::Label:
      w = gtk_label_new(r.label);
      break;
    case Kind::Button:
      w = gtk_button_new_with_label(r.label);
      break;
    case Kind::Entry:
      w = gtk_entry_new();
      // Without this an entry asks for 150 pixels whatever its size.
      gtk_entry_set_width_chars(GTK_ENTRY(w), 0);
      break;
    case Kind::Radio:
      // A null list starts a new group, so the first row with a given number creates it and later
      // rows join.
      w = gtk_radio_button_new_with_label(groups[r.group], r.label);
      // The list must be read again after each button: joining puts the new button at its head,
      // and the old pointer would no longer be the start of the group.
      groups[r.group] = gtk_radio_button_get_group(GTK_RADIO_BUTTON(w));
      break;
    case Kind::Scale:
      w = gtk_scale_new(GTK_ORIENTATION_HORIZONTAL, nullptr);
      // The scales count whole things; without decimals their values suit the casts to int in
      // readNScreens() and readTransitionSteps().
      gtk_scale_set_digits(GTK_SCALE(w), 0);
      break;
    case Kind::Separator:
      w = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
      gtk_widget_set_valign(w, GTK_ALIGN_CENTER);
      break;
    case Kind::Arrow: {
      // An arrow is two widgets: the event box receives the mouse buttons, the drawing area inside
      // it paints.
      w = gtk_event_box_new();
      GtkWidget* arrow = gtk_drawing_area_new();
      const bool right = std::string(r.label) == "ScreenPlus";
      g_signal_connect(arrow, "draw", G_CALLBACK(drawArrow), GINT_TO_POINTER(right ? 1 : 0));
      gtk_widget_set_size_request(arrow, r.w, r.h);
      gtk_container_add(GTK_CONTAINER(w), arrow);
      // The drawing area is registered under the label and the box under the row's name by put(),
      // so ScreenPlus and ScreenPlusE find different widgets.
      registerWidget(r.label, arrow);
      gtk_widget_show(arrow);
      break;
    }
  }
  return put(fixed, r.name, w, r.x, r.y, r.w, r.h);
}

// The window's part of the exchange: the protocol side reads and sets the
// widgets through this.
class WindowWidgets : public PanelWidgets {
 public:
  // The :: is needed here and in the show and hide methods below: without it the name would mean
  // the method itself, which would call itself without end.
  void PrintMessage(const std::string& text) override { ::PrintMessage(text.c_str()); }
  void setResourceText(const std::string& dir) override { setText(g_win.entry1, dir); }
  // Changing a button from code emits toggled just as a click does. The handlers tell the two
  // apart by panelState().retrieve, so a report must be filled in while that is set, or its values
  // would be sent back.
  void setOpenGL(int on) override { pair(on, g_win.EnableOpenGLR, g_win.DisableOpenGLR); }
  void setSound(int on) override { pair(on, g_win.EnableSoundR, g_win.DisableSoundR); }
  void setLeftMouse(int left) override { pair(left, g_win.LeftMouseR, g_win.RightMouseR); }
  void setFixedPanel(int fixed) override { pair(fixed, g_win.FixedPanelR, g_win.NotFixedPanelB); }
  void setUpperBar(int on) override { pair(on, g_win.EnableUpperBarR, g_win.DisableUpperBarR); }
  void setHint(int on) override { pair(on, g_win.EnableHintR, g_win.DisableHintR); }
  // The raise and select policies are two separate radio groups, and one code sets a button in one
  // of them; showing both takes two calls. A code that matches none of the three tests selects
  // PolicySelectClickR.
  void setPolicy(int code) override {
    GtkWidget* b = code == RaiseOnEnter   ? g_win.PolicyRaiseEnterR
                   : code == RaiseOnClick ? g_win.PolicyRaiseClickR
                   : code == SelectOnEnter ? g_win.PolicySelectEnterR
                                           : g_win.PolicySelectClickR;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE);
  }
  void setScreensNumber(int n) override {
    // A new adjustment replaces the limits and the value together, and the value is kept between 1
    // and kMaxWorkspaces. The page size, the last argument, is 0 because a larger one would be
    // taken off the highest value that can be reached.
    gtk_range_set_adjustment(GTK_RANGE(g_win.NScreenS), gtk_adjustment_new(n, 1, kMaxWorkspaces, 1, 0, 0));
  }
  void setTransistionSteps(int n) override {
    // Here the range is 1 to 100, so a report of 150 shows as 100. Setting the value sends
    // nothing, because the request goes out when the mouse button is released on the scale.
    gtk_range_set_adjustment(GTK_RANGE(g_win.TransitionS), gtk_adjustment_new(n, 1, 100, 1, 10, 0));
  }
  void setScreen(int index, const std::string& name, const std::string& background) override {
    setText(g_win.ScreenNumberE, std::to_string(index));
    setText(g_win.ScreenNameE, name);
    setText(g_win.BackgroundE, background);
  }
  void setBackgroundEntry(const std::string& file) override { setText(g_win.BackgroundE, file); }
  void setCoords(int x, int y) override {
    // Kept for readCoords(), which falls back on these values when an entry does not hold a
    // number.
    last_x_ = x, last_y_ = y;
    setText(g_win.XCoordE, std::to_string(x));
    setText(g_win.YCoordE, std::to_string(y));
  }
  void setWidth(int width) override {
    last_width_ = width;
    setText(g_win.WidthE, std::to_string(width));
  }
  std::string getResourceText() override { return text(g_win.entry1); }
  std::string getWorkspaceName() override { return text(g_win.ScreenNameE); }
  std::string getBackground() override { return text(g_win.BackgroundE); }
  // What is not a number sends the value the entry last showed; the entry
  // is then rewritten with it.
  void readCoords(int& x, int& y) override {
    x = parseDecimal(text(g_win.XCoordE), last_x_);
    y = parseDecimal(text(g_win.YCoordE), last_y_);
  }
  int readWidth() override { return parseDecimal(text(g_win.WidthE), last_width_); }
  int readTransitionSteps() override { return static_cast<int>(gtk_range_get_value(GTK_RANGE(g_win.TransitionS))); }
  int readNScreens() override { return static_cast<int>(gtk_range_get_value(GTK_RANGE(g_win.NScreenS))); }
  void showSelections() override { ::showSelections(); }
  void hideSelections() override { ::hideSelections(); }
  void showWidth() override { ::showWidth(); }
  void hideWidth() override { ::hideWidth(); }

 private:
  static void pair(int first, GtkWidget* a, GtkWidget* b) {
    // Only 1 selects the first button; any other value, 0 or 2 alike, selects the second. The
    // radio group switches off the partner, and a button that is already active emits nothing.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(first == 1 ? a : b), TRUE);
  }
  static void setText(GtkWidget* entry, const std::string& t) { gtk_entry_set_text(GTK_ENTRY(entry), t.c_str()); }
  static std::string text(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }
  // A new window gets a new object, so the fallback values start at 0 again until setCoords() and
  // setWidth() are called.
  int last_x_ = 0, last_y_ = 0, last_width_ = 0;
};

// Owned here; the protocol side gets the bare pointer through resetPanelState().
WindowWidgets* g_widgets = nullptr;

void installStyle() {
  // The style is added to the whole screen, not to one window, so a panel that is destroyed and
  // created again must not add it twice.
  static bool done = false;
  if (done) return;
  done = true;
  GtkCssProvider* css = gtk_css_provider_new();
  GError* error = nullptr;
  // An error in the style sheet is reported and no more: the window is still built, though its
  // widgets may not fit their places.
  if (!gtk_css_provider_load_from_data(css, kStyle, -1, &error)) {
    fprintf(stderr, "Orvane_control_panel: style: %s\n", error->message);
    g_error_free(error);
  }
  // The provider reaches all windows of this process, but each rule starts with the panel's id, so
  // the file chooser keeps the theme's look.
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen holds its own reference to the provider, so this one can go.
  g_object_unref(css);
  // A click in a scale's trough pages toward the pointer, as the scales of
  // the panel always did, instead of jumping there.
  g_object_set(gtk_settings_get_default(), "gtk-primary-button-warps-slider", FALSE, nullptr);
}

// The window goes to the left edge; its height on the screen is the window manager's choice.
gboolean toLeftEdge(GtkWidget* w, GdkEvent*, gpointer) {
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(w), &x, &y);
  if (x != 0) gtk_window_move(GTK_WINDOW(w), 0, y);
  // The handler removes itself after the first map: if the user moves the window and it is later
  // hidden and mapped again, it stays where it was put.
  g_signal_handlers_disconnect_by_func(w, reinterpret_cast<gpointer>(toLeftEdge), nullptr);
  return FALSE;
}

void fetchWidgets() {
// The macro turns the field's name into the string to look up, so ORV_FETCH(WidthE) becomes
// g_win.WidthE = lookup_widget("WidthE"). Field and registered name must be equal; a name that is
// not registered leaves a null pointer and no message.
#define ORV_FETCH(name) g_win.name = lookup_widget(#name)
  ORV_FETCH(entry1);
  ORV_FETCH(EnableOpenGLR);
  ORV_FETCH(DisableOpenGLR);
  ORV_FETCH(EnableUpperBarR);
  ORV_FETCH(DisableUpperBarR);
  ORV_FETCH(PolicyRaiseClickR);
  ORV_FETCH(PolicyRaiseEnterR);
  ORV_FETCH(PolicySelectClickR);
  ORV_FETCH(PolicySelectEnterR);
  ORV_FETCH(EnableSoundR);
  ORV_FETCH(DisableSoundR);
  ORV_FETCH(LeftMouseR);
  ORV_FETCH(RightMouseR);
  ORV_FETCH(NotFixedPanelB);
  ORV_FETCH(FixedPanelR);
  ORV_FETCH(NScreenS);
  ORV_FETCH(ScreenNumberE);
  ORV_FETCH(ScreenNameE);
  ORV_FETCH(TransitionS);
  ORV_FETCH(XCoordE);
  ORV_FETCH(YCoordE);
  ORV_FETCH(WidthE);
  ORV_FETCH(statusbar1);
  ORV_FETCH(ScreenPlus);
  ORV_FETCH(ScreenMinus);
  ORV_FETCH(ScreenPlusE);
  ORV_FETCH(ScreenMinusE);
  ORV_FETCH(ScreenNameB);
  ORV_FETCH(BackgroundE);
  ORV_FETCH(BackgroundB);
  ORV_FETCH(SelectBackgroundB);
  ORV_FETCH(NoneB);
  ORV_FETCH(ResF);
  ORV_FETCH(CloseB);
  ORV_FETCH(GetWidthB);
  ORV_FETCH(SetWidthB);
  ORV_FETCH(WidthL);
  ORV_FETCH(EnableHintR);
  ORV_FETCH(DisableHintR);
#undef ORV_FETCH
}

}  // namespace

PanelWindow& panelWindow() { return g_win; }

// Gives null for an unknown name as well as when there is no window.
GtkWidget* lookup_widget(const char* name) {
  if (!g_win.Orvane_control_panel) return nullptr;
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(g_win.Orvane_control_panel), name));
}

// The server buttons' handlers keep the addresses of the elements of servers, so the vector must
// outlive the window and must not grow or shrink while it exists.
GtkWidget* create_Orvane_control_panel(std::vector<ServerEntry>& servers) {
  installStyle();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Set before anything is registered, since registerWidget() stores the names on this window.
  g_win.Orvane_control_panel = window;
  registerWidget("Orvane_control_panel", window);
  gtk_window_set_title(GTK_WINDOW(window), "Orvane control panel - V1.3");
  gtk_container_set_border_width(GTK_CONTAINER(window), 5);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "map-event", G_CALLBACK(toLeftEdge), nullptr);

  GtkWidget* fixed1 = gtk_fixed_new();
  registerWidget("fixed1", fixed1);
  gtk_container_add(GTK_CONTAINER(window), fixed1);
  gtk_widget_show(fixed1);

  GtkWidget* status = gtk_statusbar_new();
  // Its own margins would move it off its place.
  gtk_widget_set_margin_start(status, 0);
  gtk_widget_set_margin_end(status, 0);
  gtk_widget_set_margin_top(status, 0);
  gtk_widget_set_margin_bottom(status, 0);
  // The bottom row starts at 416, below the resources frame, which ends at 128 + 280 = 408. The
  // bar ends at 436 and Close begins at 439.
  put(fixed1, "statusbar1", status, 0, 416, 436, 24);
  put(fixed1, "CloseB", gtk_button_new_with_label("Close"), 439, 416, 97, 24);
  GtkWidget* wmf = put(fixed1, "WmF", gtk_frame_new("Available Orvanes"), 8, 0, 520, 120);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  registerWidget("scrolledwindow1", scrolled);
  // The buttons are wider than the list; they never scroll sideways.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_EXTERNAL, GTK_POLICY_ALWAYS);
  gtk_container_add(GTK_CONTAINER(wmf), scrolled);
  GtkWidget* viewport = gtk_viewport_new(nullptr, nullptr);
  registerWidget("viewport1", viewport);
  gtk_container_add(GTK_CONTAINER(scrolled), viewport);
  GtkWidget* fixed9 = gtk_fixed_new();
  registerWidget("fixed9", fixed9);
  gtk_container_add(GTK_CONTAINER(viewport), fixed9);
  // The server buttons do not exist yet; put() shows them one by one when they are added.
  gtk_widget_show_all(scrolled);

  GtkWidget* resf = put(fixed1, "ResF", gtk_frame_new("Resources"), 8, 128, 520, 280);
  GtkWidget* notebook = gtk_notebook_new();
  registerWidget("notebook1", notebook);
  gtk_notebook_set_tab_pos(GTK_NOTEBOOK(notebook), GTK_POS_LEFT);
  gtk_container_add(GTK_CONTAINER(resf), notebook);
  gtk_widget_show(notebook);
  GtkWidget* pages[G_N_ELEMENTS(kPages)];
  for (size_t i = 0; i < G_N_ELEMENTS(kPages); i++) {
    pages[i] = gtk_fixed_new();
    registerWidget(kPages[i].fixed, pages[i]);
    gtk_widget_show(pages[i]);
    GtkWidget* tab = gtk_label_new(kPages[i].tab);
    registerWidget(kPages[i].tab_name, tab);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), pages[i], tab);
  }
  // The lists belong to the buttons and are not freed here.
  GSList* groups[9] = {};
  for (const Row& r : kRows) makeRow(r, pages[r.page], groups);

  // PrintMessage() and RemoveMessage() must use the same id, because a pop removes a message of
  // its own context only.
  g_win.context_id = gtk_statusbar_get_context_id(GTK_STATUSBAR(status), "Status of Orvane Control Panel");
  // The rows, the status bar, Close and the resources frame must be registered by now, and the
  // lines below already use the fetched pointers.
  fetchWidgets();
  gtk_entry_set_max_length(GTK_ENTRY(g_win.XCoordE), 4);
  // Its entry starts inside its box: the text must stay left of it.
  gtk_label_set_xalign(GTK_LABEL(g_win.WidthL), 0);
  gtk_editable_set_editable(GTK_EDITABLE(g_win.ScreenNumberE), FALSE);
  // The scales were made without limits of their own; these hold until a report brings the real
  // values.
  gtk_range_set_adjustment(GTK_RANGE(g_win.NScreenS), gtk_adjustment_new(1, 1, kMaxWorkspaces, 1, 0, 0));
  gtk_range_set_adjustment(GTK_RANGE(g_win.TransitionS), gtk_adjustment_new(1, 1, 100, 1, 10, 0));

  GSList* wm_group = nullptr;
  std::vector<GtkWidget*> wm_buttons;
  for (size_t i = 0; i < servers.size(); i++) {
    char label[1024], name[32];
    // snprintf() cuts a label that is too long at 1023 characters instead of writing past the
    // buffer.
    snprintf(label, sizeof label, "Orvane on host %s, on display %s", servers[i].host.c_str(),
             servers[i].display.c_str());
    snprintf(name, sizeof name, "WmR.%zu", i);
    GtkWidget* b = gtk_radio_button_new_with_label(wm_group, label);
    wm_group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
    // The buttons stand 30 pixels apart, at 24, 54, 84 and so on; the list scrolls when they run
    // past its frame.
    put(fixed9, name, b, 20, static_cast<int>(24 + 30 * i), 500, 24);
    wm_buttons.push_back(b);
  }

  // Connected after the widgets have their first values, so that building the window does not set
  // off requests.
  for (const Handler& h : kHandlers) g_signal_connect(lookup_widget(h.widget), h.signal, h.callback, nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(delete_event), nullptr);
  for (size_t i = 0; i < wm_buttons.size(); i++) {
    g_signal_connect(wm_buttons[i], "toggled", G_CALLBACK(on_WmR_toggled), &servers[i]);
    g_signal_connect(wm_buttons[i], "clicked", G_CALLBACK(on_WmR_clicked), &servers[i]);
  }

  delete g_widgets;
  g_widgets = new WindowWidgets;
  // This must come before the signal below: the connection it starts fills the window through this
  // object.
  resetPanelState(g_widgets);
  // The first button is already active as the first of its group, so
  // activating it emits nothing: the connection needs the explicit signal.
  if (!wm_buttons.empty()) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(wm_buttons[0]), TRUE);
    g_signal_emit_by_name(wm_buttons[0], "toggled");
    // The signal was emitted without a click, so no clicked handler resets the flag; left at 1, it
    // would make on_WmR_clicked() ignore the user's first click on this button.
    g_win.wm_toggled = 0;
  }

  // Made last, as it needs the main window for its parent.
  g_win.FileSelection = create_FileSelection();
  g_win.PanelCreated = 1;
  return window;
}

void destroy_Orvane_control_panel() {
  // The dialog goes first, while its parent still exists. Destroying a window does not emit
  // delete-event, so quit() is not called and the process goes on.
  if (g_win.FileSelection) gtk_widget_destroy(g_win.FileSelection);
  if (g_win.Orvane_control_panel) gtk_widget_destroy(g_win.Orvane_control_panel);
  g_win = PanelWindow{};
  // The protocol side must let go of the pointer before the object is deleted.
  resetPanelState(nullptr);
  delete g_widgets;
  g_widgets = nullptr;
}

GtkWidget* create_FileSelection() {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Selection", GTK_WINDOW(g_win.Orvane_control_panel),
                                                  GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  g_object_set_data(G_OBJECT(dialog), "Selection", dialog);
  gtk_container_set_border_width(GTK_CONTAINER(dialog), 10);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), FALSE);
  // Folders are always listed; in folder mode nothing else is.
  GtkFileFilter* folders = gtk_file_filter_new();
  gtk_file_filter_add_mime_type(folders, "inode/directory");
  // A new filter has a floating reference. Sinking it makes the dialog an owner, so the filter
  // survives when showFileSelector() puts the other one in its place, and it is released with the
  // dialog.
  g_object_set_data_full(G_OBJECT(dialog), "folders", g_object_ref_sink(folders), g_object_unref);
  GtkFileFilter* everything = gtk_file_filter_new();
  gtk_file_filter_add_pattern(everything, "*");
  g_object_set_data_full(G_OBJECT(dialog), "everything", g_object_ref_sink(everything), g_object_unref);
  GtkWidget* cancel = gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_ACCEPT);
  g_object_set_data(G_OBJECT(dialog), "ok_button1", ok);
  g_object_set_data(G_OBJECT(dialog), "cancel_button1", cancel);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // The buttons' clicks are handled directly; the response codes given above have no handler here.
  g_signal_connect(ok, "clicked", G_CALLBACK(on_ok_clicked), nullptr);
  g_signal_connect(cancel, "clicked", G_CALLBACK(on_cancel_clicked), nullptr);
  // A double click on a file chooses it, as OK does.
  g_signal_connect_swapped(dialog, "file-activated", G_CALLBACK(gtk_button_clicked), ok);
  // Closing the dialog from its title bar hides it instead of destroying it, because the same
  // dialog is shown again for the next choice.
  g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  g_signal_connect_after(dialog, "map", G_CALLBACK(fitChooser), nullptr);
  return dialog;
}

void PrintMessage(const char* text) {
  // Text that arrives while the window is still being built is dropped.
  if (!g_win.PanelCreated) return;
  GtkStatusbar* bar = GTK_STATUSBAR(g_win.statusbar1);
  // The pop happens before the first message only. Later ones pile up: after A and then B the bar
  // shows B, and RemoveMessage() brings A back.
  if (!g_win.messageinit) {
    gtk_statusbar_pop(bar, g_win.context_id);
    g_win.messageinit = 1;
  }
  gtk_statusbar_push(bar, g_win.context_id, text);
}

void RemoveMessage() {
  if (g_win.statusbar1) gtk_statusbar_pop(GTK_STATUSBAR(g_win.statusbar1), g_win.context_id);
}

// Hiding the frame hides the notebook and its pages with it, and the widgets keep their values.
void showSelections() { gtk_widget_show(g_win.ResF); }
void hideSelections() { gtk_widget_hide(g_win.ResF); }

void showWidth() {
  for (GtkWidget* w : {g_win.WidthE, g_win.GetWidthB, g_win.SetWidthB, g_win.WidthL}) gtk_widget_show(w);
}

void hideWidth() {
  for (GtkWidget* w : {g_win.WidthE, g_win.GetWidthB, g_win.SetWidthB, g_win.WidthL}) gtk_widget_hide(w);
}

// One dialog serves both uses, so the action and filter are set again at each opening. Mode 1
// picks a file for the background; any other value picks a folder.
void showFileSelector(int mode) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(g_win.FileSelection);
  gtk_file_chooser_set_action(chooser, mode == 1 ? GTK_FILE_CHOOSER_ACTION_OPEN
                                                 : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  gtk_file_chooser_set_filter(chooser,
                              GTK_FILE_FILTER(g_object_get_data(G_OBJECT(chooser), mode == 1 ? "everything" : "folders")));
  // Start where the entry points, when it names something that exists.
  const std::string current = gtk_entry_get_text(GTK_ENTRY(mode == 1 ? g_win.BackgroundE : g_win.entry1));
  if (!current.empty() && g_file_test(current.c_str(), G_FILE_TEST_EXISTS)) {
    // A theme folder is opened, so the user starts inside it. Other paths are selected within
    // their parent folder, and an empty or missing path leaves the chooser where it was.
    if (mode == 0 && g_file_test(current.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, current.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, current.c_str());
    }
  }
  gtk_widget_show(g_win.FileSelection);
  // Showing a dialog that is already open does nothing; this also brings it to the front.
  gtk_window_present(GTK_WINDOW(g_win.FileSelection));
}

void hideFileSelector() { gtk_widget_hide(g_win.FileSelection); }

void updateEntry(int mode) {
  char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(g_win.FileSelection));
  // Null when nothing is chosen or the choice has no local path; the entry then keeps its text.
  if (!file) return;
  gtk_entry_set_text(GTK_ENTRY(mode == 1 ? g_win.BackgroundE : g_win.entry1), file);
  // The chooser hands over ownership of the string, and the entry has made its own copy.
  g_free(file);
}

// These four change the look of the arrow alone; the step to another screen is made by the release
// handlers.
void ScreenPlusPressed() { setShadow(g_win.ScreenPlus, true); }
void ScreenPlusReleased() { setShadow(g_win.ScreenPlus, false); }
void ScreenMinusPressed() { setShadow(g_win.ScreenMinus, true); }
void ScreenMinusReleased() { setShadow(g_win.ScreenMinus, false); }
