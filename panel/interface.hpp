// The control panel's window: every widget at its fixed place, the file
// chooser, the status bar, and the widget side of PanelWidgets.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "panel/api.hpp"

// The widgets the handlers touch, the status bar's context and the flags.
struct PanelWindow {
  GtkWidget* Orvane_control_panel = nullptr;
  GtkWidget *entry1 = nullptr, *EnableOpenGLR = nullptr, *DisableOpenGLR = nullptr;
  GtkWidget *EnableUpperBarR = nullptr, *DisableUpperBarR = nullptr;
  GtkWidget *PolicyRaiseClickR = nullptr, *PolicyRaiseEnterR = nullptr;
  GtkWidget *PolicySelectClickR = nullptr, *PolicySelectEnterR = nullptr;
  GtkWidget *EnableSoundR = nullptr, *DisableSoundR = nullptr, *LeftMouseR = nullptr, *RightMouseR = nullptr;
  GtkWidget *NotFixedPanelB = nullptr, *FixedPanelR = nullptr, *NScreenS = nullptr, *ScreenNumberE = nullptr;
  GtkWidget *ScreenNameE = nullptr, *TransitionS = nullptr, *XCoordE = nullptr, *YCoordE = nullptr;
  GtkWidget *WidthE = nullptr, *statusbar1 = nullptr, *ScreenPlus = nullptr, *ScreenMinus = nullptr;
  GtkWidget *ScreenPlusE = nullptr, *ScreenMinusE = nullptr, *ScreenNameB = nullptr, *BackgroundE = nullptr;
  GtkWidget *BackgroundB = nullptr, *SelectBackgroundB = nullptr, *NoneB = nullptr, *ResF = nullptr;
  GtkWidget *CloseB = nullptr, *GetWidthB = nullptr, *SetWidthB = nullptr, *WidthL = nullptr;
  GtkWidget *EnableHintR = nullptr, *DisableHintR = nullptr, *FileSelection = nullptr;
  guint context_id = 0;
  int PanelCreated = 0;  // status messages are dropped until the window is built
  int messageinit = 0;   // the first message first pops the empty stack
  // Set by a window-manager button's toggled handler: the click that
  // toggled it has been handled (see on_WmR_clicked).
  int wm_toggled = 0;
};

PanelWindow& panelWindow();

// Builds the window for the found window managers (which must outlive it),
// connects to the first one and fills the pages; not yet shown.
GtkWidget* create_Orvane_control_panel(std::vector<ServerEntry>& servers);
GtkWidget* create_FileSelection();
// A widget registered on the main window under `name`, or null.
GtkWidget* lookup_widget(const char* name);
// Ends the window and its widgets (the tests build one per case).
void destroy_Orvane_control_panel();

void PrintMessage(const char* text);
void RemoveMessage();
void showSelections();
void hideSelections();
void showWidth();
void hideWidth();
// 0 the theme directory (folders only), 1 a background image file.
void showFileSelector(int mode);
void hideFileSelector();
void updateEntry(int mode);
void ScreenPlusPressed();
void ScreenPlusReleased();
void ScreenMinusPressed();
void ScreenMinusReleased();
