// The SDL2 backend: a real window, its events as host messages, and the presented image drawn
// through a streaming texture scaled to the window.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/host_internal.h"

namespace {

struct SdlState {
  int videoStarted = 0;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  uint32_t textureFormat = 0;
  int textureW = 0, textureH = 0;
  SDL_Cursor* arrow = nullptr;
  SDL_Cursor* wait = nullptr;
  int closeSent = 0;
  std::vector<uint32_t> expanded;  // 8-bit frames with the palette applied
};
SdlState g_sdl;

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

uint32_t ModifiersOf(uint16_t mod) {
  uint32_t m = 0;
  if (mod & KMOD_CTRL) m |= HOST_MOD_CTRL;
  if (mod & KMOD_SHIFT) m |= HOST_MOD_SHIFT;
  if (mod & KMOD_ALT) m |= HOST_MOD_ALT;
  return m;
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
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
      next.type == SDL_TEXTINPUT) {
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    character = TextToWindows1250(next.text.text);
  }
  QueueKey(scan, character, ModifiersOf(key.keysym.mod));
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
  QueuePointer(type, b.x, b.y);
}

void TranslateWindowEvent(const SDL_WindowEvent& w) {
  HostWindowState& s = Host.window;
  switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      s.focused = w.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      HostMessage m = MakeMessage(HM_ACTIVATE);
      m.activating = s.focused;
      m.minimised = (SDL_GetWindowFlags(g_sdl.window) & SDL_WINDOW_MINIMIZED) != 0;
      QueuePush(m);
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: {
      s.minimised = w.event == SDL_WINDOWEVENT_MINIMIZED;
      HostMessage m = MakeMessage(HM_SIZE);
      m.sizeType = w.event == SDL_WINDOWEVENT_MINIMIZED ? HS_MINIMISED
                 : w.event == SDL_WINDOWEVENT_MAXIMIZED ? HS_MAXIMISED : HS_RESTORED;
      QueuePush(m);
      break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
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

void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: TranslateKey(e.key); break;
    case SDL_MOUSEMOTION: QueuePointer(HM_MOUSEMOVE, e.motion.x, e.motion.y); break;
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

}  // namespace

int SdlCreateWindow(const char* title, int fullScreen, int width, int height) {
  if (!g_sdl.videoStarted) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "Cannot start the SDL video: %s\n", SDL_GetError());
      return 0;
    }
    g_sdl.videoStarted = 1;
  }
  uint32_t flags = fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE;
  g_sdl.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                  height, flags);
  if (!g_sdl.window) {
    std::fprintf(stderr, "Cannot create the window: %s\n", SDL_GetError());
    return 0;
  }
  g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, 0);
  if (!g_sdl.renderer) g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, SDL_RENDERER_SOFTWARE);
  if (!g_sdl.renderer) {
    std::fprintf(stderr, "Cannot draw into the window: %s\n", SDL_GetError());
    SDL_DestroyWindow(g_sdl.window);
    g_sdl.window = nullptr;
    return 0;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_RenderSetLogicalSize(g_sdl.renderer, width, height);
  g_sdl.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  g_sdl.wait = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
  g_sdl.closeSent = 0;
  SDL_StartTextInput();
  SDL_RaiseWindow(g_sdl.window);
  return 1;
}

void SdlDestroyWindow() {
  if (g_sdl.texture) SDL_DestroyTexture(g_sdl.texture);
  if (g_sdl.renderer) SDL_DestroyRenderer(g_sdl.renderer);
  if (g_sdl.window) SDL_DestroyWindow(g_sdl.window);
  if (g_sdl.arrow) SDL_FreeCursor(g_sdl.arrow);
  if (g_sdl.wait) SDL_FreeCursor(g_sdl.wait);
  int started = g_sdl.videoStarted;
  g_sdl = SdlState{};
  g_sdl.videoStarted = started;
}

void SdlQuit() {
  SdlDestroyWindow();
  if (g_sdl.videoStarted) SDL_Quit();
  g_sdl.videoStarted = 0;
}

void SdlHideWindow() {
  if (g_sdl.window) SDL_HideWindow(g_sdl.window);
}

void SdlPumpEvents(int wait) {
  if (!g_sdl.videoStarted) return;
  SDL_Event e;
  if (wait && SDL_WaitEventTimeout(&e, 100) == 1) Translate(e);
  while (SDL_PollEvent(&e) == 1) Translate(e);
}

void SdlSetClientSize(int width, int height) {
  if (!g_sdl.window) return;
  if (!Host.window.fullScreen) SDL_SetWindowSize(g_sdl.window, width, height);
  SDL_RenderSetLogicalSize(g_sdl.renderer, width, height);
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
  *x += wx;
  *y += wy;
}

void SdlSetFocus() { SDL_RaiseWindow(g_sdl.window); }

void SdlWarpPointer(int x, int y) {
  // The renderer scales to the logical size; the warp takes window pixels.
  int w = 0, h = 0;
  SDL_GetWindowSize(g_sdl.window, &w, &h);
  int lw = Host.window.width > 0 ? Host.window.width : 1;
  int lh = Host.window.height > 0 ? Host.window.height : 1;
  SDL_WarpMouseInWindow(g_sdl.window, x * w / lw, y * h / lh);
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
    std::fprintf(stderr, "%s: %s\n", title, text);
}

void SdlPresent(const HostImage& image) {
  if (!g_sdl.renderer) return;
  uint32_t format = TextureFormatOf(image.format);
  if (!g_sdl.texture || g_sdl.textureFormat != format || g_sdl.textureW != image.width ||
      g_sdl.textureH != image.height) {
    if (g_sdl.texture) SDL_DestroyTexture(g_sdl.texture);
    g_sdl.texture = SDL_CreateTexture(g_sdl.renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                      image.width, image.height);
    g_sdl.textureFormat = format;
    g_sdl.textureW = image.width;
    g_sdl.textureH = image.height;
    if (!g_sdl.texture) return;
  }
  if (image.format == HPF_INDEXED8) {
    g_sdl.expanded.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; y++) {
      const uint8_t* row = image.pixels + static_cast<size_t>(y) * image.pitch;
      uint32_t* out = &g_sdl.expanded[static_cast<size_t>(y) * image.width];
      for (int x = 0; x < image.width; x++) {
        const uint8_t* c = image.palette ? image.palette + row[x] * 3 : nullptr;
        out[x] = c ? (uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2])
                   : (uint32_t{row[x]} * 0x010101u);
      }
    }
    SDL_UpdateTexture(g_sdl.texture, nullptr, g_sdl.expanded.data(), image.width * 4);
  } else {
    SDL_UpdateTexture(g_sdl.texture, nullptr, image.pixels, image.pitch);
  }
  SDL_SetRenderDrawColor(g_sdl.renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_sdl.renderer);
  SDL_RenderCopy(g_sdl.renderer, g_sdl.texture, nullptr, nullptr);
  SDL_RenderPresent(g_sdl.renderer);
}

int SdlSetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
  return g_sdl.window && SDL_SetWindowGammaRamp(g_sdl.window, red, green, blue) == 0;
}

int SdlGetDesktopBits() {
  SDL_DisplayMode mode;
  if (!g_sdl.videoStarted || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 32;
  int bits = SDL_BITSPERPIXEL(mode.format);
  return bits == 16 ? 16 : bits == 8 ? 8 : 32;
}
