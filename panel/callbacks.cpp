// The window's handlers: each turns one user action into one request of
// the protocol side, or changes the window alone.
#include "panel/callbacks.hpp"

#include <cstdlib>

#include "panel/api.hpp"
#include "panel/interface.hpp"

namespace {

// Turns GTK signals into calls: a server button connects or disconnects, a settings radio button
// goes through radio() to its Send function, and the remaining widgets call the protocol side or
// the window directly. The handlers keep no data of their own; they share panelWindow() and
// panelState(), whose wm_toggled, sock and retrieve decide whether an action goes out.
// chooseWindowManager() must connect before it asks for the report with retrieveAll(), and it
// shows the settings only when both calls return 0.
void chooseWindowManager(const ServerEntry* entry) {
  if (connectToORV(*entry) != 0) {
    hideSelections();
    return;
  }
  if (retrieveAll() == 0) {
    showSelections();
    return;
  }
  hideSelections();
  PrintMessage("Error retrieving informations");
  disconnectFromORV();
}

// A radio button of a two-state setting or a policy: it acts once it has
// become active, and never while the report fills the window.
void radio(GtkToggleButton* button, void (*send)(int), int value) {
  if (panelState().retrieve) return;
  if (gtk_toggle_button_get_active(button)) send(value);
}

}  // namespace

void on_WmR_toggled(GtkToggleButton* button, gpointer entry) {
  // Set for the button going off as well as the one coming on. GTK toggles a button before its
  // clicked handler runs, so on_WmR_clicked() finds the 1, resets it and does not connect a second
  // time.
  panelWindow().wm_toggled = 1;
  if (gtk_toggle_button_get_active(button)) {
    chooseWindowManager(static_cast<const ServerEntry*>(entry));
  } else {
    // GTK switches the old button off before it announces the new one, so this closes the old
    // connection and not the one the new button then makes.
    disconnectFromORV();
  }
}

// A click on the button already chosen toggles nothing; when its
// connection was lost or never made, it connects again.
void on_WmR_clicked(GtkButton* button, gpointer entry) {
  if (panelWindow().wm_toggled) {
    panelWindow().wm_toggled = 0;
    return;
  }
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) && panelState().sock == -1)
    chooseWindowManager(static_cast<const ServerEntry*>(entry));
}

// A change signals twice, once for each button of the pair; radio() drops the one that went off,
// so going from Enable to Disable OpenGL sends just SendOpenGL(0).
void on_EnableOpenGLR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendOpenGL, 1); }
void on_DisableOpenGLR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendOpenGL, 0); }
void on_EnableSoundR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendSound, 1); }
void on_DisableSoundR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendSound, 0); }
void on_LeftMouseR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendMouseLeft, 1); }
void on_RightMouseR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendMouseLeft, 0); }
void on_NotFixedPanelB_toggled(GtkToggleButton* b, gpointer) { radio(b, SendFixedPanel, 0); }
void on_FixedPanelR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendFixedPanel, 1); }
void on_EnableUpperBarR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendUpperBar, 1); }
void on_DisableUpperBarR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendUpperBar, 0); }
void on_PolicyRaiseClickR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendPolicy, RaiseOnClick); }
void on_PolicyRaiseEnterR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendPolicy, RaiseOnEnter); }
void on_PolicySelectClickR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendPolicy, SelectOnClick); }
void on_PolicySelectEnterR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendPolicy, SelectOnEnter); }
void on_EnableHintR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendHint, 1); }
void on_DisableHintR_toggled(GtkToggleButton* b, gpointer) { radio(b, SendHint, 0); }

// The sliders send what they show once the button is released: a drag
// sends one request, the keyboard none.
gboolean on_NScreenS_drag_end(GtkWidget*, GdkEventButton*, gpointer) {
  SendNScreens();
  // FALSE passes the event on to the scale, which must see the release itself to end its drag.
  return FALSE;
}

gboolean on_TransitionS_drag_end(GtkWidget*, GdkEventButton*, gpointer) {
  SendTransitionSteps();
  return FALSE;
}

gboolean on_ScreenMinus_press(GtkWidget*, GdkEventButton*, gpointer) {
  ScreenMinusPressed();
  return FALSE;
}

gboolean on_ScreenMinus_release(GtkWidget*, GdkEventButton*, gpointer) {
  ScreenMinusReleased();
  dspScreenMinus();
  return FALSE;
}

gboolean on_ScreenPlus_press(GtkWidget*, GdkEventButton*, gpointer) {
  ScreenPlusPressed();
  return FALSE;
}

gboolean on_ScreenPlus_release(GtkWidget*, GdkEventButton*, gpointer) {
  ScreenPlusReleased();
  dspScreenPlus();
  return FALSE;
}

void on_SelectDirectoryB_clicked(GtkButton*, gpointer) {
  // The choice is made after this handler has returned, so the mode is stored for on_ok_clicked():
  // 0 fills the theme entry, 1 the background entry.
  setSelectionMode(0);
  showFileSelector(0);
}

void on_RestartB_clicked(GtkButton*, gpointer) {
  // A non-zero result leaves the panel open; on 0 the process ends here directly, not through
  // quit().
  if (sendRestart() == 0) exit(0);
}

void on_GetCoordB_clicked(GtkButton*, gpointer) { GetCoords(); }
void on_SetCoordB_clicked(GtkButton*, gpointer) { SetCoords(); }
void on_GetWidthB_clicked(GtkButton*, gpointer) { GetWidth(); }
void on_SetWidthB_clicked(GtkButton*, gpointer) { SetWidth(); }
void on_ScreenNameB_clicked(GtkButton*, gpointer) { changeScreenName(); }

void on_NoneB_clicked(GtkButton*, gpointer) {
  if (panelState().widgets) panelState().widgets->setBackgroundEntry("None");
}

void on_SelectBackgroundB_clicked(GtkButton*, gpointer) {
  setSelectionMode(1);
  showFileSelector(1);
}

void on_BackgroundB_clicked(GtkButton*, gpointer) { changeBackground(); }

void on_ok_clicked(GtkButton*, gpointer) {
  hideFileSelector();
  // The chooser was hidden, not destroyed, so its choice can still be read.
  updateEntry(getSelectionMode());
}

void on_cancel_clicked(GtkButton*, gpointer) { hideFileSelector(); }

void on_CloseB_clicked(GtkButton* button, gpointer data) { delete_event(GTK_WIDGET(button), nullptr, data); }

gboolean delete_event(GtkWidget*, GdkEvent*, gpointer) {
  // quit() ends the process, so the TRUE below, which would make GTK keep the window, is not
  // reached.
  quit();
  return TRUE;
}

void quit() {
  disconnectFromORV();
  exit(0);
}
