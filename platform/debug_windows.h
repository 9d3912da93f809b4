// The two debug windows of window mode: a browser window to draw lines into, sizable to a text
// grid, and a log window that keeps the last lines added and shows them in the fixed 8x16 font.
// Nothing in the engine opens them; they are there for a developer's own use.
#pragma once
#include <cstdint>

constexpr int BROWSER_WIDTH = 450, BROWSER_HEIGHT = 260;
constexpr int BROWSER_PEN_WIDTH = 2;
constexpr int DEBUG_LOG_WIDTH = 200;
constexpr int DEBUG_LOG_LINES = 150;       // kept in a ring
constexpr int DEBUG_LOG_LINE_CHARS = 80;   // a longer line is cut
constexpr int DEBUG_CHAR_WIDTH = 8, DEBUG_LINE_HEIGHT = 16;  // the fixed font's cell
constexpr uint32_t DEBUG_GREEN = 0x00C800;  // red 0, green 200, blue 0 (as B, G, R, x bytes)

// In window mode only (with the main window made): "QIRN Browser window", 450 x 260 at the top
// right corner of the screen, owned by the main window. 1 when it is open.
int OpenBrowserWindow();
void CloseBrowserWindow();
// A line from (x0, y0) to (x1, y1) of the window's client area, in green, 2 pixels wide.
void BrowserDrawLine(int x0, int y0, int x1, int y1);
// Sizes the window to a text grid: (columns + 2) character widths by (rows + 3) line heights.
void SizeBrowserToGrid(int columns, int rows);

// In window mode only: "QIRN Debug/Log window", 200 pixels wide and the screen's height, at its
// right edge. 1 when it is open.
int OpenDebugLogWindow();
void CloseDebugLogWindow();
// Adds a line at the bottom (the ring keeps the last 150, of at most 80 characters each): the
// shown lines move up by one line height. The line may be added while the window is closed.
void AddDebugLogLine(const char* text);
// The ring's line `back` lines before the newest (0 the newest), or nullptr beyond the lines kept.
const char* GetDebugLogLine(int back);

// For tests: the images the windows show (bytes B, G, R, x, rows of width * 4), nullptr while
// closed.
const uint8_t* GetBrowserImage(int* width, int* height);
const uint8_t* GetDebugLogImage(int* width, int* height);
// Both windows closed and the ring emptied.
void ResetDebugWindows();
