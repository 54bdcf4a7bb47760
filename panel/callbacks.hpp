// The window's handlers, named after their widget and signal.
#pragma once

#include <gtk/gtk.h>

// Declares the GTK callbacks that the window's code connects by widget name and signal. The server
// buttons receive a pointer to their ServerEntry as user data, so that entry must stay at its
// address as long as the window lives; the other callbacks are connected with a null pointer and
// ignore it. Connecting through G_CALLBACK hides the types from the compiler, so a signature
// changed here must still match its signal.
void on_WmR_toggled(GtkToggleButton* button, gpointer entry);
void on_WmR_clicked(GtkButton* button, gpointer entry);

// From here to the hint pair, each button of a pair has its own handler, and the one switched off
// is signalled too; its call must send nothing.
void on_EnableOpenGLR_toggled(GtkToggleButton* button, gpointer data);
void on_DisableOpenGLR_toggled(GtkToggleButton* button, gpointer data);
void on_EnableSoundR_toggled(GtkToggleButton* button, gpointer data);
void on_DisableSoundR_toggled(GtkToggleButton* button, gpointer data);
void on_LeftMouseR_toggled(GtkToggleButton* button, gpointer data);
void on_RightMouseR_toggled(GtkToggleButton* button, gpointer data);
void on_NotFixedPanelB_toggled(GtkToggleButton* button, gpointer data);
void on_FixedPanelR_toggled(GtkToggleButton* button, gpointer data);
void on_EnableUpperBarR_toggled(GtkToggleButton* button, gpointer data);
void on_DisableUpperBarR_toggled(GtkToggleButton* button, gpointer data);
void on_PolicyRaiseClickR_toggled(GtkToggleButton* button, gpointer data);
void on_PolicyRaiseEnterR_toggled(GtkToggleButton* button, gpointer data);
void on_PolicySelectClickR_toggled(GtkToggleButton* button, gpointer data);
void on_PolicySelectEnterR_toggled(GtkToggleButton* button, gpointer data);
void on_EnableHintR_toggled(GtkToggleButton* button, gpointer data);
void on_DisableHintR_toggled(GtkToggleButton* button, gpointer data);

// Despite the names, both drag_end handlers are connected to button-release-event. Like the arrow
// handlers below, they return FALSE so that the widget's own handling still runs.
gboolean on_NScreenS_drag_end(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean on_TransitionS_drag_end(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean on_ScreenMinus_press(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean on_ScreenMinus_release(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean on_ScreenPlus_press(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean on_ScreenPlus_release(GtkWidget* widget, GdkEventButton* event, gpointer data);

void on_SelectDirectoryB_clicked(GtkButton* button, gpointer data);
void on_RestartB_clicked(GtkButton* button, gpointer data);
void on_GetCoordB_clicked(GtkButton* button, gpointer data);
void on_SetCoordB_clicked(GtkButton* button, gpointer data);
void on_GetWidthB_clicked(GtkButton* button, gpointer data);
void on_SetWidthB_clicked(GtkButton* button, gpointer data);
void on_ScreenNameB_clicked(GtkButton* button, gpointer data);
void on_NoneB_clicked(GtkButton* button, gpointer data);
void on_SelectBackgroundB_clicked(GtkButton* button, gpointer data);
void on_BackgroundB_clicked(GtkButton* button, gpointer data);
// Reads the mode stored by whichever button opened the selector, so it works only after one of
// them has set it.
void on_ok_clicked(GtkButton* button, gpointer data);
void on_cancel_clicked(GtkButton* button, gpointer data);
void on_CloseB_clicked(GtkButton* button, gpointer data);

// The window's delete event and the Close button: disconnect and exit 0.
gboolean delete_event(GtkWidget* widget, GdkEvent* event, gpointer data);
// The same for the hang-up, interrupt and terminate signals.
void quit();
