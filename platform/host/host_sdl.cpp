// The SDL2 backend: a real window, its events as host messages, and the presented image kept
// in a streaming texture: only the changed rectangles are uploaded, and the window is drawn
// again only when something was uploaded or the system asks for a repaint. The image is shown
// as large as the window allows with its aspect ratio kept, and the pointer is mapped back
// through the same fit. A window that shows the image at its own size takes the changed
// rectangles straight into its surface instead: a renderer draws the whole window at every
// present, which under a software GL (no GPU driver, or an X server without one) costs many
// times the few rectangles a standing scene changes.
#include <SDL.h>
#include <sched.h>
#include <sys/prctl.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/host/host_internal.h"

namespace {

// The pacing sleep wakes this long before its deadline and spins the rest; the margin follows
// the overshoot the sleeps show, within these bounds.
constexpr int64_t SPIN_MARGIN_START_NS = 250000;
constexpr int64_t SPIN_MARGIN_MIN_NS = 100000;
constexpr int64_t SPIN_MARGIN_MAX_NS = 1000000;

struct SdlState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  uint32_t textureFormat = 0;
  int textureW = 0, textureH = 0;
  SDL_Cursor* arrow = nullptr;
  SDL_Cursor* wait = nullptr;
  int closeSent = 0;
  // The window's size in its own coordinates (pointer events) and in pixels (the renderer's
  // output), asked of SDL at start and at every size change, and where the image is shown.
  int windowW = 0, windowH = 0;
  int outputW = 0, outputH = 0;
  HostRect shown = {};
  int repaint = 0;  // the window must be drawn again, changed or not
  int textlessScan = 0;  // the last character key that made no text (a dead key), else 0
  SDL_Window* aux[HOST_MAX_AUX_WINDOWS] = {};  // the auxiliary windows, drawn by their surfaces
  uint8_t palette[768] = {};
  int paletteKnown = 0;
  std::vector<uint32_t> expanded;  // 8-bit rectangles with the palette applied
  // The window surface shows the image (at its own size, unscaled). The texture is kept up to
  // date all the same (uploading a few rectangles costs little), so that the renderer can draw
  // the window at once when it is resized.
  int direct = 0;
};
SdlState g_sdl;
int64_t g_spinMarginNs = SPIN_MARGIN_START_NS;

void UpdateOutputSize() {
  SDL_GetWindowSize(g_sdl.window, &g_sdl.windowW, &g_sdl.windowH);
  if (SDL_GetRendererOutputSize(g_sdl.renderer, &g_sdl.outputW, &g_sdl.outputH) != 0) {
    g_sdl.outputW = g_sdl.windowW;
    g_sdl.outputH = g_sdl.windowH;
  }
  g_sdl.shown = HostFitImage(Host.window.width, Host.window.height, g_sdl.outputW, g_sdl.outputH);
  g_sdl.repaint = 1;
}

// A pointer position of the window as a client position of the game's image.
void WindowToClient(int* x, int* y) {
  if (g_sdl.windowW > 0 && g_sdl.windowH > 0) {
    *x = static_cast<int>(int64_t{*x} * g_sdl.outputW / g_sdl.windowW);
    *y = static_cast<int>(int64_t{*y} * g_sdl.outputH / g_sdl.windowH);
  }
  HostOutputToImage(g_sdl.shown, Host.window.width, Host.window.height, g_sdl.outputW,
                    g_sdl.outputH, x, y);
}

void ClientToWindow(int* x, int* y) {
  HostImageToOutput(g_sdl.shown, Host.window.width, Host.window.height, x, y);
  if (g_sdl.outputW > 0 && g_sdl.outputH > 0) {
    *x = static_cast<int>(int64_t{*x} * g_sdl.windowW / g_sdl.outputW);
    *y = static_cast<int>(int64_t{*y} * g_sdl.windowH / g_sdl.outputH);
  }
}

// The whole image, as large as the window allows, on black.
void DrawWindow() {
  if (!g_sdl.renderer || !g_sdl.texture) return;
  const HostRect& r = g_sdl.shown;
  const SDL_Rect dst{r.left, r.top, r.right - r.left, r.bottom - r.top};
  SDL_SetRenderDrawColor(g_sdl.renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_sdl.renderer);
  SDL_RenderCopy(g_sdl.renderer, g_sdl.texture, nullptr, &dst);
  SDL_RenderPresent(g_sdl.renderer);
  g_sdl.repaint = 0;
  Host.windowDrawCount++;
}

// The window drawn by the renderer. When it takes over from the window surface its first
// present shows a buffer from before the surface drew (seen under Xvfb with a software GL), so
// then the window is drawn twice.
void DrawWindowByRenderer() {
  const int takingOver = g_sdl.direct;
  g_sdl.direct = 0;
  DrawWindow();
  if (takingOver) DrawWindow();
}

// The first character of UTF-8 text in Windows-1250, 0 when it has none.
int TextToWindows1250(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  uint32_t c = *p;
  if (c < 0x80) return static_cast<int>(c);
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  uint32_t cp = c & (0x3F >> more);
  for (int i = 1; i <= more; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  return UnicodeToWindows1250(cp);
}

// What a key gives without text input: control characters, as the system's translation does.
int ControlCharacter(const SDL_Keysym& key) {
  if ((key.mod & KMOD_CTRL) && key.sym >= SDLK_a && key.sym <= SDLK_z) return key.sym - SDLK_a + 1;
  switch (key.sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    default: return 0;
  }
}

void TranslateKey(const SDL_KeyboardEvent& key) {
  int scan = SdlScancodeToPc(key.keysym.scancode);
  if (scan == 0) return;
  int character = ControlCharacter(key.keysym);
  // The text of a press comes as the next event; take it with the press, as the system's
  // translation of the key does.
  SDL_Event next;
  int madeText = 0;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
      next.type == SDL_TEXTINPUT) {
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    character = TextToWindows1250(next.text.text);
    madeText = 1;
  }
  const uint32_t modifiers = SdlModifiersToHost(key.keysym.mod, madeText);
  // A character key that made no character, with neither Ctrl nor Alt: a dead key, whose letter
  // comes composed with the next key's text. It is no key press of its own.
  if (!madeText && character == 0 && !(modifiers & (HOST_MOD_CTRL | HOST_MOD_ALT)) &&
      IsCharacterKey(scan)) {
    g_sdl.textlessScan = scan;
    return;
  }
  g_sdl.textlessScan = 0;
  QueueKey(scan, character, modifiers);
}

// Text that came without a key press of its own (an input method's composed letter after a
// dead key): each character as the press of the key that made no text, or of its US key.
void TranslateText(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    const char* at = reinterpret_cast<const char*>(p);
    p++;
    while ((*p & 0xC0) == 0x80) p++;
    const int character = TextToWindows1250(at);
    if (character == 0) continue;
    int shift = 0;
    int scan = g_sdl.textlessScan ? g_sdl.textlessScan : FindScanCodeForCharacter(character, &shift);
    g_sdl.textlessScan = 0;
    QueueKey(scan, character, shift ? HOST_MOD_SHIFT : 0);
  }
}

void TranslateButton(const SDL_MouseButtonEvent& b) {
  int index = b.button == SDL_BUTTON_LEFT ? 0 : b.button == SDL_BUTTON_RIGHT ? 1
            : b.button == SDL_BUTTON_MIDDLE ? 2 : -1;
  if (index < 0) return;
  static const uint32_t DOWN[3] = {HM_LBUTTONDOWN, HM_RBUTTONDOWN, HM_MBUTTONDOWN};
  static const uint32_t UP[3] = {HM_LBUTTONUP, HM_RBUTTONUP, HM_MBUTTONUP};
  static const uint32_t DBL[3] = {HM_LBUTTONDBLCLK, HM_RBUTTONDBLCLK, HM_MBUTTONDBLCLK};
  uint32_t type = b.state == SDL_RELEASED ? UP[index]
                : b.clicks >= 2 && b.clicks % 2 == 0 ? DBL[index] : DOWN[index];
  int x = b.x, y = b.y;
  WindowToClient(&x, &y);
  QueuePointer(type, x, y);
}

void TranslateWindowEvent(const SDL_WindowEvent& w) {
  HostWindowState& s = Host.window;
  switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      s.focused = w.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      if (s.minimised) break;  // the minimising reported it already
      HostMessage m = MakeMessage(HM_ACTIVATE);
      m.activating = s.focused;
      QueuePush(m);
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED: {
      // As the system does: the activation goes first (minimised), then the new size, so that
      // the size has the last word.
      s.minimised = 1;
      HostMessage a = MakeMessage(HM_ACTIVATE);
      a.minimised = 1;
      QueuePush(a);
      HostMessage m = MakeMessage(HM_SIZE);
      m.sizeType = HS_MINIMISED;
      QueuePush(m);
      break;
    }
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: {
      s.minimised = 0;
      g_sdl.repaint = 1;
      HostMessage m = MakeMessage(HM_SIZE);
      m.sizeType = w.event == SDL_WINDOWEVENT_MAXIMIZED ? HS_MAXIMISED : HS_RESTORED;
      QueuePush(m);
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      UpdateOutputSize();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      g_sdl.repaint = 1;
      QueuePush(MakeMessage(HM_PAINT));
      break;
    case SDL_WINDOWEVENT_CLOSE:
      if (!g_sdl.closeSent) HostPostClose();
      g_sdl.closeSent = 1;
      break;
    default:
      break;
  }
}

// The window an event belongs to, for the events that name one; 0 for the others.
uint32_t EventWindowId(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_WINDOWEVENT: return e.window.windowID;
    default: return 0;
  }
}

// An auxiliary window's own events: it is drawn again where the system lost it; input in it and
// its close box are not the game's.
bool TranslateAuxEvent(const SDL_Event& e) {
  const uint32_t id = EventWindowId(e);
  if (id == 0 || !g_sdl.window || id == SDL_GetWindowID(g_sdl.window)) return false;
  for (SDL_Window* w : g_sdl.aux)
    if (w && id == SDL_GetWindowID(w) && e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)
      SDL_UpdateWindowSurface(w);
  return true;
}

void Translate(const SDL_Event& e) {
  if (TranslateAuxEvent(e)) return;
  switch (e.type) {
    case SDL_KEYDOWN: TranslateKey(e.key); break;
    case SDL_TEXTINPUT: TranslateText(e.text.text); break;
    case SDL_MOUSEMOTION: {
      int x = e.motion.x, y = e.motion.y;
      WindowToClient(&x, &y);
      QueuePointer(HM_MOUSEMOVE, x, y);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateButton(e.button); break;
    case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
    case SDL_QUIT:
      if (!g_sdl.closeSent && Host.window.exists) HostPostClose();
      g_sdl.closeSent = 1;
      break;
    default: break;
  }
}

uint32_t TextureFormatOf(int format) {
  switch (format) {
    case HPF_RGB565: return SDL_PIXELFORMAT_RGB565;
    case HPF_RGB555: return SDL_PIXELFORMAT_RGB555;
    default: return SDL_PIXELFORMAT_RGB888;  // bytes B, G, R, x; 8-bit frames are expanded to it
  }
}

int BytesPerPixel(int format) {
  return format == HPF_INDEXED8 ? 1 : format == HPF_XRGB8888 ? 4 : 2;
}

// 1 when the user chose this video driver (SDL_VIDEODRIVER names a list of drivers to try).
int DriverWasAskedFor(const char* driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!asked) return 0;
  const size_t length = std::strlen(driver);
  for (const char* p = asked; *p;) {
    const char* end = std::strchr(p, ',');
    const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n == length && strncasecmp(p, driver, n) == 0) return 1;
    if (!end) break;
    p = end + 1;
  }
  return 0;
}

int SdlStart() {
  // The pacing sleeps to a deadline: the kernel's default slack of 50 microseconds would only
  // lengthen the spin that follows.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // A window surface is the system's own (on X11 a shared-memory image), not a texture drawn
  // by a renderer of its own, which would cost what the surface is there to save.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "Cannot start the SDL video: %s\n", SDL_GetError());
    return 0;
  }
  // Without a display SDL falls back to drivers that show nothing; a game nobody can see would
  // run until it is killed, so only a user who asked for one gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  for (const char* invisible : {"offscreen", "dummy"}) {
    if (driver && std::strcmp(driver, invisible) == 0 && !DriverWasAskedFor(invisible)) {
      std::fprintf(stderr,
                   "No display was found (SDL offers only its \"%s\" video driver, which shows "
                   "nothing). QIRN_VIDEO=headless runs the game without a display.\n",
                   invisible);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return 0;
    }
  }
  return 1;
}

void SdlCloseAux(int slot) {
  if (g_sdl.aux[slot]) SDL_DestroyWindow(g_sdl.aux[slot]);
  g_sdl.aux[slot] = nullptr;
}

void SdlDestroyWindow() {
  for (int slot = 0; slot < HOST_MAX_AUX_WINDOWS; slot++) SdlCloseAux(slot);
  if (g_sdl.texture) SDL_DestroyTexture(g_sdl.texture);
  if (g_sdl.renderer) SDL_DestroyRenderer(g_sdl.renderer);
  if (g_sdl.window) SDL_DestroyWindow(g_sdl.window);
  if (g_sdl.arrow) SDL_FreeCursor(g_sdl.arrow);
  if (g_sdl.wait) SDL_FreeCursor(g_sdl.wait);
  g_sdl = SdlState{};
}

void SdlStop() {
  SdlDestroyWindow();
  SDL_Quit();
}

int SdlCreateWindow(const char* title, int fullScreen, int width, int height) {
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = width, h = height;
  uint32_t flags = SDL_WINDOW_RESIZABLE;
  if (fullScreen) {
    // Placed and sized to cover the display itself: without a window manager nobody else
    // would, and the window would stay at its first size in the middle of the screen.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0) {
      x = bounds.x;
      y = bounds.y;
      w = bounds.w;
      h = bounds.h;
    }
    flags = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
  }
  g_sdl.window = SDL_CreateWindow(title, x, y, w, h, flags);
  if (!g_sdl.window) {
    std::fprintf(stderr, "Cannot create the window: %s\n", SDL_GetError());
    return 0;
  }
  g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, 0);
  if (!g_sdl.renderer) g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, SDL_RENDERER_SOFTWARE);
  if (!g_sdl.renderer) {
    std::fprintf(stderr, "Cannot draw into the window: %s\n", SDL_GetError());
    SdlDestroyWindow();
    return 0;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  UpdateOutputSize();
  g_sdl.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  g_sdl.wait = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
  g_sdl.closeSent = 0;
  SDL_StartTextInput();
  SDL_RaiseWindow(g_sdl.window);
  return 1;
}

void SdlHideWindow() { SDL_HideWindow(g_sdl.window); }

int SdlOpenAux(int slot, const char* title, int x, int y, int width, int height, int owned) {
  SDL_Window* w = SDL_CreateWindow(title, x, y, width, height, SDL_WINDOW_SHOWN);
  if (!w) return 0;
  SDL_Surface* surface = SDL_GetWindowSurface(w);
  if (surface) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(w);
  }
  // Owned: the system keeps it above the main window (a transient window of it). Set after
  // the surface is made: making it may make the system window anew, without the owner.
  if (owned) SDL_SetWindowModalFor(w, g_sdl.window);
  g_sdl.aux[slot] = w;
  // Input stays with the game's window.
  SDL_RaiseWindow(g_sdl.window);
  return 1;
}

void SdlSizeAux(int slot, int width, int height) {
  if (g_sdl.aux[slot]) SDL_SetWindowSize(g_sdl.aux[slot], width, height);
}

void SdlShowAux(int slot, const uint8_t* pixels, int pitch, int width, int height) {
  SDL_Window* w = g_sdl.aux[slot];
  if (!w) return;
  SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), width, height, 32, pitch,
                                                         SDL_PIXELFORMAT_RGB888);
  SDL_Surface* surface = SDL_GetWindowSurface(w);
  if (image && surface) {
    SDL_BlitSurface(image, nullptr, surface, nullptr);
    SDL_UpdateWindowSurface(w);
  }
  if (image) SDL_FreeSurface(image);
}

void SdlGetScreenSize(int* width, int* height) {
  SDL_Rect bounds{0, 0, 0, 0};
  SDL_GetDisplayBounds(0, &bounds);
  *width = bounds.w;
  *height = bounds.h;
}

void SdlPumpEvents(int wait) {
  SDL_Event e;
  if (wait && SDL_WaitEventTimeout(&e, 100) == 1) Translate(e);
  while (SDL_PollEvent(&e) == 1) Translate(e);
  // The last image, drawn again where the system lost it (exposed, resized, restored), also
  // while the game waits and presents nothing.
  if (g_sdl.repaint && !Host.window.minimised) {
    const bool unscaled = !Host.window.fullScreen && g_sdl.windowW == g_sdl.outputW && g_sdl.windowH == g_sdl.outputH &&
                          g_sdl.outputW == g_sdl.textureW && g_sdl.outputH == g_sdl.textureH;
    SDL_Surface* surface = g_sdl.direct && unscaled ? SDL_GetWindowSurface(g_sdl.window) : nullptr;
    if (surface && surface->w == g_sdl.textureW && surface->h == g_sdl.textureH &&
        SDL_UpdateWindowSurface(g_sdl.window) == 0) {
      g_sdl.repaint = 0;
      Host.windowDrawCount++;
    } else {
      DrawWindowByRenderer();
    }
  }
}

void SdlSetClientSize(int width, int height) {
  if (!Host.window.fullScreen) SDL_SetWindowSize(g_sdl.window, width, height);
  UpdateOutputSize();
}

void SdlGetWindowRect(HostRect* out) {
  int x = 0, y = 0, w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowPosition(g_sdl.window, &x, &y);
  SDL_GetWindowSize(g_sdl.window, &w, &h);
  SDL_GetWindowBordersSize(g_sdl.window, &top, &left, &bottom, &right);
  *out = HostRect{x - left, y - top, x + w + right, y + h + bottom};
}

void SdlClientToScreen(int* x, int* y) {
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(g_sdl.window, &wx, &wy);
  ClientToWindow(x, y);
  *x += wx;
  *y += wy;
}

void SdlSetFocus() { SDL_RaiseWindow(g_sdl.window); }

void SdlWarpPointer(int x, int y) {
  int wx = x, wy = y;
  ClientToWindow(&wx, &wy);
  SDL_WarpMouseInWindow(g_sdl.window, wx, wy);
  Host.window.pointerX = x;
  Host.window.pointerY = y;
}

void SdlSetCapture(int on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

void SdlUpdateCursor() {
  int visible = Host.window.cursorCount >= 0 && Host.window.cursorShape != HC_NONE;
  if (visible) SDL_SetCursor(Host.window.cursorShape == HC_WAIT ? g_sdl.wait : g_sdl.arrow);
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlMessageBox(const char* title, const char* text) {
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, g_sdl.window) != 0)
    PrintMessageBox(title, text);
}

// The image goes straight to the window's surface when the window shows it unscaled: a window
// (never full screen, where the display's mode decides) whose pixels are the image's size.
int ShowsImageDirectly(const HostImage& image) {
  return !Host.window.fullScreen && g_sdl.outputW == image.width && g_sdl.outputH == image.height &&
         g_sdl.windowW == g_sdl.outputW && g_sdl.windowH == g_sdl.outputH;
}

// The 8-bit pixels of rectangle r (its first pixel at `first`) as RGB888 through the palette
// (grey without one), into g_sdl.expanded.
void ExpandIndexed(const HostImage& image, const uint8_t* first, const SDL_Rect& r) {
  g_sdl.expanded.resize(static_cast<size_t>(r.w) * r.h);
  for (int y = 0; y < r.h; y++) {
    const uint8_t* row = first + static_cast<size_t>(y) * image.pitch;
    uint32_t* out = &g_sdl.expanded[static_cast<size_t>(y) * r.w];
    for (int x = 0; x < r.w; x++) {
      const uint8_t* c = image.palette ? image.palette + row[x] * 3 : nullptr;
      out[x] = c ? (uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2]) : (uint32_t{row[x]} * 0x010101u);
    }
  }
}

// Copies one rectangle of the image into the window surface (8-bit pixels through the palette).
// False when the surface cannot take it.
bool CopyToSurface(SDL_Surface* surface, const HostImage& image, const SDL_Rect& r) {
  const int bpp = BytesPerPixel(image.format);
  const uint8_t* first = image.pixels + static_cast<size_t>(r.y) * image.pitch + static_cast<size_t>(r.x) * bpp;
  uint8_t* out = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(r.y) * surface->pitch +
                 static_cast<size_t>(r.x) * surface->format->BytesPerPixel;
  if (image.format != HPF_INDEXED8)
    return SDL_ConvertPixels(r.w, r.h, TextureFormatOf(image.format), first, image.pitch, surface->format->format, out,
                             surface->pitch) == 0;
  ExpandIndexed(image, first, r);
  return SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, g_sdl.expanded.data(), r.w * 4, surface->format->format, out,
                           surface->pitch) == 0;
}

// Changed rectangle i of the image, clipped to the image; false when nothing of it is left.
bool ChangedRectInImage(const HostImage& image, int i, SDL_Rect* out) {
  const HostRect& c = image.changed[i];
  const int left = c.left < 0 ? 0 : c.left, top = c.top < 0 ? 0 : c.top;
  const int right = c.right > image.width ? image.width : c.right;
  const int bottom = c.bottom > image.height ? image.height : c.bottom;
  if (right <= left || bottom <= top) return false;
  *out = SDL_Rect{left, top, right - left, bottom - top};
  return true;
}

// The changed rectangles (all of the image when whole) into the window surface, and only they
// shown. False when the window has no surface of the image's size, for the renderer to draw.
bool PresentToSurface(const HostImage& image, int whole) {
  SDL_Surface* surface = SDL_GetWindowSurface(g_sdl.window);
  if (!surface || surface->w != image.width || surface->h != image.height) return false;
  if (!g_sdl.direct) whole = 1;  // the surface held nothing of the image yet
  std::vector<SDL_Rect> rects;
  if (whole) {
    rects.push_back(SDL_Rect{0, 0, image.width, image.height});
  } else {
    SDL_Rect r;
    for (int i = 0; i < image.changedCount; i++)
      if (ChangedRectInImage(image, i, &r)) rects.push_back(r);
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  bool copied = true;
  for (const SDL_Rect& r : rects) copied = copied && CopyToSurface(surface, image, r);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!copied) return false;
  g_sdl.direct = 1;
  if (g_sdl.repaint) {
    rects.assign(1, SDL_Rect{0, 0, image.width, image.height});
    g_sdl.repaint = 0;
  }
  if (!rects.empty()) {
    SDL_UpdateWindowSurfaceRects(g_sdl.window, rects.data(), static_cast<int>(rects.size()));
    Host.windowDrawCount++;
  }
  return true;
}

// Copies one rectangle of the image into the texture (8-bit pixels through the palette).
void Upload(const HostImage& image, const SDL_Rect& r) {
  const int bpp = BytesPerPixel(image.format);
  const uint8_t* first = image.pixels + static_cast<size_t>(r.y) * image.pitch + static_cast<size_t>(r.x) * bpp;
  if (image.format != HPF_INDEXED8) {
    SDL_UpdateTexture(g_sdl.texture, &r, first, image.pitch);
    return;
  }
  ExpandIndexed(image, first, r);
  SDL_UpdateTexture(g_sdl.texture, &r, g_sdl.expanded.data(), r.w * 4);
}

void SdlPresent(const HostImage& image) {
  if (!g_sdl.renderer) return;
  const uint32_t format = TextureFormatOf(image.format);
  int whole = image.changed == nullptr;
  if (!g_sdl.texture || g_sdl.textureFormat != format || g_sdl.textureW != image.width ||
      g_sdl.textureH != image.height) {
    if (g_sdl.texture) SDL_DestroyTexture(g_sdl.texture);
    g_sdl.texture = SDL_CreateTexture(g_sdl.renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                      image.width, image.height);
    g_sdl.textureFormat = format;
    g_sdl.textureW = image.width;
    g_sdl.textureH = image.height;
    if (!g_sdl.texture) return;
    whole = 1;
    g_sdl.paletteKnown = 0;
    UpdateOutputSize();
  }
  if (image.format == HPF_INDEXED8) {
    // A new palette changes every pixel.
    const uint8_t* palette = image.palette;
    if (palette && (!g_sdl.paletteKnown || std::memcmp(g_sdl.palette, palette, 768) != 0)) {
      std::memcpy(g_sdl.palette, palette, 768);
      g_sdl.paletteKnown = 1;
      whole = 1;
    }
  }
  int uploaded = 0;
  if (whole) {
    Upload(image, SDL_Rect{0, 0, image.width, image.height});
    uploaded = 1;
  } else {
    SDL_Rect r;
    for (int i = 0; i < image.changedCount; i++) {
      if (!ChangedRectInImage(image, i, &r)) continue;
      Upload(image, r);
      uploaded++;
    }
  }
  if (ShowsImageDirectly(image) && PresentToSurface(image, whole)) return;
  if (uploaded || g_sdl.repaint || g_sdl.direct) DrawWindowByRenderer();
}

int SdlSetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
  return SDL_SetWindowGammaRamp(g_sdl.window, red, green, blue) == 0;
}

int SdlGetDesktopBits() {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 32;
  int bits = SDL_BITSPERPIXEL(mode.format);
  return bits == 16 ? 16 : bits == 8 ? 8 : 32;
}

int SdlQueueInputUpTo(int) { return 0; }  // the player's input comes as it comes

int64_t SdlGetCounter() { return MonotonicNs(); }

void SdlSleep(int ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The counter is the monotonic clock in nanoseconds, so the deadline is one for the kernel's
// absolute sleep; the sleep's overshoot is covered by spinning, and the margin it leaves
// follows what the sleeps really overshoot.
void SdlSleepUntil(int64_t deadline) {
  const int64_t wake = deadline - g_spinMarginNs;
  if (MonotonicNs() < wake) {
    timespec ts{static_cast<time_t>(wake / 1000000000), static_cast<long>(wake % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    const int64_t overshoot = MonotonicNs() - wake;
    // Widen at once to what was seen (with room), narrow slowly.
    int64_t margin = g_spinMarginNs - g_spinMarginNs / 16;
    if (overshoot + overshoot / 2 > margin) margin = overshoot + overshoot / 2;
    g_spinMarginNs = margin < SPIN_MARGIN_MIN_NS ? SPIN_MARGIN_MIN_NS
                   : margin > SPIN_MARGIN_MAX_NS ? SPIN_MARGIN_MAX_NS : margin;
  }
  while (MonotonicNs() < deadline) CpuRelax();
}

uint64_t SdlGetFileTime() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return 116444736000000000ull + static_cast<uint64_t>(ts.tv_sec) * 10000000ull +
         static_cast<uint64_t>(ts.tv_nsec) / 100;
}

int SdlIsCdromDrive(const char*) { return 0; }  // there are no drive letters here

void SdlReportEnd() {}

}  // namespace

const HostBackend SdlBackend = {
    "sdl",
    SdlStart,
    SdlStop,
    SdlCreateWindow,
    SdlDestroyWindow,
    SdlHideWindow,
    SdlSetClientSize,
    SdlGetWindowRect,
    SdlClientToScreen,
    SdlSetFocus,
    SdlPumpEvents,
    SdlQueueInputUpTo,
    SdlWarpPointer,
    SdlSetCapture,
    SdlUpdateCursor,
    SdlMessageBox,
    SdlOpenAux,
    SdlCloseAux,
    SdlSizeAux,
    SdlShowAux,
    SdlGetScreenSize,
    SdlGetDesktopBits,
    SdlPresent,
    SdlSetGammaRamp,
    1000000000,
    SdlGetCounter,
    SdlSleep,
    SdlSleepUntil,
    SdlGetFileTime,
    SdlIsCdromDrive,
    SdlReportEnd,
    &SdlSound,
};
