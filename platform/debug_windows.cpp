/*
 * Draws two developer windows into pixel buffers in memory and passes the whole buffer to the host
 * after a change. Lines for the browser go straight into its pixels, so resizing or closing it
 * loses them. Log text is kept apart in a ring, from which the log window is redrawn in full; that
 * is why lines added while it is closed show up once it opens. One static object holds the state
 * of both.
 */
#include "platform/debug_windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/overlay.h"
#include "platform/entry.h"
#include "platform/host/host.h"

namespace {

constexpr const char* BROWSER_TITLE = "QIRN Browser window";
constexpr const char* DEBUG_LOG_TITLE = "QIRN Debug/Log window";

struct DebugImage {
  int window = 0;  // host id, 0 while closed
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // B, G, R, x
  // Also used for a resize: the buffer is refilled with black, so earlier drawing is gone.
  void Open(int id, int w, int h) {
    window = id;
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * h, 0);
  }
  void Show() const {
    HostShowAuxWindow(window, reinterpret_cast<const uint8_t*>(pixels.data()), width * 4, width, height);
  }
  // Points outside are dropped here, which lets the line and text drawing run over the edges.
  void Put(int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = colour;
  }
};

struct DebugWindowsState {
  DebugImage browser, log;
  char lines[DEBUG_LOG_LINES][DEBUG_LOG_LINE_CHARS + 1] = {};
  int newest = -1;  // the ring's newest line, -1 before the first
  int count = 0;
};
DebugWindowsState g_debug;

// Both windows belong to window mode, beside a main window.
bool CanOpen() { return !Entry.FullScreen && HostGetMainWindow(); }

void DrawLogText(int x, int y, const char* text) {
  for (int n = 0; text[n]; n++) {
    // A glyph is 16 bytes, one per row with the leftmost pixel in the top bit. The cast keeps
    // characters above 127 from indexing backwards.
    const uint8_t* glyph = BuiltinFont8x16 + static_cast<uint8_t>(text[n]) * DEBUG_LINE_HEIGHT;
    for (int r = 0; r < DEBUG_LINE_HEIGHT; r++)
      for (int b = 0; b < DEBUG_CHAR_WIDTH; b++)
        if (glyph[r] & (0x80 >> b)) g_debug.log.Put(x + n * DEBUG_CHAR_WIDTH + b, y + r, DEBUG_GREEN);
  }
}

// The newest line in the bottom row, the older ones above it, as far as they reach.
void DrawLog() {
  DebugImage& log = g_debug.log;
  if (!log.window) return;
  std::fill(log.pixels.begin(), log.pixels.end(), 0);
  // Only whole rows count: a height of 1080 gives 67, the newest line starts at y = 1064 and 8
  // pixels stay free at the top.
  const int rows = log.height / DEBUG_LINE_HEIGHT;
  for (int back = 0; back < rows; back++) {
    const char* line = GetDebugLogLine(back);
    if (!line) break;
    DrawLogText(0, log.height - (back + 1) * DEBUG_LINE_HEIGHT, line);
  }
  log.Show();
}

}  // namespace

int OpenBrowserWindow() {
  if (g_debug.browser.window) return 1;
  if (!CanOpen()) return 0;
  int screenW = 0, screenH = 0;
  HostGetScreenSize(&screenW, &screenH);
  const int id = HostOpenAuxWindow(BROWSER_TITLE, screenW - BROWSER_WIDTH, 0, BROWSER_WIDTH, BROWSER_HEIGHT, 1);
  if (!id) return 0;
  g_debug.browser.Open(id, BROWSER_WIDTH, BROWSER_HEIGHT);
  g_debug.browser.Show();
  return 1;
}

void CloseBrowserWindow() {
  HostCloseAuxWindow(g_debug.browser.window);
  g_debug.browser = DebugImage{};
}

void BrowserDrawLine(int x0, int y0, int x1, int y1) {
  DebugImage& b = g_debug.browser;
  if (!b.window) return;
  // Bresenham's walk; each point is a pen of 2 x 2 pixels.
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (int x = x0, y = y0;;) {
    for (int py = 0; py < BROWSER_PEN_WIDTH; py++)
      for (int px = 0; px < BROWSER_PEN_WIDTH; px++) b.Put(x + px, y + py, DEBUG_GREEN);
    if (x == x1 && y == y1) break;
    // Taken before either update, so one round can step both ways. From (0,0) to (4,2) the points
    // are (0,0), (1,1), (2,1), (3,2), (4,2).
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  b.Show();
}

void SizeBrowserToGrid(int columns, int rows) {
  DebugImage& b = g_debug.browser;
  if (!b.window || columns < 0 || rows < 0) return;
  // 80 columns by 25 rows give 656 x 448 pixels.
  const int w = (columns + 2) * DEBUG_CHAR_WIDTH, h = (rows + 3) * DEBUG_LINE_HEIGHT;
  HostSetAuxWindowSize(b.window, w, h);
  b.Open(b.window, w, h);
  b.Show();
}

int OpenDebugLogWindow() {
  if (g_debug.log.window) return 1;
  if (!CanOpen()) return 0;
  int screenW = 0, screenH = 0;
  HostGetScreenSize(&screenW, &screenH);
  const int id = HostOpenAuxWindow(DEBUG_LOG_TITLE, screenW - DEBUG_LOG_WIDTH, 0, DEBUG_LOG_WIDTH, screenH, 0);
  if (!id) return 0;
  g_debug.log.Open(id, DEBUG_LOG_WIDTH, screenH);
  DrawLog();
  return 1;
}

void CloseDebugLogWindow() {
  HostCloseAuxWindow(g_debug.log.window);
  g_debug.log = DebugImage{};
}

void AddDebugLogLine(const char* text) {
  g_debug.newest = (g_debug.newest + 1) % DEBUG_LOG_LINES;
  char* line = g_debug.lines[g_debug.newest];
  // strncpy adds no terminator to a text that fills the field, hence the zero written after it. A
  // null text adds an empty line.
  std::strncpy(line, text ? text : "", DEBUG_LOG_LINE_CHARS);
  line[DEBUG_LOG_LINE_CHARS] = 0;
  line[std::strcspn(line, "\r\n")] = 0;  // one line: a line feed ends it
  if (g_debug.count < DEBUG_LOG_LINES) g_debug.count++;
  DrawLog();
}

const char* GetDebugLogLine(int back) {
  if (back < 0 || back >= g_debug.count) return nullptr;
  // Adding the ring size keeps the index from going negative: with slot 2 the newest, 5 lines back
  // is slot 147.
  return g_debug.lines[(g_debug.newest - back + DEBUG_LOG_LINES) % DEBUG_LOG_LINES];
}

const uint8_t* GetBrowserImage(int* width, int* height) {
  *width = g_debug.browser.width;
  *height = g_debug.browser.height;
  return g_debug.browser.window ? reinterpret_cast<const uint8_t*>(g_debug.browser.pixels.data()) : nullptr;
}

const uint8_t* GetDebugLogImage(int* width, int* height) {
  *width = g_debug.log.width;
  *height = g_debug.log.height;
  return g_debug.log.window ? reinterpret_cast<const uint8_t*>(g_debug.log.pixels.data()) : nullptr;
}

void ResetDebugWindows() {
  // The windows go first, because their host ids are lost once the state is overwritten.
  CloseBrowserWindow();
  CloseDebugLogWindow();
  g_debug = DebugWindowsState{};
}
