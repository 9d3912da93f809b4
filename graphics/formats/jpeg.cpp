// JPEG pictures: the library's decompression with one shared error manager whose exit reports
// and jumps back to the engine call that started the library, and our own source manager that
// reads through the data-file layer, so group members decode too.
#include "graphics/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "core/diagnostics.h"
#include "data/groupfile.h"
#include "graphics/formats/formats.h"
#include "platform/display.h"

namespace {

constexpr size_t JPEG_SOURCE_BLOCK = 4096;
constexpr int JPEG_MESSAGE_SIZE = 200;
// Scanlines asked of the library at once: one at a time makes its 2 x 2 upsampler produce its
// row pairs into a spare row and copy them out again.
constexpr int JPEG_ROWS_AT_ONCE = 16;

struct JpegSource {
  jpeg_source_mgr pub;
  FILE* file;
  bool started;
  JOCTET buffer[JPEG_SOURCE_BLOCK];
};

}  // namespace

struct JpegDecoder {
  jpeg_decompress_struct cinfo;
  JpegSource source;
  jmp_buf exitJump;
  uint8_t* outputBuffer;  // JPEG_ROWS_AT_ONCE rows of the library's output when ours is converted from it
  int space;
};

namespace {

jpeg_error_mgr SharedErrorManager;
bool SharedErrorManagerReady = false;
uint8_t LumaTable[256];
uint8_t ChromaTable[256];
bool YuyTablesReady = false;

void BuildYuyTables() {
  for (int v = 0; v < 256; v++) {
    LumaTable[v] = static_cast<uint8_t>(v * 219 / 255 + 16);
    ChromaTable[v] = static_cast<uint8_t>((v - 127) * 112 / 127 + 128);
  }
  YuyTablesReady = true;
}

void ReportJpegError(j_common_ptr cinfo) {
  char text[JPEG_MESSAGE_SIZE];
  cinfo->err->format_message(cinfo, text);
  ReportError("JPEG ERROR: %s\n", text);
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  ReportJpegError(cinfo);
  JpegDecoder* d = static_cast<JpegDecoder*>(cinfo->client_data);
  std::longjmp(d->exitJump, 1);
}

void JpegOutputMessage(j_common_ptr cinfo) {
  char text[JPEG_MESSAGE_SIZE];
  cinfo->err->format_message(cinfo, text);
  Log(LOG_WARNING, "JPEG: %s\n", text);
}

jpeg_error_mgr* GetSharedErrorManager() {
  if (!SharedErrorManagerReady) {
    jpeg_std_error(&SharedErrorManager);
    SharedErrorManager.error_exit = JpegErrorExit;
    SharedErrorManager.output_message = JpegOutputMessage;
    SharedErrorManagerReady = true;
  }
  return &SharedErrorManager;
}

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  JpegSource* s = reinterpret_cast<JpegSource*>(cinfo->src);
  size_t n = ReadDataFile(s->buffer, 1, JPEG_SOURCE_BLOCK, s->file);
  if (n == 0) {
    // A file that ends before its image does is damaged: the load fails.
    if (!s->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }
  s->started = true;
  s->pub.next_input_byte = s->buffer;
  s->pub.bytes_in_buffer = n;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  JpegSource* s = reinterpret_cast<JpegSource*>(cinfo->src);
  if (count <= 0) return;
  while (count > static_cast<long>(s->pub.bytes_in_buffer)) {
    count -= static_cast<long>(s->pub.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  s->pub.next_input_byte += count;
  s->pub.bytes_in_buffer -= count;
}

void TermSource(j_decompress_ptr) {}

[[noreturn]] void RaiseConversionError(JpegDecoder* d) {
  d->cinfo.err->msg_code = JERR_CONVERSION_NOTIMPL;
  d->cinfo.err->error_exit(reinterpret_cast<j_common_ptr>(&d->cinfo));
  std::abort();  // not reached: the error exit jumps
}

// Checks the pairing of image and output space and sets the library's space for it.
void ApplyOutputSpace(JpegDecoder* d) {
  jpeg_decompress_struct& c = d->cinfo;
  J_COLOR_SPACE image = c.jpeg_color_space;
  switch (d->space) {
    case JOS_GRAYSCALE:
      if (image != JCS_GRAYSCALE && image != JCS_YCbCr) RaiseConversionError(d);
      c.out_color_space = JCS_GRAYSCALE;
      break;
    case JOS_RGB:
      if (image != JCS_GRAYSCALE && image != JCS_YCbCr) RaiseConversionError(d);
      c.out_color_space = JCS_EXT_BGRX;
      break;
    case JCS_RGB565_OUT:
      if (image != JCS_YCbCr && image != JCS_RGB) RaiseConversionError(d);
      c.out_color_space = JCS_EXT_BGRX;  // packed by us: faster than the library's 5-6-5 path
      break;
    case JCS_RGB555_OUT:
      if (image != JCS_YCbCr && image != JCS_RGB) RaiseConversionError(d);
      c.out_color_space = JCS_EXT_BGRX;
      break;
    case JCS_BGRX32_OUT:
      if (image != JCS_YCbCr) RaiseConversionError(d);
      c.out_color_space = JCS_EXT_BGRX;
      break;
    case JCS_YUY2_OUT: {
      const jpeg_component_info* k = c.comp_info;
      bool sampled = c.num_components == 3 && image == JCS_YCbCr && k[0].h_samp_factor == 2 &&
                     k[0].v_samp_factor >= 1 && k[0].v_samp_factor <= 2 && k[1].h_samp_factor == 1 &&
                     k[1].v_samp_factor == 1 && k[2].h_samp_factor == 1 && k[2].v_samp_factor == 1;
      if (!sampled) RaiseConversionError(d);
      c.out_color_space = JCS_YCbCr;
      break;
    }
    default: break;  // the library's own default
  }
}

void ConvertRow(JpegDecoder* d, const uint8_t* src, uint8_t* dst) {
  int w = static_cast<int>(d->cinfo.output_width);
  if (d->space == JCS_RGB565_OUT) {
    ConvertBgrxRowTo16(reinterpret_cast<uint16_t*>(dst), src, w, true);
    return;
  }
  if (d->space == JCS_RGB555_OUT) {
    ConvertBgrxRowTo16(reinterpret_cast<uint16_t*>(dst), src, w, false);
    return;
  }
  // YUY2: for each pair Y'0, Cb', Y'1, Cr'; chroma is replicated, so the pair's first pixel holds it.
  int x = 0;
  for (; x + 1 < w; x += 2) {
    const uint8_t* p = src + 3 * x;
    dst[2 * x] = LumaTable[p[0]];
    dst[2 * x + 1] = ChromaTable[p[1]];
    dst[2 * x + 2] = LumaTable[p[3]];
    dst[2 * x + 3] = ChromaTable[p[2]];
  }
  if (x < w) {  // an odd width: the last pixel gets Y' and Cb' within its own two bytes
    const uint8_t* p = src + 3 * x;
    dst[2 * x] = LumaTable[p[0]];
    dst[2 * x + 1] = ChromaTable[p[1]];
  }
}

}  // namespace

uint8_t YuyLuma(uint8_t v) {
  if (!YuyTablesReady) BuildYuyTables();
  return LumaTable[v];
}
uint8_t YuyChroma(uint8_t v) {
  if (!YuyTablesReady) BuildYuyTables();
  return ChromaTable[v];
}

JpegDecoder* CreateJpegDecoder() {
  // Kept in memory across the error exit's long jump.
  JpegDecoder* volatile d = static_cast<JpegDecoder*>(std::calloc(1, sizeof(JpegDecoder)));
  if (!d) return nullptr;
  d->cinfo.err = GetSharedErrorManager();
  d->cinfo.client_data = d;
  if (setjmp(d->exitJump)) {
    std::free(d);
    return nullptr;
  }
  jpeg_create_decompress(&d->cinfo);
  return d;
}

void SetJpegSource(JpegDecoder* d, FILE* file) {
  JpegSource* s = &d->source;
  s->file = file;
  s->started = false;
  s->pub.init_source = InitSource;
  s->pub.fill_input_buffer = FillInputBuffer;
  s->pub.skip_input_data = SkipInputData;
  s->pub.resync_to_restart = jpeg_resync_to_restart;
  s->pub.term_source = TermSource;
  s->pub.bytes_in_buffer = 0;
  s->pub.next_input_byte = nullptr;
  d->cinfo.src = &s->pub;
}

int ReadJpegHeader(JpegDecoder* d, int yuy2) {
  if (setjmp(d->exitJump)) {
    jpeg_abort_decompress(&d->cinfo);
    return 1;
  }
  jpeg_read_header(&d->cinfo, TRUE);
  d->cinfo.dct_method = JDCT_IFAST;
  d->cinfo.do_fancy_upsampling = FALSE;
  d->cinfo.do_block_smoothing = FALSE;
  d->space = 0;
  if (yuy2) d->space = JCS_YUY2_OUT;
  return 0;
}

void SetJpegOutputDepth(JpegDecoder* d, int bits) {
  switch (bits) {
    case 16: d->space = DisplayUses565() ? JCS_RGB565_OUT : JCS_RGB555_OUT; break;
    case 24: d->space = JOS_RGB; break;
    case 32: d->space = JCS_BGRX32_OUT; break;
    default: break;
  }
}

int StartJpeg(JpegDecoder* d) {
  if (setjmp(d->exitJump)) {
    jpeg_abort_decompress(&d->cinfo);
    return 1;
  }
  if (!YuyTablesReady) BuildYuyTables();
  ApplyOutputSpace(d);
  jpeg_start_decompress(&d->cinfo);
  if (d->space == JCS_RGB565_OUT || d->space == JCS_RGB555_OUT || d->space == JCS_YUY2_OUT) {
    size_t rows = static_cast<size_t>(d->cinfo.output_width) * d->cinfo.output_components * JPEG_ROWS_AT_ONCE;
    std::free(d->outputBuffer);
    d->outputBuffer = static_cast<uint8_t*>(std::malloc(rows ? rows : 1));
    if (!d->outputBuffer) ERREXIT1(&d->cinfo, JERR_OUT_OF_MEMORY, 0);
  }
  return 0;
}

int DecodeJpegToBuffer(JpegDecoder* d, uint8_t* destination, int pitch) {
  if (setjmp(d->exitJump)) {
    jpeg_abort_decompress(&d->cinfo);
    return 1;
  }
  bool converted = d->space == JCS_RGB565_OUT || d->space == JCS_RGB555_OUT || d->space == JCS_YUY2_OUT;
  const size_t rowBytes = static_cast<size_t>(d->cinfo.output_width) * d->cinfo.output_components;
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    const JDIMENSION first = d->cinfo.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(JPEG_ROWS_AT_ONCE, d->cinfo.output_height - first);
    JSAMPROW rows[JPEG_ROWS_AT_ONCE];
    for (JDIMENSION i = 0; i < count; i++)
      rows[i] = converted ? d->outputBuffer + i * rowBytes : destination + static_cast<size_t>(first + i) * pitch;
    const JDIMENSION got = jpeg_read_scanlines(&d->cinfo, rows, count);
    if (got == 0) ERREXIT(&d->cinfo, JERR_INPUT_EOF);
    for (JDIMENSION i = 0; converted && i < got; i++)
      ConvertRow(d, d->outputBuffer + i * rowBytes, destination + static_cast<size_t>(first + i) * pitch);
  }
  return 0;
}

int DecodeJpegToWorkSurface(JpegDecoder* d) {
  int pitch = 0;
  uint8_t* surface = LockWorkSurface(&pitch);
  if (!surface) return 1;
  // A frame larger than the surface is refused before a row is written.
  int width = 0, height = 0, bits = 0;
  GetDisplaySize(&width, &height, &bits);
  const int64_t rowBytes = int64_t{d->cinfo.output_width} * GetJpegBytesPerPixel(d);
  if (rowBytes > pitch || static_cast<int64_t>(d->cinfo.output_height) > height) {
    UnlockWorkSurface();
    ReportError("JPEG ERROR: %s\n", "frame larger than the work surface");
    return 1;
  }
  int r = DecodeJpegToBuffer(d, surface, pitch);
  UnlockWorkSurface();
  return r;
}

int FinishJpeg(JpegDecoder* d) {
  if (setjmp(d->exitJump)) {
    jpeg_abort_decompress(&d->cinfo);
    return 1;
  }
  jpeg_finish_decompress(&d->cinfo);
  return 0;
}

void AbortJpeg(JpegDecoder* d) { jpeg_abort_decompress(&d->cinfo); }

void DestroyJpegDecoder(JpegDecoder* d) {
  if (!d) return;
  std::free(d->outputBuffer);
  jpeg_destroy_decompress(&d->cinfo);
  std::free(d);
}

int GetJpegWidth(const JpegDecoder* d) { return static_cast<int>(d->cinfo.image_width); }
int GetJpegHeight(const JpegDecoder* d) { return static_cast<int>(d->cinfo.image_height); }
int GetJpegOutputSpace(const JpegDecoder* d) { return d->space; }
int GetJpegBytesPerPixel(const JpegDecoder* d) {
  switch (d->space) {
    case JOS_GRAYSCALE: return 1;
    case JCS_RGB565_OUT:
    case JCS_RGB555_OUT:
    case JCS_YUY2_OUT: return 2;
    default: return 4;
  }
}

namespace {

// A picture's rows, several a call of the library: one at a time, a 2 x 2 subsampled picture
// would have the library make each pair of rows and copy the second out of a spare row. Rows
// of the library's B, G, R, x output are converted to 16 bits through a block of them that
// stays in the processor's cache. (Its rows start off a 16-byte boundary: into aligned rows the
// library's vector colour conversion writes past the caches, and they would be read back from
// memory.)
constexpr int JPEG_BLOCK_ROWS = 16;
constexpr size_t JPEG_BLOCK_ROW_OFFSET = 4;

int DecodeJpegPicture(JpegDecoder* d, uint8_t* destination, int pitch) {
  if (setjmp(d->exitJump)) {
    jpeg_abort_decompress(&d->cinfo);
    return 1;
  }
  jpeg_decompress_struct& c = d->cinfo;
  const bool packed16 = d->space == JCS_RGB565_OUT || d->space == JCS_RGB555_OUT;
  const size_t libraryRow = static_cast<size_t>(c.output_width) * c.output_components;
  const size_t blockRow = (libraryRow + 63) / 64 * 64;
  if (packed16) {
    std::free(d->outputBuffer);
    d->outputBuffer = static_cast<uint8_t*>(std::malloc(blockRow * JPEG_BLOCK_ROWS + 64));
    if (!d->outputBuffer) ERREXIT1(&c, JERR_OUT_OF_MEMORY, 0);
  }
  uint8_t* block = packed16 ? d->outputBuffer + (64 - reinterpret_cast<uintptr_t>(d->outputBuffer) % 64) % 64 +
                                  JPEG_BLOCK_ROW_OFFSET
                            : nullptr;
  while (c.output_scanline < c.output_height) {
    const JDIMENSION first = c.output_scanline;
    const JDIMENSION want = std::min<JDIMENSION>(JPEG_BLOCK_ROWS, c.output_height - first);
    JSAMPROW rows[JPEG_BLOCK_ROWS];
    for (JDIMENSION i = 0; i < want; i++)
      rows[i] = packed16 ? block + i * blockRow : destination + static_cast<size_t>(first + i) * pitch;
    const JDIMENSION got = jpeg_read_scanlines(&c, rows, want);
    if (got == 0) ERREXIT(&c, JERR_INPUT_EOF);
    if (packed16)
      for (JDIMENSION i = 0; i < got; i++)
        ConvertBgrxRowTo16(reinterpret_cast<uint16_t*>(destination + static_cast<size_t>(first + i) * pitch), rows[i],
                           static_cast<int>(c.output_width), d->space == JCS_RGB565_OUT);
  }
  return 0;
}

}  // namespace

int LoadJpeg(Picture* picture, FILE* file, int /*headerOnly*/) {
  picture->pixels = LoadArea;
  JpegDecoder* d = CreateJpegDecoder();
  if (!d) return 1;
  SetJpegSource(d, file);
  if (ReadJpegHeader(d, 0) != 0) {
    DestroyJpegDecoder(d);
    return 1;
  }
  int width = GetJpegWidth(d), height = GetJpegHeight(d);
  DescribeLoadedPicture(picture, width, height, GetScreenBits());
  // On an 8-bit display only a greyscale picture has an 8-bit form (its grey levels as indices).
  SetJpegOutputDepth(d, GetScreenBits());
  if (GetScreenBits() == 8) d->space = JOS_GRAYSCALE;
  bool refused = GetScreenBits() == 8 && d->cinfo.jpeg_color_space != JCS_GRAYSCALE;
  if (refused) {
    d->cinfo.err->msg_code = JERR_CONVERSION_NOTIMPL;
    ReportJpegError(reinterpret_cast<j_common_ptr>(&d->cinfo));
  }
  if (refused || !FitsLoadArea(width, height)) {
    DestroyJpegDecoder(d);
    return 1;
  }
  int r = StartJpeg(d);
  if (r == 0) r = DecodeJpegPicture(d, LoadArea, width * GetBytesPerPixel());
  if (r == 0) r = FinishJpeg(d);
  DestroyJpegDecoder(d);
  return r;
}
