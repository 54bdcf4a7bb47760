// Image reading: format recognition, XPM files, decoded images to pixmaps,
// and the theme loaders that fill the screen's pixmap block.
#include "theme/ORV_XpmUtils.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Files.hpp"
#include "core/ORV_Mutex.hpp"

namespace {

// libXpm asks the server for every colour of every image, one round trip
// each: most of the start-up. Where the server's answer is known (see
// ORV_RGBState), it is computed instead, and nothing is allocated.
int AllocLocal(Display* dpy, Colormap colormap, char* name, XColor* c, void* closure) {
  // A null name means libXpm has already put the wanted red, green and blue in the colour, as it
  // does when trying a near match, so only a given name is parsed. Returning -1 tells libXpm the
  // name is bad, where 0 would mean the allocation failed.
  if (name && !XParseColor(dpy, colormap, name, c)) return -1;
  const ORV_RGBState& rgb = *static_cast<const ORV_RGBState*>(closure);
  c->pixel = ORV_ComposePixel(rgb, c->red, c->green, c->blue);
  // XAllocColor reports the colour really obtained, not the one asked for. The three channels are
  // therefore read back from the pixel, so the caller sees the rounded values.
  c->red = ORV_ChannelValue(rgb.red, c->pixel);
  c->green = ORV_ChannelValue(rgb.green, c->pixel);
  c->blue = ORV_ChannelValue(rgb.blue, c->pixel);
  c->flags = DoRed | DoGreen | DoBlue;
  return 1;
}

// libXpm calls this to give back colours when it abandons an image. AllocLocal took no cells from
// the server, and the default XFreeColors would answer cells this client never allocated with an X
// error.
int FreeNothing(Display*, Colormap, Pixel*, int, void*) { return 0; }

// The colour request every image is read with.
XpmAttributes ColourRequest(const ORV_Display* d) {
  // The same request serves XPM text and decoded images. Zeroing the structure matters because the
  // clean-up functions test its counts and pointers even after a call that failed early.
  XpmAttributes a;
  memset(&a, 0, sizeof a);
  a.valuemask = XpmReturnPixels | XpmReturnAllocPixels | XpmCloseness;
  // Closeness lets libXpm settle for an existing colour when an allocation fails. The distance is
  // counted on the 16-bit channel scale, so 40000 out of 65535 accepts quite distant colours
  // rather than lose the image.
  a.closeness = 40000;
  if (d->rgb.alloc_local) {
    // No colour can fail, so none needs a close one: without the closeness,
    // libXpm also spares its query of the whole colormap per image.
    a.valuemask &= ~XpmCloseness;
    // XpmAllocColor also serves as the marker that OwnedColours tests later to learn that the
    // pixels were computed, so it must stay set together with the two callbacks.
    a.valuemask |= XpmAllocColor | XpmFreeColors | XpmColorClosure;
    a.alloc_color = AllocLocal;
    a.free_colors = FreeNothing;
    // The closure points into the display record and is not a copy. The cast only satisfies the
    // field's type: AllocLocal reads the state through a const reference.
    a.color_closure = const_cast<ORV_RGBState*>(&d->rgb);
  }
  return a;
}

// Computed colours were never allocated: none may be given back.
void OwnedColours(XpmAttributes* a) {
  // This has to run right after the libXpm call, before Discard or Deliver. A count of 0 makes
  // Discard skip XFreeColors and Deliver hand out an empty list, while FreeAttributes still
  // releases the array itself.
  if (a->valuemask & XpmAllocColor) a->nalloc_pixels = 0;
}

// libXpm frees its returned arrays only when their counts are not 0, but
// allocates them anyway (all colours shared on a full colormap, say).
void FreeAttributes(XpmAttributes* a) {
  if ((a->valuemask & XpmReturnAllocPixels) && a->nalloc_pixels == 0 && a->alloc_pixels) {
    XpmFree(a->alloc_pixels);
    a->alloc_pixels = nullptr;
  }
  if ((a->valuemask & XpmReturnPixels) && a->npixels == 0 && a->pixels) {
    XpmFree(a->pixels);
    a->pixels = nullptr;
  }
  // This call comes last because it clears the value mask, which the two tests above depend on.
  XpmFreeAttributes(a);
}

// Gives back what a failed libXpm call may still have created.
void Discard(ORV_Display* d, Pixmap pixmap, Pixmap mask, XpmAttributes* a) {
  // libXpm may have made the image pixmap and then failed on the mask, so each is tested by
  // itself. Both must start as None in the caller, since freeing an id that was never created is
  // an X error.
  if (pixmap) XFreePixmap(d->display, pixmap);
  if (mask) XFreePixmap(d->display, mask);
  if (a->nalloc_pixels > 0 && a->alloc_pixels)
    XFreeColors(d->display, DefaultColormap(d->display, DefaultScreen(d->display)),
                a->alloc_pixels, a->nalloc_pixels, 0);
  // The attributes go after XFreeColors, which still reads the pixel array they own.
  FreeAttributes(a);
}

// Hands a finished image to the caller. Ownership of the pixmap, the mask and the colour cells
// passes on only through the pointers supplied; a pixmap or mask nobody asked for is freed here.
void Deliver(ORV_Display* d, Pixmap p, Pixmap m, int w, int h, XpmAttributes* a,
             Pixmap* pixmap, Pixmap* mask, int* width, int* height,
             std::vector<unsigned long>* pixels) {
  if (pixmap)
    *pixmap = p;
  else
    XFreePixmap(d->display, p);
  if (mask)
    *mask = m;
  else if (m)
    XFreePixmap(d->display, m);
  if (width) *width = w;
  if (height) *height = h;
  // The list is copied out because FreeAttributes releases libXpm's array on the next line. With
  // computed colours the count is 0 and the caller's list becomes empty.
  if (pixels) pixels->assign(a->alloc_pixels, a->alloc_pixels + a->nalloc_pixels);
  FreeAttributes(a);
}

// Read into memory through the regular-file check rather than by libXpm,
// whose own open would block on a pipe. Four characters per pixel leave room
// for any XPM within the pixel bound.
constexpr size_t kMaxXpmBytes = ORV_MAX_IMAGE_PIXELS * 4;

// Status codes and refusals are logged here, so ORV_ReadPixmap returns this result without a
// message of its own. The outputs are written by Deliver alone, after the last step that can fail.
int ReadXpm(ORV_Display* d, const std::string& path, Pixmap* pixmap, Pixmap* mask,
            int* width, int* height, std::vector<unsigned long>* pixels) {
  std::string text, refusal;
  // An empty refusal gets the plain message for a file that could not be opened; otherwise the
  // given reason is added to it.
  if (ORV_ReadRegularFile(path, kMaxXpmBytes, &text, &refusal) < 0) {
    if (refusal.empty())
      ErrorMessage(d, XpmOpenFailed, path);
    else
      ORV_Error(nullptr, ORV_WithRefusal("Xpm Error: Cannot open file " + path, refusal).c_str());
    return -1;
  }
  // libXpm allocates the pixel array the header asks for before it reads a
  // single row, so a few hostile bytes could claim gigabytes.
  unsigned w = 0, h = 0;
  // Only a header that parses and is too large is refused here; one that cannot be parsed goes on
  // to libXpm, which reports it. The sides are tested before the product: 32767 by 32767 passes
  // the side test, but its 1073676289 pixels exceed the limit of 33554432. With both sides
  // bounded, the product also fits in 32 bits.
  if (ORV_XpmHeaderSize(text.data(), text.size(), &w, &h) == 0 &&
      (w > ORV_MAX_IMAGE_SIDE || h > ORV_MAX_IMAGE_SIDE ||
       static_cast<unsigned long>(w) * h > ORV_MAX_IMAGE_PIXELS)) {
    ErrorMessage(d, XpmNoMemory, path);
    return -1;
  }
  XpmAttributes a = ColourRequest(d);
  Pixmap p = None, m = None;
  // libXpm expects a text ending in a null byte, which std::string::data() provides.
  const int status =
      XpmCreatePixmapFromBuffer(d->display, d->image_window, text.data(), &p, &m, &a);
  OwnedColours(&a);
  // Positive statuses are only warnings to libXpm, such as XpmColorError for a colour that was
  // replaced, and then the pixmap exists. They count as failures here too, which is why Discard
  // has to free what was made.
  if (status != XpmSuccess) {
    ErrorMessage(d, status, path);
    Discard(d, p, m, &a);
    return -1;
  }
  Deliver(d, p, m, static_cast<int>(a.width), static_cast<int>(a.height), &a, pixmap, mask,
          width, height, pixels);
  return 0;
}

}  // namespace

int ORV_ImageFormatOf(const unsigned char* b, size_t n) {
  // The length is compared first, so bytes beyond those really read are never looked at; a short
  // or empty file simply matches nothing.
  auto starts = [&](const char* sig, size_t len) {
    return n >= len && memcmp(b, sig, len) == 0;
  };
  // The fourth byte is part of the test, so only JPEG data whose first segment is the APP0 marker
  // is recognised.
  if (starts("\xFF\xD8\xFF\xE0", 4)) return 1;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return 2;
  if (starts("\x89PNG", 4)) return 3;
  if (starts("/* XPM */", 9)) return 0;
  return -1;
}

// Both outputs are written together at the end, so a return of -1 leaves them untouched. For the
// values string "16 12 3 1" the result is width 16 and height 12, and the rest of the string is
// not read.
int ORV_XpmHeaderSize(const char* text, size_t size, unsigned* width, unsigned* height) {
  // The values string is the first C string after the opening brace.
  const char* end = text + size;
  // The text need not end in a null byte: each search and each loop is bounded by its size.
  const char* p = static_cast<const char*>(memchr(text, '{', size));
  if (!p) return -1;
  p = static_cast<const char*>(memchr(p, '"', end - p));
  if (!p) return -1;
  p++;
  unsigned long values[2];
  for (unsigned long& v : values) {
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    // A sign, a letter or the end of the text where a number should begin is refused, so a value
    // that follows always has at least one digit.
    if (p >= end || *p < '0' || *p > '9') return -1;
    v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      // Once the value reaches 0xffffffff it stops growing, but its digits are still consumed so
      // that the next number is found in the right place. The clamp below turns such a value into
      // 4294967295, which is over the side limit.
      if (v < 0xffffffffUL) v = v * 10 + (*p - '0');
      p++;
    }
  }
  *width = values[0] > 0xffffffffUL ? 0xffffffffu : static_cast<unsigned>(values[0]);
  *height = values[1] > 0xffffffffUL ? 0xffffffffu : static_cast<unsigned>(values[1]);
  return 0;
}

int ORV_DispatchImageFormat(const std::string& path) {
  std::string refusal;
  const int fd = ORV_OpenRegular(path, &refusal);
  if (fd < 0) {
    ORV_Error(nullptr, ORV_WithRefusal("Error while opening " + path, refusal).c_str());
    return -1;
  }
  // Ten bytes are enough, as the longest signature compared is the nine characters of the XPM
  // comment.
  unsigned char head[10];
  size_t n = 0;
  // One read may return fewer bytes than asked for, so reading goes on until the buffer is full or
  // the file ends. An interrupted read is retried; another error ends the loop like an end of
  // file, and the bytes gathered so far are judged.
  while (n < sizeof head) {
    const ssize_t got = read(fd, head + n, sizeof head - n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    n += static_cast<size_t>(got);
  }
  close(fd);
  const int format = ORV_ImageFormatOf(head, n);
  if (format < 0) ORV_ErrorF(nullptr, "Unknomw format for image %s\n", path.c_str());
  return format;
}

// To be called for a status other than XpmSuccess, whose value 0 would come out of the default
// case as -1. Statuses not listed are not logged, and only their sign decides the result.
int ErrorMessage(ORV_Display*, int status, const std::string& path) {
  switch (status) {
    case XpmColorError:
      ORV_ErrorF(nullptr, "Xpm Warning: %s", "Could not parse or alloc requested color");
      return 0;
    case XpmOpenFailed:
      ORV_ErrorF(nullptr, "Xpm Error: %s %s", "Cannot open file", path.c_str());
      return -1;
    case XpmFileInvalid:
      ORV_ErrorF(nullptr, "Xpm Error: %s %s", "Invalid XPM file", path.c_str());
      return -1;
    case XpmNoMemory:
      ORV_ErrorF(nullptr, "Xpm Error: %s %s", "Not enough memory", path.c_str());
      return -1;
    case XpmColorFailed:
      ORV_ErrorF(nullptr, "Xpm Error: %s %s", "Failed to parse or alloc some color",
                 path.c_str());
      return -1;
    default:
      return status > 0 ? 0 : -1;
  }
}

int ORV_ReadDecoded(ORV_Display* d, const std::string& path, ORV_Decoder decode,
                    const char* failure, Pixmap* pixmap, Pixmap* mask, int* width,
                    int* height, std::vector<unsigned long>* pixels) {
  std::string refusal;
  FILE* f = ORV_FopenRegular(path, &refusal);
  if (!f) {
    ORV_Error(nullptr, ORV_WithRefusal("Unable to open file " + path, refusal).c_str());
    return -1;
  }
  ORV_ImageData image;
  std::string error;
  // The decoder gets the pixel limit so that it can refuse a large image itself. The file is
  // closed straight after, on success and failure alike, since the pixmap is made from memory.
  const int decoded = decode(f, &image, &error, ORV_MAX_IMAGE_PIXELS);
  fclose(f);
  if (decoded < 0) {
    // The failure text is used as a format string with the path as its single argument, so it must
    // hold exactly one %s.
    if (failure) ORV_ErrorF(nullptr, failure, path.c_str());
    else ORV_Error(nullptr, error.c_str());
    return -1;
  }
  return ORV_PixmapFromImage(d, path, image, pixmap, mask, width, height, pixels);
}

int ORV_PixmapFromImage(ORV_Display* d, const std::string& path, const ORV_ImageData& image,
                        Pixmap* pixmap, Pixmap* mask, int* width, int* height,
                        std::vector<unsigned long>* pixels) {
  const size_t ncolors = image.colors.size();
  // Widened before multiplying, so that two large unsigned sides do not wrap round to a small
  // count that happens to match the pixel vector.
  const size_t npixels = static_cast<size_t>(image.width) * image.height;
  // libXpm indexes its colour table with the pixels unchecked.
  if (image.width == 0 || image.height == 0 || ncolors == 0 || ncolors > 256 ||
      image.pixels.size() != npixels ||
      std::any_of(image.pixels.begin(), image.pixels.end(),
                  [&](unsigned i) { return i >= ncolors; }))
    return -1;

  // libXpm gets bare pointers into these two vectors and into the image's colour strings. Both are
  // given their full size at once, so no later growth can move the codes, and they must live until
  // the libXpm call returns.
  std::vector<std::array<char, 3>> codes(ncolors);
  std::vector<XpmColor> table(ncolors);
  for (size_t i = 0; i < ncolors; i++) {
    // Each colour needs its own two-character code, matching the cpp of 2 set below. Colour 37
    // gives 64 + 1 and 64 + 5, that is "AE"; the last possible one, 255, gives "G_".
    codes[i] = {static_cast<char>(64 + i / 32), static_cast<char>(64 + i % 32), '\0'};
    // The other keys of the entry, for monochrome and grey visuals, stay null, so libXpm falls
    // back to the colour key on these too.
    memset(&table[i], 0, sizeof table[i]);
    table[i].string = codes[i].data();
    table[i].c_color = const_cast<char*>(image.colors[i].c_str());
  }
  XpmImage xi;
  xi.width = image.width;
  xi.height = image.height;
  xi.cpp = 2;
  xi.ncolors = static_cast<unsigned>(ncolors);
  xi.colorTable = table.data();
  // The pixel indices are handed over without a copy; the cast is needed only because the field is
  // not const.
  xi.data = const_cast<unsigned*>(image.pixels.data());

  XpmAttributes a = ColourRequest(d);
  Pixmap p = None, m = None;
  const int status = XpmCreatePixmapFromXpmImage(d->display, d->image_window, &xi, &p, &m, &a);
  OwnedColours(&a);
  if (status != XpmSuccess) {
    ErrorMessage(d, status, path);
    Discard(d, p, m, &a);
    return -1;
  }
  // libXpm leaves the size out of the attributes here; the image has it.
  Deliver(d, p, m, static_cast<int>(image.width), static_cast<int>(image.height), &a, pixmap,
          mask, width, height, pixels);
  return 0;
}

int ORV_ReadPixmap(ORV_Display* d, const std::string& path, Pixmap* pixmap, Pixmap* mask,
                   int* width, int* height, std::vector<unsigned long>* pixels) {
  int result = -1;
  // Recognising the format opens and closes the file, and the chosen reader then opens it again by
  // its path. The content decides, so a wrong file extension does no harm.
  switch (ORV_DispatchImageFormat(path)) {
    case 0:
      return ReadXpm(d, path, pixmap, mask, width, height, pixels);
    case 1:
      result = ORV_ReadJpeg(d, path, pixmap, mask, width, height, pixels);
      break;
    case 2:
      result = ORV_ReadGif(d, path, pixmap, mask, width, height, pixels);
      break;
    case 3:
      result = ORV_ReadPng(d, path, pixmap, mask, width, height, pixels);
      break;
    default:
      return -1;
  }
  // The readers for decoded formats may fail without naming the file, as ORV_PixmapFromImage does
  // for inconsistent data, so the path is logged here.
  if (result < 0) ORV_ErrorF(nullptr, "Error while reading %s", path.c_str());
  return result;
}

// ---- Theme loaders ----

namespace {

// Reads the images of one theme directory and remembers whether one of them failed. The directory
// is held by reference and must outlive the reader.
struct FrameReader {
  ORV_Display* d;
  const std::string& dir;
  // Set to -1 by a failed read and never set back, so callers may ignore single results and return
  // this at the end.
  int result = 0;

  // The piece is reset first, so a failed read leaves no stale size behind.
  bool Read(const std::string& file, ORV_PixmapPiece* piece, bool keep_mask = true) {
    *piece = ORV_PixmapPiece{};
    const std::string path = dir + "/" + file;
    if (ORV_ReadPixmap(d, path, &piece->pixmap, keep_mask ? &piece->mask : nullptr,
                       &piece->width, &piece->height) < 0) {
      result = -1;
      return false;
    }
    return true;
  }
  // A mismatch is only reported: the theme is used as it is.
  void SameSize(const ORV_PixmapPiece& p, int w, int h, const std::string& first,
                const std::string& second) {
    // A piece that was not read has size 0 and has already been reported, so it is not compared.
    if (p.pixmap && (p.width != w || p.height != h))
      ORV_ErrorF(d, "WARNING, the pixmaps '%s' and '%s' don't have same size !", first.c_str(),
                 second.c_str());
  }
  void SameHeight(const ORV_PixmapPiece& p, int h, const std::string& first,
                  const std::string& second) {
    if (p.pixmap && p.height != h)
      ORV_ErrorF(d, "WARNING, the pixmaps '%s' and '%s' don't have same height !",
                 first.c_str(), second.c_str());
  }
};

// The mask's bits, row by row; empty for no mask or a failed read.
std::vector<unsigned char> mask_bits(Display* dpy, const ORV_PixmapPiece& p) {
  std::vector<unsigned char> bits;
  // The mask is read with the piece's own size, which must not exceed the mask's, or the server
  // refuses the request.
  if (!p.mask || p.width <= 0 || p.height <= 0) return bits;
  ORV_ImagePtr image;
  {
    // The lock covers only the request to the server. The pixel loop afterwards works on the copy
    // in memory and does not need it.
    std::lock_guard<std::mutex> hold(ORV_QueryLock());
    image.reset(XGetImage(dpy, p.mask, 0, 0, p.width, p.height, 1, XYPixmap));
  }
  if (!image) return bits;
  bits.reserve(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) bits.push_back(XGetPixel(image.get(), x, y) ? 1 : 0);
  return bits;
}

// Finds, for each part of the banner (left, middle, right over the title
// and bar sets), the masks that repeat an earlier one.
void find_same_masks(ORV_Display* d) {
  ORV_ThemePixmaps& t = d->pixmaps;
  // Pairs from an earlier load would name masks that no longer belong to the theme.
  t.same_masks.clear();
  // The order in a row decides which mask represents a group of equal ones: the title set comes
  // before the bar set, and the up state before down and selected.
  const ORV_PixmapPiece* parts[3][6] = {
      {&t.title_up_g, &t.title_down_g, &t.title_selected_g, &t.bar_up_g, &t.bar_down_g,
       &t.bar_selected_g},
      {&t.title_up_m, &t.title_down_m, &t.title_selected_m, &t.bar_up_m, &t.bar_down_m,
       &t.bar_selected_m},
      {&t.title_up_d, &t.title_down_d, &t.title_selected_d, &t.bar_up_d, &t.bar_down_d,
       &t.bar_selected_d}};
  for (const auto& part : parts) {
    std::vector<std::vector<unsigned char>> seen(6);
    for (size_t i = 0; i < 6; i++) {
      const ORV_PixmapPiece& p = *part[i];
      seen[i] = mask_bits(d->display, p);
      // An empty result means no mask or a failed read. Skipping it keeps two maskless pieces from
      // being paired under None.
      if (seen[i].empty()) continue;
      for (size_t j = 0; j < i; j++) {
        const ORV_PixmapPiece& q = *part[j];
        // The sizes must be compared as well as the bits: blank masks of 2 by 6 and 3 by 4 both
        // hold twelve equal bits. As j rises from 0, the first match is the earliest equal mask,
        // so if all three title states match, down and selected both lead to up.
        if (q.width == p.width && q.height == p.height && seen[j] == seen[i]) {
          t.same_masks.push_back({p.mask, ORV_SameMaskAs(t, q.mask)});
          break;
        }
      }
    }
  }
}

}  // namespace

// Two banner masks have the same known shape when this returns the same id for both. None comes
// back unchanged, as it is never entered in the list. The scan stays short: at most five repeats
// for each of three parts.
Pixmap ORV_SameMaskAs(const ORV_ThemePixmaps& t, Pixmap mask) {
  for (const auto& [m, first] : t.same_masks)
    if (m == mask) return first;
  return mask;
}

// Every image is attempted even after a failure, so one call reports all that is wrong with a
// theme. Sizes come from the first image of each group and stay 0 if that one failed; the rest of
// the group is then read but not compared.
int ORV_ReadButtonBackgroundPixmaps(ORV_Display* d, const std::string& icon_path) {
  const ORV_Settings& s = d->settings;
  ORV_ThemePixmaps& t = d->pixmaps;
  FrameReader r{d, icon_path};

  ORV_FrameSizes& z = t.sizes;
  z = ORV_FrameSizes{};
  // Each row ties a pair of images to the size fields it fills. The members are references, so the
  // loop writes directly into the display's theme record.
  struct Button {
    const std::string &up_name, &down_name;
    ORV_PixmapPiece &up, &down;
    int &width, &height;
  } buttons[] = {
      {s.icon_close_up, s.icon_close_down, t.close_up, t.close_down, z.close_w, z.close_h},
      {s.icon_to_bar_up, s.icon_to_bar_down, t.to_bar_up, t.to_bar_down, z.to_bar_w,
       z.to_bar_h},
      {s.icon_iconify_up, s.icon_iconify_down, t.iconify_up, t.iconify_down, z.iconify_w,
       z.iconify_h},
  };
  for (Button& b : buttons) {
    const bool up_read = r.Read(b.up_name, &b.up);
    b.width = b.up.width;
    b.height = b.up.height;
    // The read must stand before the && so that the pressed image is loaded even when the released
    // one failed.
    if (r.Read(b.down_name, &b.down) && up_read)
      r.SameSize(b.down, b.width, b.height, b.up_name, b.down_name);
  }

  // Both corners share the left corner's size.
  const bool g_read = r.Read(s.icon_resize_g_up, &t.resize_g_up);
  z.corner_w = t.resize_g_up.width;
  z.corner_h = t.resize_g_up.height;
  const std::pair<const std::string*, ORV_PixmapPiece*> corners[] = {
      {&s.icon_resize_g_down, &t.resize_g_down},
      {&s.icon_resize_d_up, &t.resize_d_up},
      {&s.icon_resize_d_down, &t.resize_d_down},
  };
  for (const auto& [name, piece] : corners)
    if (r.Read(*name, piece) && g_read)
      r.SameSize(*piece, z.corner_w, z.corner_h, *name, s.icon_resize_g_up);

  // Banner: the title up G image gives the G width and the banner height.
  const bool tg = r.Read(s.title_background_pixmap_up_g, &t.title_up_g);
  z.g_w = t.title_up_g.width;
  z.title_h = t.title_up_g.height;
  // Reads one more image of a banner part and compares it with the part's model: the width given,
  // and the common banner height. It takes that height by reference, so it may only be used once
  // title_h is set.
  const auto follows = [&](const std::string& name, ORV_PixmapPiece* piece, bool model_read,
                           int w, const std::string& model) {
    if (r.Read(name, piece) && model_read) r.SameSize(*piece, w, z.title_h, name, model);
  };
  follows(s.title_background_pixmap_down_g, &t.title_down_g, tg, z.g_w,
          s.title_background_pixmap_up_g);
  follows(s.title_background_pixmap_selected_g, &t.title_selected_g, tg, z.g_w,
          s.title_background_pixmap_up_g);

  const bool tm = r.Read(s.title_background_pixmap_up_m, &t.title_up_m);
  z.m_w = t.title_up_m.width;
  // This image defines the width of the middle part, so only its height can be checked. Without
  // the G image the banner height is 0 and a comparison would warn about nothing real, hence the
  // test of both reads here and below.
  if (tm && tg)
    r.SameHeight(t.title_up_m, z.title_h, s.title_background_pixmap_up_m,
                 s.title_background_pixmap_up_g);
  follows(s.title_background_pixmap_down_m, &t.title_down_m, tm && tg, z.m_w,
          s.title_background_pixmap_up_m);
  follows(s.title_background_pixmap_selected_m, &t.title_selected_m, tm && tg, z.m_w,
          s.title_background_pixmap_up_m);

  const bool td = r.Read(s.title_background_pixmap_up_d, &t.title_up_d);
  z.d_w = t.title_up_d.width;
  if (td && tg)
    r.SameHeight(t.title_up_d, z.title_h, s.title_background_pixmap_up_d,
                 s.title_background_pixmap_up_g);
  follows(s.title_background_pixmap_down_d, &t.title_down_d, td && tg, z.d_w,
          s.title_background_pixmap_up_d);
  follows(s.title_background_pixmap_selected_d, &t.title_selected_d, td && tg, z.d_w,
          s.title_background_pixmap_up_d);

  // The bar set is held to the sizes of the title set, because both share one record of widths and
  // one banner height.
  follows(s.bar_background_pixmap_up_g, &t.bar_up_g, tg, z.g_w,
          s.title_background_pixmap_up_g);
  follows(s.bar_background_pixmap_down_g, &t.bar_down_g, tg, z.g_w,
          s.title_background_pixmap_up_g);
  follows(s.bar_background_pixmap_selected_g, &t.bar_selected_g, tg, z.g_w,
          s.title_background_pixmap_up_g);
  follows(s.bar_background_pixmap_up_m, &t.bar_up_m, tm && tg, z.m_w,
          s.title_background_pixmap_up_m);
  follows(s.bar_background_pixmap_down_m, &t.bar_down_m, tm && tg, z.m_w,
          s.title_background_pixmap_up_m);
  follows(s.bar_background_pixmap_selected_m, &t.bar_selected_m, tm && tg, z.m_w,
          s.title_background_pixmap_up_m);
  follows(s.bar_background_pixmap_up_d, &t.bar_up_d, td && tg, z.d_w,
          s.title_background_pixmap_up_d);
  follows(s.bar_background_pixmap_down_d, &t.bar_down_d, td && tg, z.d_w,
          s.title_background_pixmap_up_d);
  follows(s.bar_background_pixmap_selected_d, &t.bar_selected_d, td && tg, z.d_w,
          s.title_background_pixmap_up_d);

  // These three are read without their masks, which Deliver frees when there is nowhere to put
  // them. The arrow keeps its own.
  r.Read(s.tool_tip_pixmap, &t.tooltip, false);
  r.Read(s.idle_pixmap, &t.idle, false);
  r.Read(s.selected_pixmap, &t.selected, false);
  r.Read(s.arrow_pixmap, &t.arrow);

  // These steps come last because they need the finished sizes and the masks of all 18 banner
  // pieces.
  z.button_column_w = ORV_ButtonColumnWidth(z);
  d->title_height = z.title_h;
  find_same_masks(d);
  return r.result;
}

int ORV_ButtonColumnWidth(const ORV_FrameSizes& s) {
  // With buttons 20, 18 and 22 wide and a corner of 50, the column is 25 wide, since half the
  // corner exceeds the widest button.
  return std::max({s.close_w, s.to_bar_w, s.iconify_w, s.corner_w / 2});
}

int ORV_InitIcons(ORV_Display* d, const std::string& file, const std::string& icon_path) {
  ORV_ThemePixmaps& t = d->pixmaps;
  // Reading into a local piece leaves the present default icon in place when the new one cannot be
  // read.
  ORV_PixmapPiece icon;
  if (ORV_ReadPixmap(d, icon_path + "/" + file, &icon.pixmap, &icon.mask, &icon.width,
                     &icon.height) < 0)
    return -1;
  t.default_icon = icon;
  Window root;
  int x, y;
  unsigned gw, gh, border, depth;
  // XGetGeometry returns 0 on failure, and the recorded depth then stays as it was.
  if (XGetGeometry(d->display, icon.pixmap, &root, &x, &y, &gw, &gh, &border, &depth))
    t.default_icon_depth = static_cast<int>(depth);
  return 0;
}

int ORV_ReadBarPixmaps(ORV_Display* d, const std::string& ordinary, const std::string& other,
                       const std::string& command) {
  ORV_ThemePixmaps& t = d->pixmaps;
  // Resets the piece without freeing what it held, so ORV_FreeBarPixmaps has to run before the bar
  // images are read a second time.
  auto read = [d, &t](const std::string& path, ORV_PixmapPiece* p) {
    *p = ORV_PixmapPiece{};
    std::vector<unsigned long> pixels;
    const int result = ORV_ReadPixmap(d, path, &p->pixmap, nullptr, &p->width, &p->height, &pixels);
    // Cells of the three images are gathered in one list without removing duplicates: the server
    // counts allocations, so a colour allocated twice must be given back twice.
    t.bar_pixels.insert(t.bar_pixels.end(), pixels.begin(), pixels.end());
    return result;
  };
  read(ordinary, &t.bar);
  read(other, &t.bar_other);
  return read(command, &t.bar_command);
}

void ORV_FreeBarPixmaps(ORV_Display* d) {
  ORV_ThemePixmaps& t = d->pixmaps;
  for (ORV_PixmapPiece* p : {&t.bar, &t.bar_other, &t.bar_command}) {
    // Freeing None would be an X error, and a piece is empty after a failed read. As pieces and
    // list are emptied here, a second call does nothing.
    if (p->pixmap != None) XFreePixmap(d->display, p->pixmap);
    if (p->mask != None) XFreePixmap(d->display, p->mask);
    *p = ORV_PixmapPiece{};
  }
  if (!t.bar_pixels.empty())
    XFreeColors(d->display, DefaultColormap(d->display, DefaultScreen(d->display)),
                t.bar_pixels.data(), static_cast<int>(t.bar_pixels.size()), 0);
  // The cells may be given back only once, so the list must not survive them.
  t.bar_pixels.clear();
}

int ORV_ReadStatusPixmap(ORV_Display* d, const std::string& path) {
  ORV_PixmapPiece& p = d->pixmaps.status;
  // After a failed read the piece is empty with size 0. The mask is not requested, so it stays
  // None.
  p = ORV_PixmapPiece{};
  return ORV_ReadPixmap(d, path, &p.pixmap, nullptr, &p.width, &p.height);
}

int ORV_ReadBackground(ORV_Display* d, const std::string& path, int workspace) {
  if (workspace < 0) return -1;
  std::vector<ORV_WorkspaceSlot>& slots = d->screens.workspaces;
  // The table grows on demand: with two slots, workspace 3 makes it four. The reference below is
  // taken only afterwards, because growing may move the slots.
  if (slots.size() <= static_cast<size_t>(workspace)) slots.resize(workspace + 1);
  Pixmap& background = slots[workspace].background;
  // A background replaced at run time is freed; the root keeps its own
  // reference to whatever it shows.
  if (background) XFreePixmap(d->display, background);
  // Cleared before the read, so a failure leaves None in the slot rather than the id just freed,
  // which the next call would free again.
  background = None;
  if (path.compare(0, 4, "None") == 0) return 0;
  return ORV_ReadPixmap(d, path, &background);
}
