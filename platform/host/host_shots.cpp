// Presented frames: the headless backend keeps the last one (copying what changed when the image
// says so), QIRN_SHOTS writes them as PNG.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/host_internal.h"

namespace {

// The last presented frame, headless: kept as presented (a plain row copy per present) and
// turned into R, G, B only when asked for, so presenting costs no conversion.
struct ShotState {
  // Rows are packed with no padding, so the pitch of the kept image is width times bytes per
  // pixel, whatever the pitch of the presented one was.
  std::vector<uint8_t> raw;
  uint8_t palette[768] = {};
  HostImage image = {};
  bool kept = false;
  std::vector<uint8_t> rgb;
  // Cleared by each KeepPresentedFrame and set once rgb has been rebuilt, so repeated reads of one
  // frame convert it once.
  bool rgbCurrent = false;
};
ShotState g_shots;

// The top bits are repeated in the low ones so that the full range is reached: 31 gives 248 | 7 =
// 255, and 0 stays 0.
uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>(v << 3 | v >> 2); }
uint8_t Expand6(uint32_t v) { return static_cast<uint8_t>(v << 2 | v >> 4); }

int IsListed(int frame) {
  if (Host.shotAll) return 1;
  for (int i = 0; i < Host.shotFrameCount; i++)
    if (Host.shotFrames[i] == frame) return 1;
  return 0;
}

void WritePng(const char* path, const HostImage& image) {
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::fprintf(stderr, "shots: cannot write %s\n", path);
    return;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Constructed before setjmp, so a jump back from libpng finds it alive and the early return
  // frees it.
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
  // libpng reports an error by jumping back to this setjmp, so a failure in any png call below
  // also ends in this branch, which releases the structs and closes the file.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::fprintf(stderr, "shots: cannot write %s\n", path);
    return;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; y++) {
    ConvertRowToRgb(image, y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

}  // namespace

// Writes width * 3 bytes to out; the caller provides the room and keeps y within the image.
void ConvertRowToRgb(const HostImage& image, int y, uint8_t* out) {
  const uint8_t* row = image.pixels + static_cast<size_t>(y) * image.pitch;
  for (int x = 0; x < image.width; x++, out += 3) {
    switch (image.format) {
      case HPF_INDEXED8: {
        uint8_t i = row[x];
        if (image.palette) {
          out[0] = image.palette[i * 3];
          out[1] = image.palette[i * 3 + 1];
          out[2] = image.palette[i * 3 + 2];
        } else {
          // Without a palette the index itself serves as a grey level.
          out[0] = out[1] = out[2] = i;
        }
        break;
      }
      case HPF_RGB565: {
        // The low byte comes first: bytes 0x00, 0xF8 form 0xF800, whose red field is 31 and
        // expands to 255.
        uint32_t p = row[x * 2] | uint32_t{row[x * 2 + 1]} << 8;
        out[0] = Expand5(p >> 11 & 31);
        out[1] = Expand6(p >> 5 & 63);
        out[2] = Expand5(p & 31);
        break;
      }
      case HPF_RGB555: {
        uint32_t p = row[x * 2] | uint32_t{row[x * 2 + 1]} << 8;
        out[0] = Expand5(p >> 10 & 31);
        out[1] = Expand5(p >> 5 & 31);
        out[2] = Expand5(p & 31);
        break;
      }
      default:  // bytes B, G, R, x
        out[0] = row[x * 4 + 2];
        out[1] = row[x * 4 + 1];
        out[2] = row[x * 4];
        break;
    }
  }
}

void KeepPresentedFrame(const HostImage& image) {
  const int bytes = image.format == HPF_INDEXED8 ? 1 : (image.format == HPF_RGB565 || image.format == HPF_RGB555) ? 2 : 4;
  const size_t rowBytes = static_cast<size_t>(image.width) * bytes;
  // An image of the kept one's shape that tells what changed: only that is copied.
  const bool update = g_shots.kept && image.changed && g_shots.image.width == image.width &&
                      g_shots.image.height == image.height && g_shots.image.format == image.format;
  if (update) {
    for (int i = 0; i < image.changedCount; i++) {
      const HostRect& c = image.changed[i];
      // Rectangles are clipped to the image, with right and bottom exclusive: left -5 and right 10
      // copy pixels 0 to 9. The left < right test keeps an empty rectangle from giving a negative
      // length, which would become huge as size_t.
      const int left = std::max(c.left, 0), right = std::min(c.right, image.width);
      for (int y = std::max(c.top, 0); y < std::min(c.bottom, image.height) && left < right; y++)
        std::memcpy(&g_shots.raw[rowBytes * y + static_cast<size_t>(left) * bytes],
                    image.pixels + static_cast<size_t>(y) * image.pitch + static_cast<size_t>(left) * bytes,
                    static_cast<size_t>(right - left) * bytes);
    }
  } else {
    g_shots.raw.resize(rowBytes * image.height);
    for (int y = 0; y < image.height; y++)
      std::memcpy(&g_shots.raw[rowBytes * y], image.pixels + static_cast<size_t>(y) * image.pitch, rowBytes);
  }
  // The struct copy brings in the caller's pointers, so those to pixels, palette and change list
  // are then replaced or cleared; the kept frame must not depend on the caller's memory.
  g_shots.image = image;
  g_shots.image.changed = nullptr;
  g_shots.image.changedCount = 0;
  // Taken after the resize above, which may have moved the buffer.
  g_shots.image.pixels = g_shots.raw.data();
  g_shots.image.pitch = static_cast<int32_t>(rowBytes);
  if (image.palette) {
    // Reads 768 bytes, so a palette must hold all 256 entries of three bytes.
    std::memcpy(g_shots.palette, image.palette, sizeof g_shots.palette);
    g_shots.image.palette = g_shots.palette;
  }
  g_shots.kept = true;
  g_shots.rgbCurrent = false;
}

void WriteShotIfListed(const HostImage& image) {
  // An empty shotDir turns the shots off.
  if (!Host.shotDir[0] || !IsListed(Host.frame)) return;
  char path[HOST_PATH_SIZE + 32];
  std::snprintf(path, sizeof path, "%s/frame-%05d.png", Host.shotDir, Host.frame);
  WritePng(path, image);
}

void ResetShots() { g_shots = ShotState{}; }

// Returns nullptr, leaving width and height untouched, until a frame has been kept. The pixels
// belong to g_shots: ResetShots or a later conversion may free or overwrite them.
const uint8_t* HostGetPresentedRgb(int* width, int* height) {
  if (!g_shots.kept) return nullptr;
  const HostImage& image = g_shots.image;
  if (!g_shots.rgbCurrent) {
    g_shots.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; y++)
      ConvertRowToRgb(image, y, &g_shots.rgb[static_cast<size_t>(y) * image.width * 3]);
    g_shots.rgbCurrent = true;
  }
  *width = image.width;
  *height = image.height;
  return g_shots.rgb.data();
}
