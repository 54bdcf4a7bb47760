// The message codes of the control protocol, shared by the window manager
// and the control panel (the only code the two programs share). On the wire
// every code is a little-endian int32.
#pragma once

enum ORV_ApiCode : int {
  ChangeResource = 0,
  OpenGLOn = 1,
  OpenGLOff = 2,
  SoundOn = 3,
  SoundOff = 4,
  LeftHanded = 5,
  RightHanded = 6,
  FixedPanel = 7,
  UnfixedPanel = 8,
  NbScreens = 9,
  WorkspaceName = 10,
  TransitionSteps = 11,
  GetPanelCoord = 12,
  SetPanelCoord = 13,
  Background = 14,
  SetPanelWidth = 15,
  GetPanelWidth = 16,
  UpperBarOn = 17,
  UpperBarOff = 18,
  RaiseOnEnter = 19,
  RaiseOnClick = 20,
  SelectOnEnter = 21,
  SelectOnClick = 22,
  StartupHintOn = 23,
  StartupHintOff = 24,
  AskForInfos = 100,
  CloseRequest = 102,
  AckOk = 103,
  AckError = 104,
};
