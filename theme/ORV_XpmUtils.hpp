// Image reading into pixmaps, and the frame, bar and workspace pixmaps of a screen.
#pragma once

#include <X11/Xlib.h>
#include <X11/xpm.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct ORV_Display;

// One theme image: its pixmap, its shape mask (None when fully opaque) and
// its size.
struct ORV_PixmapPiece {
  Pixmap pixmap = None;
  Pixmap mask = None;
  int width = 0, height = 0;
};

// Sizes of the frame pieces, derived once from the theme's images: the
// close, to-bar and iconify buttons, one size for both resize corners (the
// left one's), the banner parts' widths, the banner height and the width of
// the button column (the widest button, or half the corner width).
struct ORV_FrameSizes {
  int close_w = 0, close_h = 0;
  int to_bar_w = 0, to_bar_h = 0;
  int iconify_w = 0, iconify_h = 0;
  int corner_w = 0, corner_h = 0;
  int g_w = 0, m_w = 0, d_w = 0;
  int title_h = 0;
  int button_column_w = 0;
};
// The button column of a size record: max(close, to-bar, iconify, corner / 2).
int ORV_ButtonColumnWidth(const ORV_FrameSizes& s);

// The images a screen reads from its theme at start-up.
struct ORV_ThemePixmaps {
  // Frame buttons, released (up) and pressed (down).
  ORV_PixmapPiece close_up, close_down;
  ORV_PixmapPiece to_bar_up, to_bar_down;
  ORV_PixmapPiece iconify_up, iconify_down;
  ORV_PixmapPiece resize_g_up, resize_g_down;  // bottom-left corner
  ORV_PixmapPiece resize_d_up, resize_d_down;  // bottom-right corner

  // Banner pieces: G left end, M tiled middle, D right end; the title set is
  // for ordinary windows, the bar set for windows sent to the bar.
  ORV_PixmapPiece title_up_g, title_down_g, title_selected_g;
  ORV_PixmapPiece bar_up_g, bar_down_g, bar_selected_g;
  ORV_PixmapPiece title_up_m, title_down_m, title_selected_m;
  ORV_PixmapPiece bar_up_m, bar_down_m, bar_selected_m;
  ORV_PixmapPiece title_up_d, title_down_d, title_selected_d;
  ORV_PixmapPiece bar_up_d, bar_down_d, bar_selected_d;

  ORV_FrameSizes sizes;

  ORV_PixmapPiece tooltip;
  // Workspace overview: a cell that is not current, the current one, the arrow.
  ORV_PixmapPiece idle, selected, arrow;

  // Icon of an iconified window that brings none, and its depth.
  ORV_PixmapPiece default_icon;
  int default_icon_depth = 0;

  // Root bar cell backgrounds: ordinary, other workspace, command, and the
  // colour cells allocated for them (freed with them when the bar goes).
  ORV_PixmapPiece bar, bar_other, bar_command;
  std::vector<unsigned long> bar_pixels;

  // Status window background.
  ORV_PixmapPiece status;

  // Banner masks whose bits equal an earlier one's of the same part (the
  // states of a theme mostly share one outline): mask -> that earlier mask.
  // A banner changing state then keeps its shape instead of setting it anew.
  std::vector<std::pair<Pixmap, Pixmap>> same_masks;
};

// The first banner mask with the same bits as this one (itself when none).
Pixmap ORV_SameMaskAs(const ORV_ThemePixmaps& t, Pixmap mask);

// ---- Decoded images, independent of X ----

// Sizes beyond these are refused before anything is allocated for the pixels.
constexpr unsigned ORV_MAX_IMAGE_SIDE = 32767;
constexpr unsigned long ORV_MAX_IMAGE_PIXELS = 1ul << 25;

// An image as the decoders produce it: at most 256 colours, each "#rrggbb"
// or "None" (transparent), and one colour index per pixel, row by row. Every
// index is below colors.size().
struct ORV_ImageData {
  unsigned width = 0, height = 0;
  std::vector<std::string> colors;
  std::vector<unsigned> pixels;
};

// Decoders over an open file. They return 0, or -1 with the reason in *error
// (the library's own message for JPEG; empty when the caller's generic
// message is all there is). They never log and never touch X.
int ORV_DecodeJpeg(FILE* file, ORV_ImageData* image, std::string* error,
                   unsigned long max_pixels = ORV_MAX_IMAGE_PIXELS);
int ORV_DecodeGif(FILE* file, ORV_ImageData* image, std::string* error,
                  unsigned long max_pixels = ORV_MAX_IMAGE_PIXELS);
int ORV_DecodePng(FILE* file, ORV_ImageData* image, std::string* error,
                  unsigned long max_pixels = ORV_MAX_IMAGE_PIXELS);

// RGBA rows (4 bytes per pixel) to an image: the exact palette when 256
// entries suffice, else the fixed 256-entry table with 255 transparent.
void ORV_PngToXpmImage(const unsigned char* const* rows, int width, int height,
                       ORV_ImageData* image);
// The fixed table's rule for a new colour made from a model colour.
void ORV_PngNextColor(int* red, int* green, int* blue);
// SCREEN_GAMMA's value as libpng can use it; 2.2 when unset or unusable.
double ORV_ScreenGamma(const char* value);

// Format by content: -1 error (logged), 0 XPM, 1 JPEG, 2 GIF, 3 PNG.
int ORV_DispatchImageFormat(const std::string& path);
// The width and height an XPM text declares in its values string; -1 when
// the text does not start like an XPM file.
int ORV_XpmHeaderSize(const char* text, size_t size, unsigned* width, unsigned* height);
// The format of the first bytes of a file (-1 when none matches).
int ORV_ImageFormatOf(const unsigned char* bytes, size_t count);

// ---- Reading into pixmaps ----

// Reads an image file into a pixmap on image_window, and writes the optional
// outputs: the shape mask (None without transparency), the size, and the
// colour cells allocated for it (owned by the caller, who may free them).
// Returns 0, or -1 with the reason logged; on failure no output is written.
int ORV_ReadPixmap(ORV_Display* d, const std::string& path, Pixmap* pixmap,
                   Pixmap* mask = nullptr, int* width = nullptr, int* height = nullptr,
                   std::vector<unsigned long>* pixels = nullptr);
int ORV_ReadJpeg(ORV_Display* d, const std::string& path, Pixmap* pixmap,
                 Pixmap* mask = nullptr, int* width = nullptr, int* height = nullptr,
                 std::vector<unsigned long>* pixels = nullptr);
int ORV_ReadGif(ORV_Display* d, const std::string& path, Pixmap* pixmap,
                Pixmap* mask = nullptr, int* width = nullptr, int* height = nullptr,
                std::vector<unsigned long>* pixels = nullptr);
int ORV_ReadPng(ORV_Display* d, const std::string& path, Pixmap* pixmap,
                Pixmap* mask = nullptr, int* width = nullptr, int* height = nullptr,
                std::vector<unsigned long>* pixels = nullptr);
// Turns a decoded image into a pixmap the way every format shares.
int ORV_PixmapFromImage(ORV_Display* d, const std::string& path, const ORV_ImageData& image,
                        Pixmap* pixmap, Pixmap* mask, int* width, int* height,
                        std::vector<unsigned long>* pixels);
// Opens, decodes and turns a file into a pixmap: the shared body of the JPEG,
// GIF and PNG readers. A decode failure logs `failure` (a format taking the
// path) when given, else the decoder's own message.
using ORV_Decoder = int (*)(FILE*, ORV_ImageData*, std::string*, unsigned long);
int ORV_ReadDecoded(ORV_Display* d, const std::string& path, ORV_Decoder decode,
                    const char* failure, Pixmap* pixmap, Pixmap* mask, int* width,
                    int* height, std::vector<unsigned long>* pixels);

// Logs a libXpm status for a path; 0 for a warning, -1 for an error.
int ErrorMessage(ORV_Display* d, int status, const std::string& path);

// ---- Theme loaders ----

// The frame image set from icon_path; -1 when any image failed (all are tried).
int ORV_ReadButtonBackgroundPixmaps(ORV_Display* d, const std::string& icon_path);
// The default icon from "%s/%s" (icon_path, file), with its depth.
int ORV_InitIcons(ORV_Display* d, const std::string& file, const std::string& icon_path);
// The three bar cell backgrounds; the result of the last read.
int ORV_ReadBarPixmaps(ORV_Display* d, const std::string& ordinary, const std::string& other,
                       const std::string& command);
// Releases them and their colour cells.
void ORV_FreeBarPixmaps(ORV_Display* d);
int ORV_ReadStatusPixmap(ORV_Display* d, const std::string& path);
// Workspace n's background, into its slot of the workspace table; a path
// beginning "None" means none (returns 0).
int ORV_ReadBackground(ORV_Display* d, const std::string& path, int workspace);
