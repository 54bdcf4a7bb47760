// Reading image files into pixmaps on a private X server, and the theme loaders.
#include "support/orvtest.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <unistd.h>
#include <memory>

#include "core/ORV_Display.hpp"
#include "image_fixtures.hpp"
#include "theme/ORV_Resources.hpp"
#include "theme/ORV_XpmUtils.hpp"

namespace {

using fixtures::Rgba;

// Checks that image files become the right pixmaps, masks and log messages, using a private X
// server and a scratch home directory. A test calls Start for a depth, writes its fixture files
// under dir, runs the reader, then compares pixels, outputs and the error log. Start has to come
// first, since Path, TakeLog and the pixel helpers use what it builds. The error count is shared
// by the whole program: Start zeroes it and Stop expects it still to be zero, so a stray X error
// fails the test that caused it.
int x_errors = 0;
// Stands in for Xlib's default handler, which prints the error and ends the program. Xlib ignores
// the value returned.
int CountError(Display*, XErrorEvent*) {
  x_errors++;
  return 0;
}

// A server, a home for the error log and a context with what image reading
// needs of it: the connection and image_window.
class ImagesX : public ::testing::Test {
 protected:
  // Start makes these in this order and Stop takes them down in reverse, so the connection is
  // closed while its server still runs.
  std::unique_ptr<orvtest::Server> server;
  std::unique_ptr<orvtest::Home> home;
  std::unique_ptr<ORV_Display> d;
  std::string dir;

  // The context reaches the server through a relay that counts its round trips.
  void Start(int depth) {
    // Tests call Start again for the next depth, so the earlier connection is checked and closed
    // before a new server replaces it.
    Stop();
    orvtest::ServerOptions options;
    options.screens = {orvtest::ScreenSpec{640, 480, depth}};
    options.count_wm_round_trips = true;
    server = std::make_unique<orvtest::Server>(options);
    // A fatal assertion returns from the function it stands in, which is why Start has to return
    // void.
    ASSERT_TRUE(server->Ok());
    home = std::make_unique<orvtest::Home>();
    // HOME points at the scratch directory before the context exists, so that what the readers log
    // ends up where TakeLog looks for it.
    setenv("HOME", home->Path().c_str(), 1);
    dir = home->Path();
    d = std::make_unique<ORV_Display>();
    d->display = XOpenDisplay(server->WMDisplayName().c_str());
    ASSERT_NE(nullptr, d->display);
    // Needs the open connection. What it leaves in rgb decides whether colours are computed or
    // asked of the server, which ColoursAreTheServersAllocation checks.
    ORV_SetupRGB(d.get());
    XSetErrorHandler(CountError);
    x_errors = 0;
    XSetWindowAttributes a;
    // XCreateWindow reads an attribute just when its bit is in the value mask, so the fields set
    // here and the three CW flags below have to change together.
    a.override_redirect = True;
    a.background_pixel = a.border_pixel = BlackPixel(d->display, 0);
    d->image_window = XCreateWindow(d->display, DefaultRootWindow(d->display), 0, 0, 10, 10, 0,
                                    CopyFromParent, InputOutput, CopyFromParent,
                                    CWOverrideRedirect | CWBackPixel | CWBorderPixel, &a);
  }
  void Stop() {
    // Stop also runs before the first Start, when there is no context, and after a failed open,
    // when the connection is null.
    if (d && d->display) {
      // X errors arrive asynchronously. The sync waits until the server has handled every request
      // sent, so a late error is counted before the check on the next line.
      XSync(d->display, False);
      EXPECT_EQ(0, x_errors);
      XCloseDisplay(d->display);
    }
    d.reset();
    home.reset();
    server.reset();
  }
  void TearDown() override { Stop(); }

  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // The messages of the error log, without the stamp; the log is emptied.
  std::vector<std::string> TakeLog() {
    // Cuts at the first " : " alone, because a message can hold the same separator: "stamp : Error
    // while opening f : a directory" gives "Error while opening f : a directory". A line without
    // the separator is kept whole.
    std::vector<std::string> out;
    for (const std::string& line : home->ErrorLog()) {
      const size_t at = line.find(" : ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 3));
    }
    unlink(home->File(".Orvane-errors").c_str());
    return out;
  }

  // Returns the colour as 0xRRGGBB at either kind of depth: the pixel value may be a colormap
  // index, so the server is asked what it stands for. Xlib channels have 16 bits and the high byte
  // is kept, so red 0xffff, green 0x8080 and blue 0 give 0xff8000. After a failed read Near sees
  // the low three bytes, 0xadbeef, which is further than the largest tolerance used from each
  // colour expected here: against 0xff0000 red alone is off by 82.
  uint32_t PixelAt(Pixmap p, int x, int y) {
    XImage* im = XGetImage(d->display, p, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!im) return 0xdeadbeef;
    XColor c;
    c.pixel = XGetPixel(im, 0, 0);
    XDestroyImage(im);
    XQueryColor(d->display, DefaultColormap(d->display, 0), &c);
    return ((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8);
  }
  // A mask has depth 1, so its single plane is fetched. A set bit means the pixel is drawn; a
  // failed read gives false.
  bool MaskAt(Pixmap m, int x, int y) {
    XImage* im = XGetImage(d->display, m, x, y, 1, 1, 1, XYPixmap);
    const bool set = im && XGetPixel(im, 0, 0);
    if (im) XDestroyImage(im);
    return set;
  }
};

// Compares channel by channel, so that a small difference in red does not weigh as a huge number.
// With tolerance 8, 0xff0000 and 0xf80008 are near (7, 0 and 8 apart), while 0xf60000 is not (9
// apart in red).
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) >
        tolerance)
      return false;
  return true;
}

// 8 x 6: left half red, right half blue, the top-right 2 x 2 transparent.
Rgba Sample() {
  // Pixels are packed as red, green, blue, alpha from the high byte down, so 0xff0000ff is opaque
  // red and 0x0000ffff opaque blue. The four zero pixels are (6,0), (7,0), (6,1) and (7,1).
  Rgba img = fixtures::Filled(8, 6, 0xff0000ff);
  for (int y = 0; y < 6; y++)
    for (int x = 4; x < 8; x++) img.At(x, y) = (x >= 6 && y < 2) ? 0x00000000 : 0x0000ffff;
  return img;
}

// The same picture as Sample() in XPM text: 8 wide, 6 high, 3 colours, 1 character for a pixel.
// The two have to stay alike, because EachFormatAtBothDepths checks the same coordinates whichever
// one a file came from.
const char* kSampleXpm =
    "/* XPM */\n"
    "static char *sample[] = {\n"
    "\"8 6 3 1\",\n"
    "\"r c #ff0000\",\n"
    "\"b c #0000ff\",\n"
    "\". c None\",\n"
    "\"rrrrbb..\",\n"
    "\"rrrrbb..\",\n"
    "\"rrrrbbbb\",\n"
    "\"rrrrbbbb\",\n"
    "\"rrrrbbbb\",\n"
    "\"rrrrbbbb\"};\n";

// One picture goes through every reader, so a single set of coordinates checks them all. Depth 24
// takes the computed colours and depth 8 the allocated ones.
TEST_F(ImagesX, EachFormatAtBothDepths) {
  for (int depth : {24, 8}) {
    SCOPED_TRACE(depth);
    Start(depth);
    ASSERT_TRUE(fixtures::WriteFile(Path("s.xpm"), kSampleXpm));
    ASSERT_TRUE(fixtures::WritePng(Path("s.png"), Sample()));
    // Every pixel has full alpha, so the reader is expected to give no mask although PNG can carry
    // transparency.
    ASSERT_TRUE(fixtures::WritePng(Path("opaque.png"), fixtures::Filled(8, 6, 0x00ff00ff)));
    ASSERT_TRUE(fixtures::WriteJpeg(Path("s.jpg"), Sample(), false, 100));
    fixtures::GifSpec gif;
    gif.width = 8;
    gif.height = 6;
    gif.colors = {0xff0000, 0x0000ff, 0x00ff00};
    gif.transparent = 2;
    // Turns the packed pixels into palette indices: transparent to 2, red to 0 and the rest, blue,
    // to 1.
    for (uint32_t p : Sample().pixels) gif.indices.push_back(p == 0 ? 2 : (p == 0xff0000ff ? 0 : 1));
    ASSERT_TRUE(fixtures::WriteGif(Path("s.gif"), gif));
    // The indices stay the same but 2 is now an ordinary colour, so the corner that was
    // transparent has to show green.
    gif.transparent = -1;
    ASSERT_TRUE(fixtures::WriteGif(Path("opaque.gif"), gif));

    // JPEG has no transparency, hence no mask for s.jpg, and its lossy coding blurs the edge
    // between red and blue, hence the wide tolerance of 60.
    struct Row {
      const char* file;
      bool transparent;
      int tolerance;
    } rows[] = {{"s.xpm", true, 8},   {"s.png", true, 8},     {"s.gif", true, 8},
                {"s.jpg", false, 60}, {"opaque.png", false, 8}, {"opaque.gif", false, 8}};
    for (const Row& r : rows) {
      SCOPED_TRACE(r.file);
      // The mask starts from a value that is not None, so an opaque image passes only if the
      // reader really writes None to it.
      Pixmap p = None, m = 1234;
      int w = 0, h = 0;
      std::vector<unsigned long> pixels;
      ASSERT_EQ(0, ORV_ReadPixmap(d.get(), Path(r.file), &p, &m, &w, &h, &pixels));
      EXPECT_NE(None, p);
      EXPECT_EQ(8, w);
      EXPECT_EQ(6, h);
      // Computed colours are not allocated, so there are none to give back.
      EXPECT_EQ(depth == 8, !pixels.empty());
      if (!r.transparent) {
        EXPECT_EQ(None, m);
      } else {
        ASSERT_NE(None, m);
        // Two pixels inside the transparent corner, then its direct neighbour and the opposite
        // corner, so a mask that is inverted, shifted or mirrored is caught.
        EXPECT_FALSE(MaskAt(m, 7, 0));
        EXPECT_FALSE(MaskAt(m, 6, 1));
        EXPECT_TRUE(MaskAt(m, 5, 0));
        EXPECT_TRUE(MaskAt(m, 0, 5));
      }
      if (std::string(r.file) == "opaque.png") {
        EXPECT_TRUE(Near(0x00ff00, PixelAt(p, 3, 3), r.tolerance)) << std::hex << PixelAt(p, 3, 3);
      } else if (std::string(r.file) == "opaque.gif") {
        // (7,0) has palette index 2, the one that was transparent in s.gif. Green here shows that
        // without a transparent index it is drawn as a colour.
        EXPECT_TRUE(Near(0x00ff00, PixelAt(p, 7, 0), r.tolerance)) << std::hex << PixelAt(p, 7, 0);
      } else {
        EXPECT_TRUE(Near(0xff0000, PixelAt(p, 1, 3), r.tolerance)) << std::hex << PixelAt(p, 1, 3);
        EXPECT_TRUE(Near(0x0000ff, PixelAt(p, 6, 4), r.tolerance)) << std::hex << PixelAt(p, 6, 4);
      }
      // Only the pixmap when nothing else is asked for.
      Pixmap q = None;
      EXPECT_EQ(0, ORV_ReadPixmap(d.get(), Path(r.file), &q));
      EXPECT_NE(None, q);
    }
    EXPECT_TRUE(TakeLog().empty());
  }
}

// Each colour of an image is the pixel the server would allocate for it,
// whether computed (depth 24) or asked for (depth 16, whose channels are
// narrower than its colour values, and the PseudoColor depth 8).
TEST_F(ImagesX, ColoursAreTheServersAllocation) {
  // The values mix exact channels, ones that a narrower visual has to round, a form with 16 bits
  // for each channel (fedc, ba98, 7654) and a name that needs a lookup.
  const char* colours[] = {"#ff0000", "#0080ff", "#123456",  "#fedcba987654",
                           "#7f7f7f", "#010203", "gray50",   "#fffefd"};
  const int n = sizeof colours / sizeof colours[0];
  // With eight colours the header reads "8 1 9 1": eight pixels in one row, nine colours counting
  // None, one character each. Colour i has the letter 'a' + i and stands at x = i, which lets the
  // loop at the end pair pixels with names. No pixel uses None.
  std::string xpm = "/* XPM */\nstatic char *c[] = {\n\"" + std::to_string(n) + " 1 " +
                    std::to_string(n + 1) + " 1\",\n";
  for (int i = 0; i < n; i++) xpm += "\"" + std::string(1, 'a' + i) + " c " + colours[i] + "\",\n";
  xpm += "\". c None\",\n\"";
  for (int i = 0; i < n; i++) xpm += static_cast<char>('a' + i);
  xpm += "\"};\n";

  struct Row {
    int depth;
    bool computed;
  } rows[] = {{24, true}, {16, false}, {8, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.depth);
    Start(r.depth);
    EXPECT_EQ(r.computed, d->rgb.alloc_local != 0);
    ASSERT_TRUE(fixtures::WriteFile(Path("c.xpm"), xpm));
    const Colormap cmap = DefaultColormap(d->display, 0);
    Pixmap p = None;
    std::vector<unsigned long> pixels;
    // Gives back the pixmap and the cells of one read, so the second read starts from the same
    // state as the first. Both guards matter: freeing None is an X error, and computed colours
    // leave the list empty.
    auto release = [&] {
      if (p) XFreePixmap(d->display, p);
      if (!pixels.empty())
        XFreeColors(d->display, cmap, pixels.data(), static_cast<int>(pixels.size()), 0);
      p = None;
      pixels.clear();
    };
    // The first read has Xlib's once-per-connection set-up; the second is counted.
    ASSERT_EQ(0, ORV_ReadPixmap(d.get(), Path("c.xpm"), &p, nullptr, nullptr, nullptr, &pixels));
    release();
    // The relay counts for the whole connection, so the cost of one read is the difference between
    // two readings of the counter.
    const uint64_t before = server->WMRoundTrips();
    ASSERT_EQ(0, ORV_ReadPixmap(d.get(), Path("c.xpm"), &p, nullptr, nullptr, nullptr, &pixels));
    const uint64_t trips = server->WMRoundTrips() - before;
    // The one named colour's lookup; the colours add none.
    if (r.computed) EXPECT_LE(trips, 1u) << server->WMLastRoundTrips(trips);
    else EXPECT_GE(trips, static_cast<uint64_t>(n));
    ORV_ImagePtr image(XGetImage(d->display, p, 0, 0, n, 1, AllPlanes, ZPixmap));
    ASSERT_TRUE(image);
    for (int i = 0; i < n; i++) {
      // The expected pixel comes straight from Xlib, apart from the reader under test. Read-only
      // cells are shared, so while the image still holds its cells the same colour gives the same
      // pixel even on a PseudoColor map. That is why release() waits until the loop is done; the
      // XFreeColors here gives back just the reference this loop took.
      XColor c{};
      ASSERT_TRUE(XParseColor(d->display, cmap, colours[i], &c));
      ASSERT_TRUE(XAllocColor(d->display, cmap, &c));
      EXPECT_EQ(c.pixel, XGetPixel(image.get(), i, 0)) << colours[i];
      XFreeColors(d->display, cmap, &c.pixel, 1, 0);
    }
    release();
  }
}

// Each file fails at a different stage: opening, recognising the format, decoding, or inside
// libXpm. The result has to be -1, the log has to match exactly, and the caller's variables must
// keep their values.
TEST_F(ImagesX, FailuresAreLoggedAndLeaveTheOutputs) {
  Start(24);
  // The comma operator writes the file first and then reads its bytes back, so that a valid image
  // can be cut short in the table.
  std::string png = (fixtures::WritePng(Path("ok.png"), Sample()), fixtures::ReadFile(Path("ok.png")));
  fixtures::WriteJpeg(Path("ok.jpg"), fixtures::Filled(64, 64, 0x808080ff));
  std::string jpg = fixtures::ReadFile(Path("ok.jpg"));
  // Decoding failures are expected to log two lines, the format reader's own and then the general
  // one; libXpm failures log one. "GIF" alone is too short to be recognised, while the text
  // starting with "GIF89a" reaches the GIF reader and fails there.
  struct Row {
    const char* file;
    std::string content;  // none: the file is not created
    std::vector<std::string> log;  // "%s" stands for the path
  } rows[] = {
      {"missing.png", "", {"Error while opening %s"}},
      {"bitmap.bmp", "BM\x36\x00\x00\x00", {"Unknomw format for image %s"}},
      {"exif.jpg", "\xFF\xD8\xFF\xE1\x00\x10" "Exif\x00\x00", {"Unknomw format for image %s"}},
      {"short", "GIF", {"Unknomw format for image %s"}},
      {"bad.gif", "GIF89a this is no gif at all",
       {"Unable to read GIF file %s", "Error while reading %s"}},
      {"bad.png", png.substr(0, png.size() / 2), {"Unable to read PNG file", "Error while reading %s"}},
      {"bad.jpg", jpg.substr(0, 30),
       {"JPEG datastream contains no image", "Error while reading %s"}},
      {"invalid.xpm", "/* XPM */\nnothing here\n", {"Xpm Error: Invalid XPM file %s"}},
      {"huge.xpm", "/* XPM */\nstatic char *h[] = {\n\"30000 30000 1 1\",\n\"x c red\",\n\"xx\"};\n",
       {"Xpm Error: Not enough memory %s"}},
      // Today's libXpm reports an unknown colour name as a failure, not a warning.
      {"nocolour.xpm",
       "/* XPM */\nstatic char *c[] = {\"2 1 2 1\",\"a c #ff0000\",\"b c nosuchcolourname\",\"ab\"};\n",
       {"Xpm Error: Failed to parse or alloc some color %s"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    if (std::string(r.file) != "missing.png") {
      ASSERT_TRUE(fixtures::WriteFile(Path(r.file), r.content));
    }
    // Distinct values that no reader would produce by chance, so any output written before the
    // failure shows up below.
    Pixmap p = 77, m = 78;
    int w = 79, h = 80;
    std::vector<unsigned long> pixels{81};
    EXPECT_EQ(-1, ORV_ReadPixmap(d.get(), Path(r.file), &p, &m, &w, &h, &pixels));
    EXPECT_EQ(77u, p);
    EXPECT_EQ(78u, m);
    EXPECT_EQ(79, w);
    EXPECT_EQ(80, h);
    EXPECT_EQ(std::vector<unsigned long>{81}, pixels);
    std::vector<std::string> expected;
    // Taken by value because the placeholder is replaced in the copy. A line without "%s", such as
    // the PNG reader's, is compared as it stands.
    for (std::string line : r.log) {
      const size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, Path(r.file));
      expected.push_back(line);
    }
    EXPECT_EQ(expected, TakeLog());
  }
}

// A pipe or a directory where an image should be is refused at once by
// every reader (opening a pipe for reading would wait for a writer).
TEST_F(ImagesX, OnlyRegularFilesAreRead) {
  Start(24);
  alarm(20);  // a blocked open ends the program rather than hanging the suite
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0700), 0);
  using Reader = int (*)(ORV_Display*, const std::string&, Pixmap*, Pixmap*, int*, int*,
                         std::vector<unsigned long>*);
  struct Row {
    // The readers share one signature, so the general reader and those for a single format can run
    // through the same loop.
    Reader read;
    const char* file;
    const char* message;  // "%s" stands for the path
  } rows[] = {
      {ORV_ReadPixmap, "fifo", "Error while opening %s : a named pipe, not a regular file"},
      {ORV_ReadPixmap, "dir", "Error while opening %s : a directory, not a regular file"},
      // Apart: the log folds a message repeated at once.
      {ORV_ReadJpeg, "fifo", "Unable to open file %s : a named pipe, not a regular file"},
      {ORV_ReadPng, "dir", "Unable to open file %s : a directory, not a regular file"},
      {ORV_ReadGif, "fifo", "Unable to open file %s : a named pipe, not a regular file"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    Pixmap p = None;
    // The outputs after the pixmap are optional and null here.
    EXPECT_EQ(-1, r.read(d.get(), Path(r.file), &p, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(None, p);
    std::string expected = r.message;
    expected.replace(expected.find("%s"), 2, Path(r.file));
    // Exactly one message is allowed: the refusal must not be followed by a second complaint from
    // a decoder.
    EXPECT_EQ(std::vector<std::string>{expected}, TakeLog());
  }
  // Cancels the pending alarm, which would otherwise end the program during some later test.
  alarm(0);
}

// Calls the status translation directly, without a file. libXpm uses positive values for warnings
// and negative ones for errors, and the last two rows show that the sign decides even for values
// it does not define: -5 fails and 2 succeeds, both silently.
TEST_F(ImagesX, LibXpmStatuses) {
  Start(24);
  struct Row {
    int status, result;
    const char* message;  // empty: nothing logged
  } rows[] = {
      {XpmColorError, 0, "Xpm Warning: Could not parse or alloc requested color"},
      {XpmOpenFailed, -1, "Xpm Error: Cannot open file f.xpm"},
      {XpmFileInvalid, -1, "Xpm Error: Invalid XPM file f.xpm"},
      {XpmNoMemory, -1, "Xpm Error: Not enough memory f.xpm"},
      {XpmColorFailed, -1, "Xpm Error: Failed to parse or alloc some color f.xpm"},
      {-5, -1, ""},
      {2, 0, ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.result, ErrorMessage(d.get(), r.status, "f.xpm")) << r.status;
    const std::vector<std::string> log = TakeLog();
    if (*r.message) {
      EXPECT_EQ(std::vector<std::string>{r.message}, log) << r.status;
    } else {
      EXPECT_TRUE(log.empty()) << r.status;
    }
  }
}

// A complete frame image set of XPM files, each w x h, opaque but for the
// top-left pixel.
void WriteXpm(const std::string& path, int w, int h, const char* colour = "#808080") {
  // For w = 3 and h = 2 the header is "3 2 2 1" and the rows are ".xx" and "xxx".
  std::string text = "/* XPM */\nstatic char *i[] = {\n\"" + std::to_string(w) + " " +
                     std::to_string(h) + " 2 1\",\n\". c None\",\n\"x c " + colour + "\",\n";
  for (int y = 0; y < h; y++) {
    std::string row(w, 'x');
    // The one transparent pixel makes the readers produce a mask, which FrameSetSizesAndMasks
    // expects of the pieces it looks at.
    if (y == 0) row[0] = '.';
    // Rows are joined by commas and the last one closes the array instead.
    text += "\"" + row + "\"" + (y + 1 < h ? ",\n" : "};\n");
  }
  ASSERT_TRUE(fixtures::WriteFile(path, text));
}

// Adds a complete set of theme images to the fixture. The files take their names from the
// context's settings, so the loaders find them without any resource file.
class Theme : public ImagesX {
 protected:
  std::string icons;
  void MakeTheme() {
    // Start comes first because both the directory and the settings with the file names belong to
    // what it creates.
    Start(24);
    icons = Path("icons");
    mkdir(icons.c_str(), 0755);
    const ORV_Settings& s = d->settings;
    // The two states of a button get equal sizes, as the loader warns otherwise. The sizes differ
    // between kinds of button, so a mix-up shows in the values read.
    for (const std::string* f : {&s.icon_close_up, &s.icon_close_down})
      WriteXpm(icons + "/" + *f, 12, 14);
    for (const std::string* f : {&s.icon_to_bar_up, &s.icon_to_bar_down})
      WriteXpm(icons + "/" + *f, 16, 10);
    for (const std::string* f : {&s.icon_iconify_up, &s.icon_iconify_down})
      WriteXpm(icons + "/" + *f, 9, 11);
    for (const std::string* f : {&s.icon_resize_g_up, &s.icon_resize_g_down,
                                 &s.icon_resize_d_up, &s.icon_resize_d_down})
      WriteXpm(icons + "/" + *f, 40, 20);
    // Three groups of backgrounds with the same height, 18, but widths of 7, 3 and 5. The common
    // height becomes the title height and the widths tell the groups apart.
    const std::string* g[] = {&s.title_background_pixmap_up_g, &s.title_background_pixmap_down_g,
                              &s.title_background_pixmap_selected_g, &s.bar_background_pixmap_up_g,
                              &s.bar_background_pixmap_down_g, &s.bar_background_pixmap_selected_g};
    const std::string* m[] = {&s.title_background_pixmap_up_m, &s.title_background_pixmap_down_m,
                              &s.title_background_pixmap_selected_m, &s.bar_background_pixmap_up_m,
                              &s.bar_background_pixmap_down_m, &s.bar_background_pixmap_selected_m};
    const std::string* dd[] = {&s.title_background_pixmap_up_d, &s.title_background_pixmap_down_d,
                               &s.title_background_pixmap_selected_d, &s.bar_background_pixmap_up_d,
                               &s.bar_background_pixmap_down_d, &s.bar_background_pixmap_selected_d};
    for (const std::string* f : g) WriteXpm(icons + "/" + *f, 7, 18);
    for (const std::string* f : m) WriteXpm(icons + "/" + *f, 3, 18);
    for (const std::string* f : dd) WriteXpm(icons + "/" + *f, 5, 18);
    for (const std::string* f : {&s.tool_tip_pixmap, &s.idle_pixmap, &s.selected_pixmap})
      WriteXpm(icons + "/" + *f, 30, 20);
    WriteXpm(icons + "/" + s.arrow_pixmap, 6, 4);
  }
};

TEST_F(Theme, FrameSetSizesAndMasks) {
  MakeTheme();
  ASSERT_EQ(0, ORV_ReadButtonBackgroundPixmaps(d.get(), icons));
  const ORV_ThemePixmaps& t = d->pixmaps;
  EXPECT_EQ(12, t.sizes.close_w);
  EXPECT_EQ(14, t.sizes.close_h);
  EXPECT_EQ(16, t.sizes.to_bar_w);
  EXPECT_EQ(11, t.sizes.iconify_h);
  EXPECT_EQ(40, t.sizes.corner_w);
  EXPECT_EQ(20, t.sizes.corner_h);
  // Half of the corner's 40 is 20, more than the widest button, which is 16.
  EXPECT_EQ(20, t.sizes.button_column_w);  // half the corner beats the buttons
  EXPECT_EQ(7, t.sizes.g_w);
  EXPECT_EQ(3, t.sizes.m_w);
  EXPECT_EQ(5, t.sizes.d_w);
  EXPECT_EQ(18, d->title_height);
  // One sample each from the buttons, the corners, the bar and the title.
  for (const ORV_PixmapPiece* p : {&t.close_up, &t.resize_d_down, &t.bar_selected_d, &t.title_up_m}) {
    EXPECT_NE(None, p->pixmap);
    EXPECT_NE(None, p->mask);
  }
  EXPECT_NE(None, t.tooltip.pixmap);
  EXPECT_NE(None, t.idle.pixmap);
  EXPECT_NE(None, t.selected.pixmap);
  EXPECT_NE(None, t.arrow.mask);
  EXPECT_EQ(6, t.arrow.width);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(Theme, MismatchesWarnAndMissingImagesFail) {
  MakeTheme();
  const ORV_Settings& s = d->settings;
  // Each rewritten file breaks one rule: width 13 against 12, height 21 against 20, height 17
  // against 18, and width 6 against 5. The middle title piece is compared by height alone, since
  // its width of 3 differs from its neighbour's 7 even in a matching set.
  WriteXpm(icons + "/" + s.icon_close_down, 13, 14);
  WriteXpm(icons + "/" + s.icon_resize_d_up, 40, 21);
  WriteXpm(icons + "/" + s.title_background_pixmap_up_m, 3, 17);
  WriteXpm(icons + "/" + s.bar_background_pixmap_down_d, 6, 18);
  ASSERT_EQ(0, ORV_ReadButtonBackgroundPixmaps(d.get(), icons));
  EXPECT_EQ(13, d->pixmaps.close_down.width);  // used all the same
  EXPECT_EQ((std::vector<std::string>{
                "WARNING, the pixmaps 'ORV_close_up.xpm' and 'ORV_close_down.xpm' don't have same size !",
                "WARNING, the pixmaps 'ORV_resize_up_d.xpm' and 'ORV_resize_up_g.xpm' don't have same size !",
                "WARNING, the pixmaps 'ORV_title_up_M.xpm' and 'ORV_title_up_G.xpm' don't have same height !",
                "WARNING, the pixmaps 'ORV_bar_down_D.xpm' and 'ORV_title_up_D.xpm' don't have same size !",
            }),
            TakeLog());

  // A wrong size is a warning and still returns 0, but a missing file makes the whole call return
  // -1.
  unlink((icons + "/" + s.icon_iconify_up).c_str());
  EXPECT_EQ(-1, ORV_ReadButtonBackgroundPixmaps(d.get(), icons));
  EXPECT_NE(None, d->pixmaps.arrow.pixmap);  // the rest is still read
  const std::vector<std::string> log = TakeLog();
  // Searches for one line instead of comparing the whole log, because the mismatched files are
  // still in place and can warn again.
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(),
                                 "Error while opening " + icons + "/" + s.icon_iconify_up));
}

TEST_F(Theme, BackgroundsIconAndBar) {
  Start(24);
  WriteXpm(Path("bg.xpm"), 20, 10);
  ASSERT_TRUE(fixtures::WritePng(Path("icon.png"), Sample()));
  EXPECT_EQ(0, ORV_ReadBackground(d.get(), Path("bg.xpm"), 0));
  // "None" is a keyword and not a path: the call succeeds and leaves the workspace without a
  // pixmap.
  EXPECT_EQ(0, ORV_ReadBackground(d.get(), "None", 2));
  // Reading for index 2 has made the list reach that far, although nothing was read for index 1.
  ASSERT_EQ(3u, d->screens.workspaces.size());
  EXPECT_NE(None, d->screens.workspaces[0].background);
  EXPECT_EQ(None, d->screens.workspaces[2].background);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(0, ORV_ReadBackground(d.get(), "None", 0));  // replaced at run time
  EXPECT_EQ(None, d->screens.workspaces[0].background);
  EXPECT_EQ(-1, ORV_ReadBackground(d.get(), Path("nope.xpm"), 1));

  // The file name and its directory are passed apart. The width of 8 and the mask checked next
  // come from Sample().
  ASSERT_EQ(0, ORV_InitIcons(d.get(), "icon.png", dir));
  EXPECT_EQ(8, d->pixmaps.default_icon.width);
  EXPECT_NE(None, d->pixmaps.default_icon.mask);
  EXPECT_EQ(DefaultDepth(d->display, 0), d->pixmaps.default_icon_depth);

  EXPECT_EQ(0, ORV_ReadBarPixmaps(d.get(), Path("bg.xpm"), Path("icon.png"), Path("bg.xpm")));
  // 20 is the width of bg.xpm, the last argument; the icon passed before it is 8 wide.
  EXPECT_EQ(20, d->pixmaps.bar_command.width);
  EXPECT_EQ(0, ORV_ReadStatusPixmap(d.get(), Path("bg.xpm")));
  EXPECT_EQ(10, d->pixmaps.status.height);
}

// Every image of the default theme reads without a message, and the frame
// set with the theme's own resources without a size warning.
TEST_F(ImagesX, DefaultThemeReadsCleanly) {
  const std::string theme = ORV_SOURCE_DIR "/themes/default";
  struct stat st;
  if (stat((theme + "/ORV_WinIcons").c_str(), &st) != 0) GTEST_SKIP() << "no default theme yet";
  for (int depth : {24, 8}) {
    SCOPED_TRACE(depth);
    Start(depth);
    // The theme is read from inside its own directory, so that relative paths, such as the default
    // "./ORV_WinIcons", lead to its files.
    ASSERT_EQ(0, chdir(theme.c_str()));
    const std::string resources = fixtures::ReadFile("Resources");
    ASSERT_EQ(0, ORV_ReadResourceStrings(&d->settings, resources.c_str(), nullptr));
    // The count comes from the resources just read, so each workspace has its background entry.
    for (int n = 0; n < d->settings.nb_screens; n++)
      EXPECT_EQ(0, ORV_ReadBackground(d.get(), d->settings.background_pixmap[n], n)) << n;
    EXPECT_EQ(0, ORV_ReadButtonBackgroundPixmaps(d.get(), d->settings.icon_path));
    EXPECT_EQ(0, ORV_InitIcons(d.get(), d->settings.default_icon_pixmap, d->settings.icon_path));
    EXPECT_EQ(0, ORV_ReadBarPixmaps(d.get(), d->settings.bar_background_pixmap,
                                    d->settings.bar_background_pixmap_other,
                                    d->settings.bar_background_pixmap_command));
    EXPECT_EQ(0, ORV_ReadStatusPixmap(d.get(), d->settings.status_pixmap));
    // Every image file anywhere in the theme.
    std::vector<std::string> files;
    // A std::function, because the lambda has to call itself by name to go down into
    // subdirectories.
    std::function<void(const std::string&)> walk = [&](const std::string& at) {
      DIR* dd = opendir(at.c_str());
      if (!dd) return;
      while (dirent* e = readdir(dd)) {
        const std::string name = e->d_name;
        // Without this the walk would enter the same directory again without end.
        if (name == "." || name == "..") continue;
        const std::string path = at + "/" + name;
        struct stat s;
        if (stat(path.c_str(), &s) != 0) continue;
        if (S_ISDIR(s.st_mode)) {
          walk(path);
        } else {
          // Compares the last four characters. The length test has to come first: for a shorter
          // name the subtraction would wrap around and compare would throw.
          for (const char* ext : {".xpm", ".png", ".jpg", ".gif"})
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) files.push_back(path);
        }
      }
      closedir(dd);
    };
    walk(".");
    // readdir gives no fixed order, so sorting makes failures appear in the same order on each
    // run.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
      Pixmap p = None;
      std::vector<unsigned long> pixels;
      EXPECT_EQ(0, ORV_ReadPixmap(d.get(), f, &p, nullptr, nullptr, nullptr, &pixels)) << f;
      if (p) XFreePixmap(d->display, p);
      // Give the cells back so a PseudoColor map does not fill up.
      if (!pixels.empty())
        XFreeColors(d->display, DefaultColormap(d->display, 0), pixels.data(),
                    static_cast<int>(pixels.size()), 0);
    }
    // Comparing with an empty list, instead of testing for emptiness, prints the unexpected
    // messages when it fails.
    EXPECT_EQ(std::vector<std::string>{}, TakeLog());
  }
}

}  // namespace
