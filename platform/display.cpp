/*
 * Keeps the engine's screen in its own memory behind DirectDraw-style calls and hands finished
 * frames to the host. Drawing reaches the work surface either through a lock (in a window by way
 * of a work bitmap) or by block copies from off-screen surfaces named by handles. PresentFrame
 * then copies the needed parts to the primary image, and Show passes on that image or a copy with
 * gamma and status lines applied. InitDirectDraw sets the images up and CloseDirectDraw frees
 * them; without a primary image, presenting does nothing. The device's own state is in g_dev, the
 * values shared with other modules in Display.
 */
#include "platform/display.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/options.h"
#include "graphics/overlay.h"
#include "graphics/pixels.h"
#include "platform/entry.h"
#include "platform/film_surface.h"
#include "platform/host/host.h"
#include "platform/os_services.h"
#include "scenes/dirty_rects.h"
#include "scenes/draw.h"

DisplayState Display;

namespace {

constexpr int kMaxSurfaces = 4096;
constexpr int kMaxStatusLines = 16;
constexpr int kStatusTextSize = 128;
// The work surface's rows are wider than the screen, as a display's often are.
constexpr int kPitchSlack = 64;

// One slot of the handle table. Rows are packed, width * bpp bytes each, unlike those of the work
// surface.
struct OffscreenSurface {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0, bpp = 0;
  uint32_t key = 0;
  uint16_t generation = 0;
  bool used = false;
};

// Live while framesLeft is above 0; a spent line keeps its text, but is not drawn and its slot may
// be reused.
struct StatusLine {
  int x = 0, y = 0;
  char text[kStatusTextSize] = {};
  int framesLeft = 0;
};

// The primary image has packed rows and the work surface padded ones, so each byte offset has to
// be worked out with the row size of its own buffer.
struct DeviceState {
  bool object = false;  // the display object
  bool primary = false;
  int width = 0, height = 0, bits = 0, bpp = 0;
  int reportedBits = 0;  // what the display reported before any mode was set
  bool fullScreen = false;
  std::vector<uint8_t> primaryImage;  // rows of width * bpp
  std::vector<uint8_t> workSurface;   // rows of pitch bytes
  int workPitch = 0;
  int workWidth = 0;  // the pixels of a work-surface row: the screen's width, twice it when wide
  std::vector<uint8_t> workBitmap;  // in a window: rows of width * bpp
  bool hasPalette = false;
  uint8_t palette[768] = {};
  // Red, green, blue, indexed by the 8-bit channel value. The high byte of an entry is the output:
  // for 200 the identity entry is 51200, and 51200 >> 8 is 200 again.
  uint16_t ramp[3][256];
  bool rampIdentity = true;
  std::vector<uint8_t> shown;  // the primary image with gamma and status text, when needed
  uint8_t shownPalette[768] = {};
  bool copyFailed = false, workFillFailed = false, fillFailed = false;
  int refuseWidth = 0, refuseHeight = 0;  // tests: a mode of this size fails
  // What the present in progress copied to the primary image; the host uploads only that.
  std::vector<HostRect> changed;
  // The image changed beyond the present's rectangles since the last one was shown (a new
  // device, a cleared screen, gamma or status lines that are gone now).
  bool wholeNext = true;
  OffscreenSurface surfaces[kMaxSurfaces];
  StatusLine status[kMaxStatusLines];
  DeviceState() {
    for (int c = 0; c < 3; c++)
      for (int i = 0; i < 256; i++) ramp[c][i] = static_cast<uint16_t>(i * 256);
  }
};
DeviceState g_dev;

void SetIdentityRamp() {
  for (int c = 0; c < 3; c++)
    for (int i = 0; i < 256; i++) g_dev.ramp[c][i] = static_cast<uint16_t>(i * 256);
  g_dev.rampIdentity = true;
}

const char* Describe(uint32_t result, char* buffer, int size) { return DirectDrawResultText(result, buffer, size); }

// A display reporting 24 bits counts as 32, so a 32-bit mode passes there; one reporting 16
// refuses it.
bool DisplaySupports(int bits) {
  int reported = g_dev.reportedBits >= 24 ? 32 : g_dev.reportedBits;
  return bits <= reported;
}

// Returns 0 in both cases, so that InitDirectDraw can return the result directly as its own
// failure.
int ErrorExit(const char* label, uint32_t result, int reinit = 0) {
  if (reinit) {
    // The running game keeps its devices: the film's caller puts the previous mode back.
    ReportDirectDrawError(label, result, 0);
    return 0;
  }
  ReportDirectDrawError(label, result, 1);
  CloseDevices();
  return 0;
}

// Fills the buffer with zeros, which is black. When memory runs out the buffer is left empty, and
// the empty() tests elsewhere then treat it as absent.
bool Allocate(std::vector<uint8_t>& buffer, size_t size) {
  try {
    buffer.assign(size, 0);
  } catch (const std::bad_alloc&) {
    buffer.clear();
    return false;
  }
  return true;
}

// A handle holds the slot number plus one in its low 16 bits and the slot's generation above them:
// 0x00020005 is slot 4, generation 2. The generation test turns away a handle whose slot has since
// been lent to another surface. Low bits of 0 wrap to a huge index and fail the range test.
OffscreenSurface* Resolve(SurfaceHandle handle) {
  if (handle == 0) return nullptr;
  uint32_t index = (handle & 0xFFFF) - 1;
  uint16_t generation = static_cast<uint16_t>(handle >> 16);
  if (index >= kMaxSurfaces) return nullptr;
  OffscreenSurface& s = g_dev.surfaces[index];
  if (!s.used || s.generation != generation) return nullptr;
  return &s;
}

// Cuts a rectangle to 0..w x 0..h; false when nothing is left. A negative x or y moves the
// source point along with it.
bool Clip(int& x, int& y, int& width, int& height, int w, int h, int* sx = nullptr, int* sy = nullptr) {
  // With x = -5 and width = 20, the width becomes 15, the source point moves 5 to the right and x
  // becomes 0. The width has to change before x is zeroed.
  if (x < 0) {
    width += x;
    if (sx) *sx -= x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    if (sy) *sy -= y;
    y = 0;
  }
  width = std::min(width, w - x);
  height = std::min(height, h - y);
  return width > 0 && height > 0;
}

// Copies a rectangle of the work surface to the primary image.
void CopyToPrimary(int sx, int sy, int dx, int dy, int width, int height) {
  if (sx < 0 || sy < 0 || dx < 0 || dy < 0 || width <= 0 || height <= 0 || sx + width > g_dev.workWidth ||
      dx + width > g_dev.width || sy + height > g_dev.height || dy + height > g_dev.height) {
    // A pair that does not fit: the next frame redraws and presents everything.
    ReportDirectDrawError("Drawing error", 0x88760096, 0);
    DirtyRects.forceAll = 1;
    return;
  }
  // Screen coordinates, right and bottom exclusive. When a frame is not sent whole, the host
  // learns of a change only from this list.
  g_dev.changed.push_back(HostRect{dx, dy, dx + width, dy + height});
  const int bpp = g_dev.bpp;
  const size_t rowBytes = static_cast<size_t>(width) * bpp;
  for (int r = 0; r < height; r++)
    std::memcpy(g_dev.primaryImage.data() + (static_cast<size_t>(dy + r) * g_dev.width + dx) * bpp,
                g_dev.workSurface.data() + static_cast<size_t>(sy + r) * g_dev.workPitch + static_cast<size_t>(sx) * bpp,
                rowBytes);
}

// The entry with the largest sum of red, green and blue; the first one wins a tie. Starting at -1
// lets entry 0 win even in an all-black palette.
uint8_t NearestWhiteIndex(const uint8_t* palette) {
  int best = 0, bestSum = -1;
  for (int i = 0; i < 256; i++) {
    int sum = palette[i * 3] + palette[i * 3 + 1] + palette[i * 3 + 2];
    if (sum > bestSum) {
      bestSum = sum;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

// The status lines over the shown image, in white: only the glyphs' set bits are written, so
// lines that overlap keep each other.
void DrawStatusLines(uint8_t* image) {
  const int w = g_dev.width, h = g_dev.height, bpp = g_dev.bpp;
  uint32_t white = 0xFFFFFF;
  if (g_dev.bits == 16) white = DisplayUses565() ? 0xFFFF : 0x7FFF;
  if (g_dev.bits == 8) white = NearestWhiteIndex(g_dev.hasPalette ? g_dev.palette : CurrentPalette);
  for (const StatusLine& line : g_dev.status) {
    if (line.framesLeft <= 0) continue;
    for (int n = 0; line.text[n]; n++) {
      const uint8_t* glyph = BuiltinFont8x16 + static_cast<uint8_t>(line.text[n]) * 16;
      for (int r = 0; r < 16; r++) {
        int y = line.y + r;
        if (y < 0 || y >= h) continue;
        for (int b = 0; b < 8; b++) {
          int x = line.x + n * 8 + b;
          if (x < 0 || x >= w || !(glyph[r] & (0x80 >> b))) continue;
          // Copies the low bpp bytes of the colour, which hold the whole pixel on a little-endian
          // machine.
          std::memcpy(image + (static_cast<size_t>(y) * w + x) * bpp, &white, bpp);
        }
      }
    }
  }
}

bool AnyStatusLine() {
  for (const StatusLine& line : g_dev.status)
    if (line.framesLeft > 0) return true;
  return false;
}

// Software gamma: each channel through the ramp (16-bit channels widened as the 16-to-32 table
// does and cut back after).
void ApplyRamp(uint8_t* image) {
  const size_t pixels = static_cast<size_t>(g_dev.width) * g_dev.height;
  // The ramp's high bytes, tabulated once so that each channel costs one lookup. An 8-bit image
  // passes through unchanged here, because Show puts its palette through the ramp instead.
  uint8_t lut[3][256];
  for (int c = 0; c < 3; c++)
    for (int i = 0; i < 256; i++) lut[c][i] = static_cast<uint8_t>(g_dev.ramp[c][i] >> 8);
  if (g_dev.bits == 32) {
    for (size_t i = 0; i < pixels; i++) {
      uint8_t* p = image + i * 4;
      // The bytes are in the order blue, green, red, while the ramp's first index is red.
      p[0] = lut[2][p[0]];
      p[1] = lut[1][p[1]];
      p[2] = lut[0][p[2]];
    }
  } else if (g_dev.bits == 16) {
    const bool layout565 = DisplayUses565();
    for (size_t i = 0; i < pixels; i++) {
      uint16_t v;
      std::memcpy(&v, image + i * 2, 2);
      // Both layouts widen a 5-bit field to the top of a byte: a full red field of 31 becomes 248
      // either way. The 6 green bits of 565 reach 252.
      int r = layout565 ? (v & 0xF800) >> 8 : (v & 0x7C00) >> 7;
      int g = layout565 ? (v & 0x7E0) >> 3 : (v & 0x3E0) >> 2;
      int b = (v & 0x1F) << 3;
      v = PackRgb16(lut[0][r], lut[1][g], lut[2][b], layout565);
      std::memcpy(image + i * 2, &v, 2);
    }
  }
}

// Shows the primary image; only the rectangles the present copied count as changed, unless a
// whole-screen change (gamma, status lines) is on the image.
void Show(bool whole) {
  HostImage image{};
  image.width = g_dev.width;
  image.height = g_dev.height;
  image.pitch = g_dev.width * g_dev.bpp;
  image.pixels = g_dev.primaryImage.data();
  if (g_dev.bits == 8) image.format = HPF_INDEXED8;
  else if (g_dev.bits == 16) image.format = DisplayUses565() ? HPF_RGB565 : HPF_RGB555;
  else image.format = HPF_XRGB8888;
  const uint8_t* palette = g_dev.hasPalette ? g_dev.palette : CurrentPalette;
  const bool status = AnyStatusLine();
  if (!g_dev.rampIdentity || status) {
    // Ramp and text go onto a copy. The primary image lives on between frames, and parts not drawn
    // again would otherwise be darkened a second time and keep old text.
    g_dev.shown = g_dev.primaryImage;
    if (!g_dev.rampIdentity) ApplyRamp(g_dev.shown.data());
    if (status) DrawStatusLines(g_dev.shown.data());
    image.pixels = g_dev.shown.data();
    whole = true;
  }
  if (g_dev.wholeNext) whole = true;
  // Set for the frame after this one: when the last status line has expired or the ramp is back to
  // identity, one more whole image is still sent, which wipes the traces from the host's window.
  g_dev.wholeNext = !g_dev.rampIdentity || status;
  if (!whole) {
    image.changed = g_dev.changed.data();
    image.changedCount = static_cast<int32_t>(g_dev.changed.size());
  }
  if (g_dev.bits == 8) {
    // The palette is in triples of red, green and blue, so i % 3 picks the channel.
    for (int i = 0; i < 768; i++) g_dev.shownPalette[i] = static_cast<uint8_t>(g_dev.ramp[i % 3][palette[i]] >> 8);
    image.palette = g_dev.shownPalette;
  }
  HostPresentImage(image);
}

void AgeStatusLines() {
  for (StatusLine& line : g_dev.status)
    if (line.framesLeft > 0) line.framesLeft--;
}

}  // namespace

void ResetDisplay() {
  Display = DisplayState{};
  // Destroyed and built again in place, which avoids a temporary of this size, with its 4096
  // surface slots, on the stack. The generations restart too, so no handle from before the reset
  // may be used afterwards.
  g_dev.~DeviceState();
  new (&g_dev) DeviceState();
  SetIdentityRamp();
  ResetFilmSurface();
}

// Returns a constant text for a known code. For others the text is written into the caller's
// buffer, which then has to outlive the result.
const char* DirectDrawResultText(uint32_t result, char* buffer, int size) {
  static const struct {
    uint32_t code;
    const char* text;
  } kTexts[] = {
      {0x00000000, "OK"},
      {0x80004001, "unsupported"},
      {0x80004005, "generic"},
      {0x8007000E, "out of memory"},
      {0x80070057, "invalid params"},
      {0x8876005A, "height align"},
      {0x8876005F, "Incompatible primary"},
      {0x88760064, "Invalid caps"},
      {0x88760078, "invalid mode"},
      {0x88760082, "invalid object"},
      {0x88760091, "invalid pixel format"},
      {0x88760096, "invalid rect"},
      {0x887600A0, "locked surfaces"},
      {0x887600B4, "no alpha hw"},
      {0x887600DC, "no hardware support of the dest color key"},
      {0x887600E1, "no exclusive mode"},
      {0x88760104, "no overlay hw"},
      {0x88760136, "no support for hardware stretching"},
      {0x88760168, "out of caps"},
      {0x8876017C, "out of video memory"},
      {0x887601AE, "surface busy"},
      {0x887601C2, "surface lost"},
      {0x8876021C, "still drawing"},
      {0x88760230, "x align"},
      {0x88760233, "no directdraw hw"},
      {0x88760234, "Primary surface already exists"},
      {0x88760235, "no emulation"},
      {0x8876023B, "HWND already set"},
      {0x8876023C, "no palette attached"},
      {0x8876023E, "bltfast cant clip - remove clipper object"},
      {0x88760244, "not a overlay surface"},
      {0x88760245, "Exclusive mode already set"},
      {0x8876024D, "not palettized"},
      {0x8876024E, "unsupported mode"},
      {0x88760250, "invalid surface type"},
      {0x887602BB, "device doesnt own surface"},
  };
  for (const auto& t : kTexts)
    if (t.code == result) return t.text;
  std::snprintf(buffer, static_cast<size_t>(size), "unknown error - %lx", static_cast<unsigned long>(result));
  return buffer;
}

void ReportDirectDrawError(const char* label, uint32_t result, int showBox) {
  char buffer[64];
  char line[512];
  std::snprintf(line, sizeof line, "%s (%s).\n", label, Describe(result, buffer, sizeof buffer));
  ReportError("%s", line);
  if (showBox) HostMessageBox("ERROR", line);
}

// Sets the display up in this order: display object, mode, primary image, work bitmap, work
// surface, colour tables. With reinit the object is kept, and a failure neither shows a box nor
// closes the devices. Returns 1 on success and 0 on failure.
int InitDirectDraw(int width, int height, int bits, int reinit) {
  g_dev.fullScreen = Entry.FullScreen != 0;
  g_dev.wholeNext = true;
  HostDisplayFormat format;
  // Asked only while no mode has been set by this object, because DisplaySupports measures later
  // requests against the display's original depth.
  if (!reinit || !g_dev.object) {
    HostGetDisplayFormat(&format);
    g_dev.reportedBits = format.bits;
    g_dev.object = true;
    Log(LOG_ALWAYS, "%s OK\n", "DirectDraw:");
    Display.GammaSupported = HostHasGammaControl() && Entry.FullScreen ? 1 : 0;
    Log(LOG_ALWAYS, "Gamma=%d\n", Display.GammaSupported);
    Log(LOG_ALWAYS, "Total video memory: %d\n", static_cast<int>(HostGetVideoMemory()));
    Log(LOG_ALWAYS, "Start free video memory: %d\n", static_cast<int>(HostGetVideoMemory()));
  }
  if (!Entry.FullScreen) {
    // A window has neither the wide work surface nor pictures in video memory, so both options are
    // switched off for the code that reads them later.
    Options.widevideo = 0;
    Options.videomem = 0;
    Log(LOG_ALWAYS, "Running in window.\n");
  } else {
    Log(LOG_ALWAYS, "Running full screen.\n");
    const char* label = "DisplayMode:";
    bool ok = DisplaySupports(bits) && !(width == g_dev.refuseWidth && height == g_dev.refuseHeight) && HostSetDisplayMode(width, height, bits);
    if (ok) Log(LOG_ALWAYS, "%s %dx%dx%d\n", label, width, height, bits);
    // Only a first start falls back to 16 bits. On a reinit the refused mode is reported to the
    // caller instead.
    if (!ok && bits == 32 && !reinit) {
      char text[200];
      std::snprintf(text, sizeof text, "Unsupported True Color (32bpp) mode %dx%dx switching to High Color (16bpp)",
                    width, height);
      HostMessageBox("ERROR", text);
      if (!SetVideoModeAndAllocAreas(width, height, 16)) return ErrorExit(label, DDERR_OUTOFMEMORY, reinit);
      // Everything sized below follows the new depth, so bits has to change before the mode is set
      // and recorded.
      bits = 16;
      ok = DisplaySupports(bits) && HostSetDisplayMode(width, height, bits);
      if (ok) Log(LOG_ALWAYS, "%s %dx%dx%d\n", label, width, height, bits);
    }
    if (!ok) return ErrorExit(label, DDERR_UNSUPPORTEDMODE, reinit);
  }
  // Recorded only once the mode is accepted: after a refusal on reinit, the old sizes still match
  // the old images.
  g_dev.width = width;
  g_dev.height = height;
  g_dev.bits = bits;
  g_dev.bpp = bits / 8;

  const size_t rowBytes = static_cast<size_t>(width) * g_dev.bpp;
  if (!Allocate(g_dev.primaryImage, rowBytes * height)) return ErrorExit("PrimarySurface:", DDERR_OUTOFMEMORY, reinit);
  g_dev.primary = true;
  Log(LOG_ALWAYS, "%s OK\n", "PrimarySurface:");
  HostGetDisplayFormat(&format);
  Log(LOG_ALWAYS, "Current pitch=%d\n", static_cast<int>(rowBytes));
  Log(LOG_ALWAYS, "Red mask   =%x\n", format.redMask);
  Log(LOG_ALWAYS, "Green mask =%x\n", format.greenMask);
  Log(LOG_ALWAYS, "Blue mask  =%x\n", format.blueMask);
  Display.GreenMask = format.greenMask;
  Log(LOG_ALWAYS, "%s OK\n", "Clipper:");
  // Tries out a small film surface and turns the option off when it cannot be made. Skipped during
  // a film, which may be using the film surface itself.
  if (!IsFilmPlaying() && Options.film_yuy2) {
    if (!CreateFilmSurface(10, 10, 1)) Options.film_yuy2 = 0;
    else ReleaseFilmSurface();
  }
  MarkPaletteChanged();
  if (!Entry.FullScreen) {
    if (!Allocate(g_dev.workBitmap, rowBytes * height)) return ErrorExit("WorkBitmap:", DDERR_OUTOFMEMORY, reinit);
  } else {
    g_dev.workBitmap.clear();
  }
  // The wide surface holds the scene in scene coordinates, twice the screen's width; without
  // it (not asked for, in a window, or no memory for it) the surface has the screen's width.
  Display.WideWorkSurface = 0;
  const char* surfaceLabel = "Normal WorkSurface:";
  if (Options.widevideo) {
    // For 640 pixels at 16 bits the wide rows hold 1280 pixels with a pitch of 2624 bytes; the
    // normal ones below hold 640 with a pitch of 1344.
    g_dev.workWidth = 2 * width;
    g_dev.workPitch = static_cast<int>(2 * rowBytes) + kPitchSlack;
    if (Allocate(g_dev.workSurface, static_cast<size_t>(g_dev.workPitch) * height)) {
      Display.WideWorkSurface = 1;
      surfaceLabel = "Wide WorkSurface:";
    }
  }
  if (!Display.WideWorkSurface) {
    g_dev.workWidth = width;
    g_dev.workPitch = static_cast<int>(rowBytes) + kPitchSlack;
    if (!Allocate(g_dev.workSurface, static_cast<size_t>(g_dev.workPitch) * height))
      return ErrorExit(surfaceLabel, DDERR_OUTOFMEMORY, reinit);
  }
  Log(LOG_ALWAYS, "%s OK\n", surfaceLabel);
  Log(LOG_ALWAYS, "Free video memory for pics: %d\n", static_cast<int>(HostGetVideoMemory()));
  // A new device starts with the identity ramp.
  SetIdentityRamp();
  Display.CurrentGammaLevel = 0;
  Display.LockState = -1;
  // The key, the shadow range and the 16-to-32 table follow the layout now in force.
  BuildDisplayColourTables(DisplayUses565());
  return 1;
}

// Frees the images and every off-screen surface, so all surface handles are void afterwards. With
// keepObject set, the display mode and the object stay for a following InitDirectDraw with reinit.
void CloseDirectDraw(int keepObject) {
  g_dev.workBitmap.clear();
  if (g_dev.object) {
    std::fill(g_dev.primaryImage.begin(), g_dev.primaryImage.end(), 0);
    Log(LOG_ALWAYS, "Closing DirectDraw\n");
    ReleaseFilmSurface();
    g_dev.workSurface.clear();
    g_dev.workSurface.shrink_to_fit();
    g_dev.primaryImage.clear();
    g_dev.primaryImage.shrink_to_fit();
    g_dev.primary = false;
    g_dev.hasPalette = false;
    for (OffscreenSurface& s : g_dev.surfaces)
      if (s.used) {
        // The generation is left alone, so that the next surface in this slot gets a different
        // handle. shrink_to_fit follows because clear alone keeps the memory reserved.
        s.used = false;
        s.pixels.clear();
        s.pixels.shrink_to_fit();
      }
    if (!keepObject) {
      HostRestoreDisplayMode();
      g_dev.object = false;
    }
  }
  WorkArea = nullptr;
  Display.LockState = -1;
}

// Gives the memory to draw into and its row size in bytes, and publishes it as WorkArea until the
// unlock. Callers have to use the returned pitch, as it differs between window and full screen. On
// failure it returns nullptr and leaves the pitch unset.
uint8_t* LockWorkSurface(int* pitch, int write) {
  if (!g_dev.object || !g_dev.primary || g_dev.workSurface.empty()) {
    Display.LockState = -1;
    return nullptr;
  }
  // 1 is locked for writing, 0 for reading, -1 not locked. Only a lock for writing makes
  // UnlockWorkSurface copy the bitmap back.
  Display.LockState = write ? 1 : 0;
  if (!g_dev.fullScreen) {
    *pitch = g_dev.width * g_dev.bpp;
    WorkArea = g_dev.workBitmap.data();
  } else {
    *pitch = g_dev.workPitch;
    WorkArea = g_dev.workSurface.data();
  }
  return WorkArea;
}

void CopyWorkBitmapToSurface() {
  if (g_dev.workBitmap.empty() || g_dev.workSurface.empty()) return;
  const size_t rowBytes = static_cast<size_t>(g_dev.width) * g_dev.bpp;
  // Row by row, since the bitmap's rows are packed and the surface's are padded.
  for (int r = 0; r < g_dev.height; r++)
    std::memcpy(g_dev.workSurface.data() + static_cast<size_t>(r) * g_dev.workPitch,
                g_dev.workBitmap.data() + r * rowBytes, rowBytes);
}

void UnlockWorkSurface() {
  // Has to come before the lock state is cleared, which would hide that the lock was for writing.
  if (!g_dev.fullScreen && Display.LockState == 1) CopyWorkBitmapToSurface();
  Display.LockState = -1;
  WorkArea = nullptr;
}

int RestoreSurfaces() {
  // The surfaces are the engine's own memory and are never lost.
  DirtyRects.forceAll = 1;
  return 1;
}

// Brings the work surface to the screen in one of three ways: the whole picture when optimized
// drawing is off, single rectangles while presentWhole is below 1, and otherwise the whole picture
// from the wide surface or the ring.
void PresentFrame() {
  if (!g_dev.object || !g_dev.primary || g_dev.workSurface.empty()) return;
  const int w = g_dev.width, h = g_dev.height;
  // Emptied first, or the host would be sent the previous frame's rectangles again.
  g_dev.changed.clear();
  if (!Options.optimizedraw) {
    // The wide surface's picture starts at the origin. The frame's layout is the drawing's: a
    // wide surface holds a ring while the view lies outside it.
    if (DirtyRects.wideSurface) CopyToPrimary(DirtyRects.originX, DirtyRects.originY, 0, 0, w, h);
    else CopyToPrimary(0, 0, 0, 0, w, h);
  } else if (DirtyRects.presentWhole < 1) {
    // Both rectangles are left, top, right, bottom. The size is taken from the surface one alone,
    // as the copy does not scale.
    int first = 1;
    int screen[4], surface[4];
    const char* label = nullptr;
    while (NextBlitRect(&first, screen, surface, &label))
      CopyToPrimary(surface[0], surface[1], screen[0], screen[1], surface[2] - surface[0], surface[3] - surface[1]);
  } else if (DirtyRects.wideSurface) {
    CopyToPrimary(DirtyRects.originX, DirtyRects.originY, 0, 0, w, h);
  } else {
    // The ring holds the picture rotated by its origin: up to four pieces put it back.
    const int ox = ((DirtyRects.originX % w) + w) % w, oy = ((DirtyRects.originY % h) + h) % h;
    // With w = 640 and originX = -40, ox is 600: 40 columns from 600 on go to the left edge, and
    // the 600 columns from 0 on follow at x = 40. Rows are split the same way.
    CopyToPrimary(ox, oy, 0, 0, w - ox, h - oy);
    if (ox > 0) CopyToPrimary(0, oy, w - ox, 0, ox, h - oy);
    if (oy > 0) CopyToPrimary(ox, 0, 0, h - oy, w - ox, oy);
    if (ox > 0 && oy > 0) CopyToPrimary(0, 0, w - ox, h - oy, ox, oy);
  }
  // Shown before ageing, so a line with one frame left is still drawn this time.
  Show(false);
  AgeStatusLines();
}

// Blackens only the memory image; the screen follows with the next show, which wholeNext makes a
// full one.
void ClearPrimarySurface() {
  if (!g_dev.primary) return;
  g_dev.wholeNext = true;
  std::fill(g_dev.primaryImage.begin(), g_dev.primaryImage.end(), 0);
}

// Takes 256 triples of red, green and blue, 768 bytes. Ignored unless the screen has 8 bits; until
// the first call, CurrentPalette is used for showing.
void SetDisplayPalette(const uint8_t* rgb) {
  if (GetScreenBits() != 8 || rgb == nullptr) return;
  std::memcpy(g_dev.palette, rgb, 768);
  g_dev.hasPalette = true;
}

// Fades towards black: percent 0 gives the script's own gamma and 100 gives level 100, where each
// ramp entry is 0. The result takes effect when an image is next shown.
void SetGamma(int percent) {
  if (!Display.GammaSupported) return;
  percent = std::min(percent, 100);
  Display.CurrentGammaPercent = percent;
  // A negative gamma brightens (the factor exceeds 256); in 64 bits, as a script sets gamma
  // to any 32-bit value and a fade may be far below 0.
  const int64_t gamma = SysVar.gamma;
  const int64_t wide = gamma + (100 - gamma) * percent / 100;
  const int level = static_cast<int>(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX));
  // An unchanged level keeps the ramp as it is, so CurrentGammaLevel has to describe the ramp at
  // all times.
  if (level == Display.CurrentGammaLevel || !HostHasGammaControl()) return;
  // With gamma 20 and percent 50 the level is 60 and the factor 102, so channel value 200 gets the
  // entry 20400 and is shown as 79.
  const int64_t factor = (100 - int64_t{level}) * 256 / 100;
  bool identity = true;
  for (int i = 0; i < 256; i++) {
    // Each entry is capped at 65535; a gamma above 100 gives no entry below 0.
    uint16_t v = static_cast<uint16_t>(std::clamp<int64_t>(i * factor, 0, 65535));
    identity &= v == i * 256;
    g_dev.ramp[0][i] = g_dev.ramp[1][i] = g_dev.ramp[2][i] = v;
  }
  g_dev.rampIdentity = identity;
  Display.CurrentGammaLevel = level;
}

void ReapplyGamma() {
  // Level 0 and the identity ramp belong together. Resetting only one of them would let SetGamma's
  // comparison skip a change that is needed.
  Display.CurrentGammaLevel = 0;
  SetIdentityRamp();
  SetGamma(Display.CurrentGammaPercent);
}

namespace {
// Takes the first unused slot and returns its handle, or 0 when the display object is missing, the
// size or depth is not accepted, memory runs out or the slots are all taken.
SurfaceHandle CreateSurface(const uint8_t* pixels, int width, int height, int surfaceHeight, int bpp) {
  if (!g_dev.object || width < 1 || surfaceHeight < 1 || (bpp != 1 && bpp != 2 && bpp != 4)) return 0;
  for (int i = 0; i < kMaxSurfaces; i++) {
    OffscreenSurface& s = g_dev.surfaces[i];
    if (s.used) continue;
    if (!Allocate(s.pixels, static_cast<size_t>(width) * surfaceHeight * bpp)) return 0;
    s.used = true;
    s.generation++;
    s.width = width;
    s.height = surfaceHeight;
    s.bpp = bpp;
    // Fixed when the surface is made, from the colour key in force then. At 32 bits the top byte
    // is masked off, as the keyed copy does with the pixels.
    s.key = bpp == 4 ? ColourKeyPixel32() & 0xFFFFFF : (bpp == 2 ? ColourKey16 : ColourKey8);
    // Rows beyond those supplied stay zero: 100 rows of pixels in a surface 128 high leave 28
    // blank. Without pixels the whole surface is blank.
    if (pixels) std::memcpy(s.pixels.data(), pixels, static_cast<size_t>(width) * std::min(height, surfaceHeight) * bpp);
    return static_cast<SurfaceHandle>(i + 1) | (static_cast<SurfaceHandle>(s.generation) << 16);
  }
  return 0;
}
}  // namespace

SurfaceHandle CreateVideoSurface(const uint8_t* pixels, int width, int height, int bytesPerPixel) {
  return CreateSurface(pixels, width, height, height, bytesPerPixel);
}

SurfaceHandle CreateSurfaceFromPixels(const uint8_t* pixels, int width, int height, int surfaceHeight,
                                      int bytesPerPixel) {
  return CreateSurface(pixels, width, height, surfaceHeight, bytesPerPixel);
}

int RestoreSurface(SurfaceHandle, const uint8_t*, int, int, int) { return 0; }

// A handle that no longer resolves is ignored, so releasing twice does nothing the second time as
// long as the slot was not reset.
void ReleaseSurface(SurfaceHandle surface) {
  OffscreenSurface* s = Resolve(surface);
  if (!s) return;
  s->used = false;
  s->pixels.clear();
  s->pixels.shrink_to_fit();
}

// The pointer is good only until the surface is released or the device closed.
const uint8_t* GetSurfacePixels(SurfaceHandle surface, int* width, int* height, int* bytesPerPixel) {
  OffscreenSurface* s = Resolve(surface);
  if (!s) return nullptr;
  *width = s->width;
  *height = s->height;
  *bytesPerPixel = s->bpp;
  return s->pixels.data();
}

// Blackens a rectangle in work-surface coordinates, which on the wide surface run to twice the
// screen's width.
void FillWorkSurface(int x, int y, int width, int height) {
  if (g_dev.workSurface.empty() || !Clip(x, y, width, height, g_dev.workWidth, g_dev.height)) return;
  for (int r = y; r < y + height; r++)
    std::memset(g_dev.workSurface.data() + static_cast<size_t>(r) * g_dev.workPitch + static_cast<size_t>(x) * g_dev.bpp,
                0, static_cast<size_t>(width) * g_dev.bpp);
  g_dev.workFillFailed = false;
}

void FillSurface(SurfaceHandle surface, int x, int y, int width, int height) {
  OffscreenSurface* s = Resolve(surface);
  if (!s || !Clip(x, y, width, height, s->width, s->height)) return;
  for (int r = y; r < y + height; r++)
    std::memset(s->pixels.data() + (static_cast<size_t>(r) * s->width + x) * s->bpp, 0,
                static_cast<size_t>(width) * s->bpp);
  g_dev.fillFailed = false;
}

// Copies without scaling, cut first to the work surface and then to the source. Only keyed = 1
// leaves out pixels of the key colour; other values copy each pixel.
void BltToWorkSurface(int x, int y, SurfaceHandle surface, int sourceX, int sourceY, int width, int height,
                      int keyed) {
  OffscreenSurface* s = Resolve(surface);
  if (g_dev.workSurface.empty()) return;
  if (!s || s->bpp != g_dev.bpp) {
    // Reported once per run of failures; the next successful copy arms the report again.
    if (!g_dev.copyFailed) ReportDirectDrawError("copy:", DDERR_UNSUPPORTED, 0);
    g_dev.copyFailed = true;
    // The area is blackened, so it does not keep what an earlier frame left there.
    FillWorkSurface(x, y, width, height);
    return;
  }
  if (!Clip(x, y, width, height, g_dev.workWidth, g_dev.height, &sourceX, &sourceY)) return;
  // The source rectangle stays inside the surface.
  int dx = x, dy = y;
  // The roles are swapped here: a negative source point moves the destination along, so a source x
  // of -3 draws 3 pixels further right and 3 fewer.
  if (!Clip(sourceX, sourceY, width, height, s->width, s->height, &dx, &dy)) return;
  const int bpp = s->bpp;
  for (int r = 0; r < height; r++) {
    const uint8_t* src = s->pixels.data() + (static_cast<size_t>(sourceY + r) * s->width + sourceX) * bpp;
    uint8_t* dst = g_dev.workSurface.data() + static_cast<size_t>(dy + r) * g_dev.workPitch + static_cast<size_t>(dx) * bpp;
    if (keyed != 1) {
      std::memcpy(dst, src, static_cast<size_t>(width) * bpp);
      continue;
    }
    for (int i = 0; i < width; i++) {
      uint32_t v = 0;
      std::memcpy(&v, src + i * bpp, bpp);
      // The unused top byte of a 32-bit pixel must not decide whether it matches the key.
      uint32_t colour = bpp == 4 ? v & 0xFFFFFF : v;
      if (colour != s->key) std::memcpy(dst + i * bpp, src + i * bpp, bpp);
    }
  }
  g_dev.copyFailed = false;
}

// Shows a text for STATUS_TEXT_FRAMES shown frames, cut to the size of the line's buffer.
void DrawDisplayStatusText(int x, int y, const char* text) {
  if (!g_dev.primary || text == nullptr) return;
  StatusLine* slot = nullptr;
  for (StatusLine& line : g_dev.status)
    if (line.framesLeft > 0 && line.x == x && line.y == y) slot = &line;
  // A live line at the same position is replaced first, so that a repeated message does not pile
  // up on itself. Then comes a free slot, and with none free the first line gives way.
  for (StatusLine& line : g_dev.status)
    if (!slot && line.framesLeft <= 0) slot = &line;
  if (!slot) slot = &g_dev.status[0];
  slot->x = x;
  slot->y = y;
  std::snprintf(slot->text, sizeof slot->text, "%s", text);
  slot->framesLeft = STATUS_TEXT_FRAMES;
  // Shown at once and without ageing, so the text is visible even if no frame is presented for a
  // while.
  Show(true);
}

void RefuseDisplayModeForTest(int width, int height) {
  g_dev.refuseWidth = width;
  g_dev.refuseHeight = height;
}

void GetDisplaySize(int* width, int* height, int* bits) {
  *width = g_dev.primary ? g_dev.width : 0;
  *height = g_dev.primary ? g_dev.height : 0;
  *bits = g_dev.primary ? g_dev.bits : 0;
}

// Gives direct access to the packed primary image. Nothing written here is seen until one of the
// ShowPrimarySurface calls.
uint8_t* LockPrimarySurface(int* pitch, int* hostFormat) {
  if (!g_dev.object || !g_dev.primary || g_dev.primaryImage.empty()) return nullptr;
  *pitch = g_dev.width * g_dev.bpp;
  if (g_dev.bits == 8) *hostFormat = HPF_INDEXED8;
  else *hostFormat = g_dev.bits == 16 ? (DisplayUses565() ? HPF_RGB565 : HPF_RGB555) : HPF_XRGB8888;
  return g_dev.primaryImage.data();
}

const uint8_t* GetDisplayPalette() { return g_dev.hasPalette ? g_dev.palette : CurrentPalette; }

void ShowPrimarySurface() {
  if (!g_dev.object || !g_dev.primary) return;
  Show(true);
  AgeStatusLines();
}

// Takes rectangles as left, top, right, bottom, cuts them to the screen and drops empty ones. They
// replace the list of the last present, and pixels changed outside them may not reach the screen.
void ShowPrimarySurfaceRects(const int32_t (*rects)[4], int count) {
  if (!g_dev.object || !g_dev.primary) return;
  g_dev.changed.clear();
  for (int i = 0; i < count; i++) {
    HostRect r{std::max(rects[i][0], 0), std::max(rects[i][1], 0), std::min(rects[i][2], g_dev.width),
               std::min(rects[i][3], g_dev.height)};
    if (r.left < r.right && r.top < r.bottom) g_dev.changed.push_back(r);
  }
  Show(false);
  AgeStatusLines();
}

// Copies and scales by picking the nearest source pixel, without blending. The rectangle is not
// added to the changed list, so the caller has to show it afterwards.
void BltWorkSurfaceToPrimary(int sx, int sy, int sw, int sh, int left, int top, int right, int bottom) {
  if (!g_dev.primary || g_dev.workSurface.empty()) return;
  const int dw = right - left, dh = bottom - top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  const int bpp = g_dev.bpp;
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int x1 = std::min(right, g_dev.width), y1 = std::min(bottom, g_dev.height);
  const int rowBytes = g_dev.workWidth;  // pixels in a row of the work surface
  for (int y = y0; y < y1; y++) {
    // Measured from the unclipped top, so cutting at the screen's edge does not shift the picture.
    // With 240 source rows on 480, screen row 101 takes source row 50.
    const int64_t row = sy + int64_t{y - top} * sh / dh;
    if (row < 0 || row >= g_dev.height) continue;
    const uint8_t* src = g_dev.workSurface.data() + static_cast<size_t>(row) * g_dev.workPitch;
    uint8_t* dst = g_dev.primaryImage.data() + static_cast<size_t>(y) * g_dev.width * bpp;
    if (sw == dw && sx + (x0 - left) >= 0 && sx + (x1 - left) <= rowBytes) {
      std::memcpy(dst + static_cast<size_t>(x0) * bpp, src + static_cast<size_t>(sx + (x0 - left)) * bpp,
                  static_cast<size_t>(x1 - x0) * bpp);
      continue;
    }
    for (int x = x0; x < x1; x++) {
      const int64_t column = sx + int64_t{x - left} * sw / dw;
      // Columns outside the work surface are skipped, and the primary image keeps its old pixels
      // there.
      if (column < 0 || column >= rowBytes) continue;
      std::memcpy(dst + static_cast<size_t>(x) * bpp, src + static_cast<size_t>(column) * bpp, bpp);
    }
  }
}

void BltSurfaceToPrimary(SurfaceHandle surface, int x, int y) {
  OffscreenSurface* s = Resolve(surface);
  if (!s || !g_dev.primary || s->bpp != g_dev.bpp) return;
  int sx = 0, sy = 0, w = s->width, h = s->height;
  // One cut is enough: the source begins as the whole surface, so shrinking it to fit the screen
  // cannot leave it.
  if (!Clip(x, y, w, h, g_dev.width, g_dev.height, &sx, &sy)) return;
  const int bpp = s->bpp;
  for (int r = 0; r < h; r++)
    std::memcpy(g_dev.primaryImage.data() + (static_cast<size_t>(y + r) * g_dev.width + x) * bpp,
                s->pixels.data() + (static_cast<size_t>(sy + r) * s->width + sx) * bpp, static_cast<size_t>(w) * bpp);
}

// Blackens part of the primary image in memory only; like the copies above, it needs a show to
// become visible.
void FillPrimarySurface(int x, int y, int width, int height) {
  if (!g_dev.primary || !Clip(x, y, width, height, g_dev.width, g_dev.height)) return;
  for (int r = y; r < y + height; r++)
    std::memset(g_dev.primaryImage.data() + (static_cast<size_t>(r) * g_dev.width + x) * g_dev.bpp, 0,
                static_cast<size_t>(width) * g_dev.bpp);
}

int GetWorkSurfacePitch() { return g_dev.workPitch; }
const uint8_t* GetPrimaryImage() { return g_dev.primaryImage.empty() ? nullptr : g_dev.primaryImage.data(); }
