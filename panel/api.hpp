// The control panel's side of the control protocol: finding the running
// window managers through their discovery files, the framing, every request
// and the settings report. No toolkit here: what the window shows and reads
// goes through PanelWidgets, so the whole exchange runs without a display.
#pragma once

#include <array>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "api/ORV_ApiCode.hpp"

// One window manager found through its discovery file.
struct ServerEntry {
  std::string host;     // second field of the file's name
  std::string display;  // third field; empty when the name has none
  int port = 0;         // the number the file holds
  bool local = false;   // the host is this machine: reached through the loopback address
};

// The panel has 25 slots for workspaces; its count slider ends there.
constexpr int kMaxWorkspaces = 25;
// Longest string accepted from the window manager (names and file names).
constexpr int kMaxStringLength = 64 * 1024;

// What the protocol side shows in, and reads from, the window. The window
// implements it with its widgets, the tests with plain values. A setter is
// the one way a widget changes state, and for the radio buttons it runs the
// button's own handler, as the toolkit does when it emits "toggled".
class PanelWidgets {
 public:
  virtual ~PanelWidgets() = default;
  virtual void PrintMessage(const std::string& text) = 0;
  virtual void setResourceText(const std::string& dir) = 0;
  // 1 activates the first button of the pair, anything else the second.
  virtual void setOpenGL(int on) = 0;
  virtual void setSound(int on) = 0;
  virtual void setLeftMouse(int left) = 0;
  virtual void setFixedPanel(int fixed) = 0;
  virtual void setUpperBar(int on) = 0;
  virtual void setHint(int on) = 0;
  // 19 raise on enter, 20 raise on click, 21 select on enter, other select on click.
  virtual void setPolicy(int code) = 0;
  virtual void setScreensNumber(int n) = 0;
  virtual void setTransistionSteps(int n) = 0;
  virtual void setScreen(int index, const std::string& name, const std::string& background) = 0;
  virtual void setBackgroundEntry(const std::string& file) = 0;
  virtual void setCoords(int x, int y) = 0;
  virtual void setWidth(int width) = 0;
  virtual std::string getResourceText() = 0;
  virtual std::string getWorkspaceName() = 0;
  virtual std::string getBackground() = 0;
  virtual void readCoords(int& x, int& y) = 0;
  virtual int readWidth() = 0;
  virtual int readTransitionSteps() = 0;
  virtual int readNScreens() = 0;
  virtual void showSelections() = 0;
  virtual void hideSelections() = 0;
  virtual void showWidth() = 0;
  virtual void hideWidth() = 0;
};

// The panel's state: the connection, the window manager's last accepted
// settings and the panel's own copies of the workspace names and backgrounds.
struct PanelState {
  int sock = -1;
  const ServerEntry* curs = nullptr;
  int retrieve = 0;  // 1 while retrieveAll fills the widgets: their handlers send nothing
  int openGLIsEnabled = 0, soundIsEnabled = 0, mouseIsLeft = 0, panelIsFixed = 0;
  int upperBarIsEnabled = 0, hintIsEnabled = 0;
  int PolicyRaiseClickIsEnabled = 0, PolicySelectClickIsEnabled = 0;
  int nbscreens = 0;
  int curscreen = 0;
  std::array<std::optional<std::string>, kMaxWorkspaces> workspace, background;
  int SelectionMode = 0;  // 0 the theme directory, 1 a background image
  PanelWidgets* widgets = nullptr;  // none before the window exists: messages are dropped
};

PanelState& panelState();
// A fresh state showing through `widgets` (the tests start each case with it).
void resetPanelState(PanelWidgets* widgets);

// Framing, as the window manager frames it: little-endian int32 and
// length-prefixed strings. Read waits once more (500 ms) after a receive
// that got nothing. The string functions return 0, or 1 on failure.
int Read(int s, void* buf, int n);
int Write(int s, const void* buf, int n);
int ReadString(int s, std::string& out);
int WriteString(int s, const std::string& str);
int ReadInt(int s, int& v);   // 1 on success, 0 when the bytes cannot be had
int WriteInt(int s, int v);   // 1 on success

// Connections. The 0 / 1 results are the program's: 0 success.
int lookforORV(std::vector<ServerEntry>& servers);
void freeServers(std::vector<ServerEntry>& servers);
int fillentry(ServerEntry& entry, const std::string& filename);
int connectToORV(const ServerEntry& entry);
void disconnectFromORV();
int retrieveAll();

// Requests; each shows its outcome through PrintMessage.
void SendOpenGL(int on);
void SendSound(int on);
void SendMouseLeft(int left);
void SendFixedPanel(int fixed);
void SendUpperBar(int on);
void SendHint(int on);
void SendPolicy(int code);
void SendTransitionSteps();
void SendNScreens();
void GetCoords();
void SetCoords();
void GetWidth();
void SetWidth();
void sendNewWorkspaceName(int index, std::string name);
void sendNewBackground(int index, std::string file);
// 0: the request went out and the program must end now; 1: it stays.
int sendRestart();

// Behind the window's buttons.
void changeScreenName();
void changeBackground();
void dspScreenPlus();
void dspScreenMinus();
void setSelectionMode(int mode);
int getSelectionMode();

// The broken-pipe signal only records that it came; the send that raised it
// (or failed with EPIPE, when the signal is ignored) reports it, outside
// the signal handler.
void sigpipe(int);
// "Control panel disconnected": the connection is dropped and the settings hidden.
void brokenPipe();

// A decimal integer with optional blanks around it; `fallback` when the text
// holds anything else or a value out of range.
int parseDecimal(const std::string& text, int fallback);
// The host name of this machine, as the window manager writes it into its
// discovery file.
std::string thisHostName();
