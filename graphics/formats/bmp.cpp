// BMP pictures: the uncompressed reader (8-bit indices, the display's own depth, 24-bit
// converted while read), the colour-table reader and the 24-bit writer.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diagnostics.h"
#include "data/files.h"
#include "data/groupfile.h"
#include "graphics/formats/formats.h"

namespace {

// The biggest picture a BMP may claim when it gets a buffer of its own.
constexpr int64_t BMP_MAX_OWN_BYTES = int64_t{1} << 28;

bool ReadRowBytes(uint8_t* dst, size_t n, FILE* file) { return ReadDataFile(dst, 1, n, file) == n; }

// Zero or negative padding counts as success and leaves the file position alone.
bool SkipPadding(int64_t padding, FILE* file) {
  return padding <= 0 || SeekDataFile(file, padding, SEEK_CUR) == 0;
}

}  // namespace

// Stored rows are read in blocks of whole rows, bottom row first, and handed to emit(y, row);
// false on a short read (the rows before it have been handed over).
template <typename Emit>
bool ReadBmpRows(FILE* file, int height, size_t rowBytes, int64_t padding, Emit emit) {
  constexpr size_t kBlockBytes = 256 * 1024;
  // The caller's subtraction goes negative when the declared size gives less than a row of pixels.
  // The rows are then read back to back, and the cast to size_t below cannot wrap.
  if (padding < 0) padding = 0;
  // Here the scratch buffer holds one row of pixels and no gap, so its size does not grow with the
  // claimed padding.
  if (padding > 4096) {
    // A file whose size field claims long rows: row by row, seeking over the padding.
    uint8_t* row = GetDecoderScratch(rowBytes);
    if (!row) return false;
    for (int y = height - 1; y >= 0; y--) {
      if (!ReadRowBytes(row, rowBytes, file)) return false;
      emit(y, row);
      if (!SkipPadding(padding, file)) return false;
    }
    return true;
  }
  size_t stored = rowBytes + static_cast<size_t>(padding);
  // At least one row per block, even when a row is longer than the block. With 303 pixel bytes and
  // 1 of padding, stored is 304 and a block takes 262144 / 304 = 862 rows.
  size_t perBlock = std::max<size_t>(1, kBlockBytes / stored);
  uint8_t* block = GetDecoderScratch(perBlock * stored);
  if (!block) return false;
  for (int y = height - 1; y >= 0;) {
    size_t rows = std::min<size_t>(perBlock, static_cast<size_t>(y) + 1);
    bool last = rows == static_cast<size_t>(y) + 1;
    // The padding after the very last row is not asked for, so a file that ends with its last
    // pixel still loads.
    size_t want = rows * stored - (last ? static_cast<size_t>(padding) : 0);
    size_t got = ReadDataFile(block, 1, want, file);
    for (size_t i = 0; i < rows; i++) {
      // A row counts as read once its pixels have arrived, even without its padding. With stored
      // 304, rowBytes 303 and got 700, rows 0 and 1 are emitted (303 and 607 bytes needed) and row
      // 2 (911) ends the read.
      if (i * stored + rowBytes > got) return false;
      // The outer loop has no step of its own; y moves down here, once per emitted row.
      emit(y--, block + i * stored);
    }
    if (last && padding > 0) SkipPadding(padding, file);
  }
  return true;
}

// Returns 0 on success and 1 on failure, and leaves the file open for the caller. The pixels end
// up in the shared LoadArea, or in a malloc'd buffer when the picture does not fit there.
int LoadBmp(Picture* picture, FILE* file, int headerOnly) {
  picture->pixels = LoadArea;
  uint8_t fh[BMP_FILE_HEADER_SIZE];
  if (ReadDataFile(fh, 1, sizeof fh, file) != sizeof fh || fh[0] != 'B' || fh[1] != 'M') return 1;
  uint8_t ih[BMP_INFO_HEADER_SIZE];
  bool infoRead = ReadDataFile(ih, 1, sizeof ih, file) == sizeof ih;
  uint32_t compression = infoRead ? GetU32(ih + 16) : 0;
  int bits = infoRead ? GetU16(ih + 14) : 0;
  if (!infoRead || compression != 0) {
    Log(LOG_ALWAYS, "BMP not loaded compr:%d, depth:%d\n", static_cast<int>(compression), bits);
    return 1;
  }
  int screenBits = GetScreenBits();
  // 8-bit files and files of the display's own depth pass on every display, other depths only on a
  // 16- or 32-bit one. Depths that pass here but have no conversion are refused after the
  // header-only return, so their size can still be queried.
  if (!(bits == 8 || bits == screenBits || screenBits == 16 || screenBits == 32)) {
    Log(LOG_ALWAYS, "BMP not loaded compr:%d, depth:%d\n", static_cast<int>(compression), bits);
    return 1;
  }
  int32_t width = static_cast<int32_t>(GetU32(ih + 4));
  int32_t height = static_cast<int32_t>(GetU32(ih + 8));
  // Top-down files (negative height) and empty pictures are refused.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    Log(LOG_ERROR, "BMP not loaded: size %dx%d\n", width, height);
    return 1;
  }
  DescribeLoadedPicture(picture, width, height, bits == 8 ? 8 : screenBits);
  if (headerOnly) return 0;
  if (bits != 8 && bits != screenBits && bits != 24) {
    Log(LOG_ALWAYS, "BMP not loaded due unsupported depth conversion:%d->%d\n", bits, screenBits);
    return 1;
  }

  int64_t fileBytes = GetDataFileLength(file);
  // 64-bit, because 65535 x 65535 is 4294836225 and overflows an int.
  int64_t pixelBytes = static_cast<int64_t>(width) * height;
  int fileBpp = bits / 8;
  // An 8-bit picture larger than the screen is converted to the display's depth like any other
  // (its own buffer, the current palette).
  bool convert8 = false;
  if (!FitsLoadArea(width, height)) {
    int outBpp = bits == 8 && screenBits == 8 ? 1 : GetBytesPerPixel();
    int64_t bytes = pixelBytes * outBpp;
    int64_t stored = pixelBytes * fileBpp;
    // Both checks come before the allocation: the output is capped, and the file must be at least
    // as long as the pixels it claims. A 20000 x 20000 picture at 4 bytes per pixel needs 1.6
    // billion bytes and is refused.
    if (bytes > BMP_MAX_OWN_BYTES || stored > fileBytes) {
      Log(LOG_ERROR, "BMP not loaded: size %dx%d\n", width, height);
      return 1;
    }
    picture->pixels = static_cast<uint8_t*>(std::malloc(bytes));
    if (!picture->pixels) return 1;
    if (bits == 8 && screenBits != 8) {
      convert8 = true;
      // The depth was recorded as 8 above; it has to change before outBpp is worked out from it
      // below.
      picture->bits = screenBits;
    }
  }
  // For failures from here on: only a buffer allocated above is freed, never LoadArea.
  auto fail = [&]() {
    if (picture->pixels != LoadArea) {
      std::free(picture->pixels);
      picture->pixels = nullptr;
    }
    return 1;
  };

  if (bits == 8 && SeekDataFile(file, BMP_8BIT_PIXEL_OFFSET, SEEK_SET) != 0) return fail();
  uint32_t declaredSize = GetU32(fh + 2);
  uint32_t pixelOffset = GetU32(fh + 10);
  // The stored row length is derived from the header's sizes. For 101 x 50 at 24 bits, (15254 -
  // 54) / 50 = 304, less 303 pixel bytes, leaves a padding of 1. The height is known to be
  // positive here.
  int64_t rowLength = static_cast<uint32_t>(declaredSize - pixelOffset) / static_cast<uint32_t>(height);
  int64_t padding = rowLength - static_cast<int64_t>(width) * fileBpp;

  int outBpp = picture->bits / 8;
  size_t outRow = static_cast<size_t>(width) * outBpp;
  size_t rowBytes = static_cast<size_t>(width) * fileBpp;
  bool layout565 = DisplayUses565();
  uint8_t* px = picture->pixels;
  bool ok = ReadBmpRows(file, height, rowBytes, padding, [&](int y, const uint8_t* src) {
    uint8_t* dst = px + static_cast<size_t>(y) * outRow;
    // Tested before the plain copy, which would otherwise take these 8-bit rows as raw indices.
    if (convert8) {
      if (outBpp == 2)
        ConvertPaletteRowTo16(reinterpret_cast<uint16_t*>(dst), src, width, CurrentPalette);
      else
        ConvertPaletteRowTo32(dst, src, width, CurrentPalette);
    } else if (bits == 8 || bits == screenBits) {
      std::memcpy(dst, src, rowBytes);
    } else if (outBpp == 2) {
      ConvertBgr24RowTo16(reinterpret_cast<uint16_t*>(dst), src, width, layout565);
    } else {
      ConvertBgr24RowTo32(dst, src, width, 0x64);
    }
  });
  if (!ok) return fail();
  return 0;
}

// Fills 768 bytes at rgb and returns 0; on failure it returns 1 with rgb untouched. The full
// 1024-byte table must be present, so a shorter file fails.
int ReadBmpPalette(uint8_t* rgb, const char* name) {
  FILE* file = OpenDataFile(name, "rb");
  if (!file) return 1;
  uint8_t head[BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + 1024];
  bool ok = ReadDataFile(head, 1, BMP_FILE_HEADER_SIZE, file) == BMP_FILE_HEADER_SIZE && head[0] == 'B' && head[1] == 'M';
  ok = ok && ReadDataFile(head + BMP_FILE_HEADER_SIZE, 1, sizeof head - BMP_FILE_HEADER_SIZE, file) ==
                 sizeof head - BMP_FILE_HEADER_SIZE;
  CloseDataFile(file);
  if (!ok) return 1;
  const uint8_t* table = head + BMP_PALETTE_OFFSET;
  for (int i = 0; i < 256; i++) {
    // Table entries are four bytes, B, G, R and one unused, and become R, G, B: 10, 20, 30, 0 is
    // stored as 30, 20, 10.
    rgb[3 * i] = table[4 * i + 2];
    rgb[3 * i + 1] = table[4 * i + 1];
    rgb[3 * i + 2] = table[4 * i];
  }
  return 0;
}

// Returns 1 on success and 0 on failure, the reverse of LoadBmp. The vector is emptied first, so a
// refused picture leaves it empty. pitch is the distance in bytes between source rows.
int EncodePixelsBmp(const uint8_t* pixels, int pitch, int width, int height, int bits, std::vector<uint8_t>* file) {
  if (!file) return 0;
  file->clear();
  if (!pixels || width <= 0 || height <= 0) return 0;
  if (bits != 8 && bits != 16 && bits != 32) return 0;
  size_t rowBytes = static_cast<size_t>(width) * 3;
  std::vector<uint8_t>& out = *file;
  // The zero fill also sets the header fields not written below, such as the compression. 54 is
  // the 14-byte file header plus the 40-byte info header.
  out.assign(54 + rowBytes * height, 0);
  uint8_t* h = out.data();
  h[0] = 'B';
  h[1] = 'M';
  PutU32(h + 2, static_cast<uint32_t>(out.size()));
  PutU32(h + 10, 54);
  PutU32(h + 14, 40);
  PutU32(h + 18, width);
  PutU32(h + 22, height);
  PutU16(h + 26, 1);
  PutU16(h + 28, 24);
  bool layout565 = DisplayUses565();
  uint8_t* o = out.data() + 54;
  // The source is walked from its bottom row up, while o runs straight through the output.
  for (int y = height - 1; y >= 0; y--) {
    const uint8_t* src = pixels + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; x++, o += 3) {
      if (bits == 32) {
        o[0] = src[4 * x];
        o[1] = src[4 * x + 1];
        o[2] = src[4 * x + 2];
      } else if (bits == 16) {
        uint16_t p = static_cast<uint16_t>(src[2 * x] | (src[2 * x + 1] << 8));
        // Each channel moves to the top of its byte and its low bits stay zero. White in 5-6-5
        // (0xFFFF) becomes 248, 252, 248; in 5-5-5 all three are 248.
        o[0] = static_cast<uint8_t>((p & 0x1F) << 3);
        o[1] = static_cast<uint8_t>(layout565 ? (p & 0x7E0) >> 3 : (p & 0x3E0) >> 2);
        o[2] = static_cast<uint8_t>(layout565 ? (p & 0xF800) >> 8 : (p & 0x7C00) >> 7);
      } else {
        // 8-bit pixels (a thumbnail taken in an 8-bit mode) in the colours of the current palette.
        const uint8_t* c = CurrentPalette + src[x] * 3;
        // The palette holds R, G, B, the file B, G, R.
        o[0] = c[2];
        o[1] = c[1];
        o[2] = c[0];
      }
    }
  }
  return 1;
}

// The pixels are encoded in memory first, so a picture that cannot be encoded returns 0 before the
// file at path is touched.
int SavePixelsBmp(const char* path, const uint8_t* pixels, int pitch, int width, int height, int bits) {
  std::vector<uint8_t> out;
  if (!EncodePixelsBmp(pixels, pitch, width, height, bits, &out)) return 0;
  return ReplaceFileWithBytes(path, out.data(), out.size());
}

int SavePictureBmp(const Picture* picture, const char* path) {
  if (!picture || !picture->pixels) return 0;
  // A picture's rows follow each other without gaps: 100 pixels of 16 bits give a pitch of 200.
  int pitch = picture->width * (picture->bits / 8);
  return SavePixelsBmp(path, picture->pixels, pitch, picture->width, picture->height, picture->bits);
}
