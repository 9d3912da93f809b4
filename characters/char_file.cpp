// Character files: building a ".chr" from a ".def", loading, saving.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <strings.h>
#include <sys/stat.h>

#include "characters/character.h"
#include "core/bytes.h"
#include "core/diagnostics.h"
#include "core/keywords.h"
#include "graphics/crop.h"
#include "graphics/formats/formats.h"
#include "graphics/loading.h"
#include "platform/os_services.h"

namespace {

// A ".chr" holds no pixels: sizes above this are not a character file.
constexpr int64_t CHR_MAX_FILE_SIZE = 64 << 20;
// Frame and body boxes larger than any display are damage.
constexpr int32_t CHR_MAX_BOX = 8192;

bool IsUnused(const char* name) { return strcasecmp(name, "unused") == 0; }


void ReadPictureRecord(const uint8_t* p, Picture* out) {
  *out = Picture{};
  out->width = GetI32(p);
  out->height = GetI32(p + 4);
  out->bits = GetI32(p + 8);
  out->x = GetI32(p + 12);
  out->y = GetI32(p + 16);
  out->kind = p[24];
}

void PutPictureRecord(uint8_t* p, const Picture& pic, int32_t x, int32_t y) {
  PutU32(p, static_cast<uint32_t>(pic.width));
  PutU32(p + 4, static_cast<uint32_t>(pic.height));
  PutU32(p + 8, static_cast<uint32_t>(pic.bits));
  PutU32(p + 12, static_cast<uint32_t>(x));
  PutU32(p + 16, static_cast<uint32_t>(y));
  PutU32(p + 20, 0);  // the pixel reference means nothing in a file
  p[24] = pic.kind;
  PutU32(p + 25, 0);  // nor does the palette reference
}

// The frame pixel buffers of a character being loaded over, given to the frames of the new one:
// memory handed back to the system and asked for again would have each of its pages faulted in
// anew, which costs more than reading the frames. The buffers are offered in their old order
// (a character loaded again asks for the same sizes in the same order): a frame takes the next
// one when it is large enough, else memory of its own. What is left is freed when the load ends.
struct FramePixelPool {
  std::vector<std::pair<size_t, uint8_t*>> buffers;
  size_t next = 0;
  void TakeFrom(Character* c) {
    if (!c->sets) return;
    for (int i = 0; i < c->setCapacity; i++) {
      AnimSet& set = c->sets[i];
      for (int k = 0; set.frames && k < set.frameCount; k++) {
        Picture& p = set.frames[k].frame;
        // Only what FreePicturePixels would free, of the size the loader gave it.
        if (!p.pixels || p.pixels == LoadArea || p.pixels == WorkArea || p.pixels == BWWorkArea || p.kind == PK_TEXT_LINES ||
            p.kind == PK_RAIN || (p.bits != 8 && p.bits != 16 && p.bits != 32) || p.width < 0 || p.height < 0)
          continue;
        buffers.emplace_back(static_cast<size_t>(p.width) * p.height * (p.bits / 8), p.pixels);
        p.pixels = nullptr;
      }
    }
  }
  uint8_t* Get(size_t n) {
    if (next < buffers.size() && buffers[next].first >= n) return std::exchange(buffers[next++].second, nullptr);
    return static_cast<uint8_t*>(std::malloc(n ? n : 1));
  }
  ~FramePixelPool() {
    for (auto& b : buffers) std::free(b.second);
  }
};
FramePixelPool* LoadPool = nullptr;

bool BoxFits(const Picture& box) {
  return box.width >= 0 && box.height >= 0 && box.width <= CHR_MAX_BOX && box.height <= CHR_MAX_BOX &&
         box.x >= -CHR_MAX_BOX && box.x <= CHR_MAX_BOX && box.y >= -CHR_MAX_BOX && box.y <= CHR_MAX_BOX;
}

}  // namespace

void ReadChrFrameRecord(const uint8_t* p, ChrFrameRecord* out) {
  out->anchorDx = GetI16(p);
  out->anchorDy = GetI16(p + 2);
  ReadPictureRecord(p + 4, &out->frame);
  ReadPictureRecord(p + 33, &out->crop);
}

void ReadChrLayout(const uint8_t* bytes, size_t size, size_t* offset, int* apd, int* dirs) {
  *apd = 1;
  *dirs = 8;
  if (size - *offset < CHR_CHUNK_HEAD_SIZE) return;
  const uint16_t id = GetU16(bytes + *offset + 4);
  if (id == CHR_MARKER_5x16 || id == CHR_MARKER_5x8) {
    *apd = 5;
    *dirs = id == CHR_MARKER_5x16 ? 16 : 8;
    // The marker's size is 0; any body it claims is skipped with it when it fits.
    const uint64_t body = GetU32(bytes + *offset);
    *offset += CHR_CHUNK_HEAD_SIZE;
    if (body <= size - *offset) *offset += body;
    else *offset = size;
  }
}

int ReadChrSetChunk(const uint8_t* bytes, size_t size, size_t* offset, int recordSize, ChrSetView* out) {
  *out = ChrSetView{};
  if (*offset >= size || size - *offset < CHR_CHUNK_HEAD_SIZE) return 0;
  const uint8_t* head = bytes + *offset;
  // Sizes are compared in 64 bits: a chunk size near 4 GB must not wrap the offset.
  const uint64_t body = GetU32(head);
  const uint64_t left = size - *offset - CHR_CHUNK_HEAD_SIZE;
  out->slot = GetI16(head + 4);
  if (body > left) return -2;  // the file ends inside the chunk
  if (body < static_cast<uint64_t>(recordSize)) return -1;
  const uint8_t* rec = head + CHR_CHUNK_HEAD_SIZE;
  out->frameCount = GetI16(rec);
  out->speed = GetI16(rec + 2);
  const int nameBytes = recordSize - 4;
  size_t n = 0;
  while (n < static_cast<size_t>(nameBytes) && n < CHAR_NAME_SIZE - 1 && rec[4 + n]) n++;
  std::memcpy(out->name, rec + 4, n);
  out->name[n] = 0;
  out->framesOffset = *offset + CHR_CHUNK_HEAD_SIZE + recordSize;
  if (out->frameCount < 0) return -1;
  if (static_cast<uint64_t>(recordSize) + uint64_t{CHR_FRAME_RECORD_SIZE} * out->frameCount > body) return -1;
  if (!IsUnused(out->name) && (out->name[0] == 0 || out->frameCount == 0)) return -1;
  for (int i = 0; i < out->frameCount; i++) {
    ChrFrameRecord r;
    ReadChrFrameRecord(bytes + out->framesOffset + static_cast<size_t>(i) * CHR_FRAME_RECORD_SIZE, &r);
    if (!BoxFits(r.frame) || !BoxFits(r.crop)) return -1;
    // The body box lies inside the frame box.
    if (r.crop.x < 0 || r.crop.y < 0 || int64_t{r.crop.x} + r.crop.width > r.frame.width ||
        int64_t{r.crop.y} + r.crop.height > r.frame.height)
      return -1;
  }
  *offset += CHR_CHUNK_HEAD_SIZE + body;
  return 1;
}

bool ReadCharacterFileBytes(const char* path, std::vector<uint8_t>* out, char* resolved, size_t resolvedSize) {
  char found[GAME_PATH_SIZE];
  if (!ResolveGameFileName(path, found, sizeof found)) return false;
  FILE* f = std::fopen(found, "rb");
  if (!f) return false;
  // Read whole in one call: the length from the stream's own fstat, no buffer of the library's
  // (which would stat the file again) and no seeks to the end and back.
  struct stat st;
  std::setvbuf(f, nullptr, _IONBF, 0);
  const int64_t n = fstat(fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  if (n < 0 || n > CHR_MAX_FILE_SIZE) {
    std::fclose(f);
    out->clear();
    return n >= 0;  // opened, but far too large: reads as damaged
  }
  out->resize(static_cast<size_t>(n));
  bool ok = n == 0 || std::fread(out->data(), 1, out->size(), f) == out->size();
  std::fclose(f);
  std::snprintf(resolved, resolvedSize, "%s", found);
  return ok;
}

int LoadAnimSet(Character* c, const char* path, const uint8_t* bytes, size_t size, size_t* offset, int jokeMode) {
  if (size - *offset >= CHR_CHUNK_HEAD_SIZE) {
    const uint16_t id = GetU16(bytes + *offset + 4);
    if (id == CHR_MARKER_5x16 || id == CHR_MARKER_5x8) {
      int apd, dirs;
      ReadChrLayout(bytes, size, offset, &apd, &dirs);
      c->animsPerDirection = apd;
      c->directions = dirs;
    }
  }
  const int recordSize = c->animsPerDirection == 5 ? CHR_SET_RECORD_LARGE : CHR_SET_RECORD_SMALL;
  const size_t chunkAt = *offset;
  ChrSetView v;
  int r = ReadChrSetChunk(bytes, size, offset, recordSize, &v);
  if (r <= 0) {
    Log(LOG_ERROR, "Loading bad character animation file %s.\n", path);
    return r == -2 ? -2 : -1;
  }
  const int slot = jokeMode ? JokeSlot(c) : v.slot;
  // Only the walk slots come from the character's own file; a joke goes to the joke slot.
  if (!jokeMode && (slot < 0 || slot >= DIRECTION_JOKE * c->animsPerDirection)) {
    Log(LOG_ERROR, "Loading bad character animation file %s.\n", path);
    return -1;
  }
  AnimSet* set = GetSet(c, slot);
  if (!set) return -1;
  if (set->frames) {
    Log(LOG_WARNING, "Attempt to set direction %i which has been already set while loading character %s\n", slot,
        path);
    return 1;
  }
  std::snprintf(set->name, sizeof set->name, "%s", v.name);
  if (IsUnused(v.name)) {
    set->frameCount = 0;
    set->speed = 0;
    return 0;
  }
  set->frameCount = v.frameCount;
  set->speed = v.speed;
  set->frames = static_cast<CharFrame*>(std::calloc(static_cast<size_t>(v.frameCount), sizeof(CharFrame)));
  if (!set->frames) Fatal("Cannot allocate memory for character");
  // The palette comes from the stream's own file when that is a FLIC (the file is opened once);
  // otherwise, or when the stream cannot be opened, by the name.
  Animation stream{};
  const bool opened = OpenAnimationStream(&stream, set->name) == 0;
  if (!opened || ReadFlicStreamPalette(&stream, CurrentPalette) != 0) ReadFlicPaletteFile(CurrentPalette, set->name);
  for (int i = 0; i < 256; i++) {
    set->palette[i][0] = CurrentPalette[i * 3 + 2];
    set->palette[i][1] = CurrentPalette[i * 3 + 1];
    set->palette[i][2] = CurrentPalette[i * 3 + 0];
    set->palette[i][3] = 0;
  }
  if (!opened) {
    FreeAnimSet(set);
    set->frameCount = 0;
    Log(LOG_ERROR, "Cannot open sequence of %s character from %s\n", path, set->name);
    return 1;
  }
  c->jokeFrameDelay = stream.ticksPerFrame;
  c->jokeDelayCounter = 0;
  int failed = 0, damaged = 0;
  for (int i = 0; i < v.frameCount && !damaged; i++) {
    ChrFrameRecord rec;
    ReadChrFrameRecord(bytes + v.framesOffset + static_cast<size_t>(i) * CHR_FRAME_RECORD_SIZE, &rec);
    CharFrame& f = set->frames[i];
    f.anchorDx = rec.anchorDx;
    f.anchorDy = rec.anchorDy;
    f.footstepGroup = -1;
    if (ReadNextAnimationFrame(&stream) < 0) {
      Log(LOG_ERROR, "Cannot read %i. frame of %s character from %s\n", i, path, set->name);
      failed = 1;
      continue;  // no pixels and no sizes: it is never drawn with stale ones
    }
    const Picture& decoded = stream.frame;
    // The box must lie inside the decoded frame, or the copy would read outside it.
    if (rec.frame.x < 0 || rec.frame.y < 0 || int64_t{rec.frame.x} + rec.frame.width > decoded.width ||
        int64_t{rec.frame.y} + rec.frame.height > decoded.height) {
      damaged = 1;
      break;
    }
    f.frame = rec.frame;
    // The pixels are a plain cut-out owned by the set, whatever kind a damaged record names:
    // a kind whose pixels belong elsewhere would never free them and would be drawn as such.
    f.frame.kind = PK_NORMAL;
    f.crop = rec.crop;
    f.crop.pixels = nullptr;
    f.boxX = rec.frame.x;
    f.boxY = rec.frame.y;
    const bool keep8 = decoded.bits == 8 && GetScreenBits() != 8;
    const int bytesPer = keep8 ? 1 : GetBytesPerPixel();
    const size_t n = static_cast<size_t>(rec.frame.width) * rec.frame.height * bytesPer;
    f.frame.pixels = LoadPool ? LoadPool->Get(n) : static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (!f.frame.pixels) Fatal("Cannot allocate memory for character");
    c->size += static_cast<int32_t>(n);
    CopyFrameToPicture(&f.frame, &decoded);
    f.frame.palette = f.frame.bits == 8 ? &set->palette[0][0] : nullptr;
  }
  CloseFlicStream(&stream);
  (void)chunkAt;
  if (damaged) {
    Log(LOG_ERROR, "Loading bad character animation file %s.\n", path);
    return -1;
  }
  return failed;
}

int LoadCharacterInto(Character* c, const char* path) {
  const uint32_t start = GetTicks();
  // A load that failed leaves the flag at 0 but may have left sets, a bound object and a scene
  // item behind: whatever an earlier load left is freed, its frames' pixels kept for this load.
  FramePixelPool pool;
  if (c->loaded || c->sets) {
    pool.TakeFrom(c);
    FreeCharacterAnimationsOf(c);
  }
  LoadPool = &pool;
  struct PoolEnd {
    ~PoolEnd() { LoadPool = nullptr; }
  } poolEnd;
  InitCharacter(c);
  Log(LOG_INFO, "Start of loading character %s \n", path);
  std::vector<uint8_t> bytes;
  char resolved[GAME_PATH_SIZE] = "";
  if (!ReadCharacterFileBytes(path, &bytes, resolved, sizeof resolved)) {
    Log(LOG_ERROR, "Cannot open file for load character %s \n", path);
    return 1;
  }
  size_t offset = 0;
  ReadChrLayout(bytes.data(), bytes.size(), &offset, &c->animsPerDirection, &c->directions);
  const int chunks = DIRECTION_JOKE * c->animsPerDirection;
  int damaged = 0;
  for (int n = 0; n < chunks; n++) {
    if (n > 0 && (offset >= bytes.size() || bytes.size() - offset < CHR_CHUNK_HEAD_SIZE)) break;  // the end
    const int r = LoadAnimSet(c, path, bytes.data(), bytes.size(), &offset, 0);
    if (r == -2) Log(LOG_ERROR, "Unexpected end of file reading character %s file number %i\n", path, n);
    if (r < 0) {
      damaged = 1;
      break;
    }
    if (r != 0) break;  // the sets read so far stay
  }
  if (damaged) {
    // A damaged file leaves no half-loaded character behind.
    for (int i = 0; i < c->setCapacity; i++) FreeAnimSet(&c->sets[i]);
    std::memset(static_cast<void*>(c->sets), 0, sizeof(AnimSet) * static_cast<size_t>(c->setCapacity));
    c->size = 0;
    c->loaded = 0;
    return 1;
  }
  std::snprintf(c->loadedPath, sizeof c->loadedPath, "%s", resolved);
  Log(LOG_INFO, "End of loading character %s (total time=%d, crop time=%d)\n", path,
      static_cast<int>(GetTicks() - start), 0);
  Log(LOG_INFO, "Character size=%d.\n", c->size);
  c->loaded = 1;
  return 0;
}

int LoadCharacter(const char* fileName) { return LoadCharacterInto(GetPlayerCharacter(), fileName); }

void SerializeCharacter(const Character* c, uint8_t** out, size_t* outSize) {
  std::vector<uint8_t> b;
  auto put16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const bool large = c->animsPerDirection == 5;
  const int recordSize = large ? CHR_SET_RECORD_LARGE : CHR_SET_RECORD_SMALL;
  if (large) {
    put32(0);
    put16(c->directions == 16 ? CHR_MARKER_5x16 : CHR_MARKER_5x8);
  }
  // The joke slot holds a joke being played, never part of the character's own file.
  const int last = c->setCapacity == CHAR_SET_SLOTS ? JokeSlot(c) : c->setCapacity;
  for (int slot = 0; slot < last && c->sets; slot++) {
    const AnimSet& s = c->sets[slot];
    if (!s.frames) continue;
    put32(static_cast<uint32_t>(recordSize + CHR_FRAME_RECORD_SIZE * s.frameCount));
    put16(static_cast<uint32_t>(slot));
    put16(static_cast<uint32_t>(s.frameCount));
    put16(static_cast<uint32_t>(s.speed));
    uint8_t name[CHR_SET_RECORD_LARGE - 4] = {};
    std::memcpy(name, s.name, std::min<size_t>(std::strlen(s.name), recordSize - 5));
    b.insert(b.end(), name, name + recordSize - 4);
    for (int i = 0; i < s.frameCount; i++) {
      const CharFrame& f = s.frames[i];
      uint8_t rec[CHR_FRAME_RECORD_SIZE];
      PutU16(rec, static_cast<uint16_t>(f.anchorDx));
      PutU16(rec + 2, static_cast<uint16_t>(f.anchorDy));
      PutPictureRecord(rec + 4, f.frame, f.boxX, f.boxY);
      PutPictureRecord(rec + 33, f.crop, f.crop.x, f.crop.y);
      b.insert(b.end(), rec, rec + sizeof rec);
    }
  }
  *outSize = b.size();
  *out = static_cast<uint8_t*>(std::malloc(b.size() ? b.size() : 1));
  if (!*out) Fatal("Cannot allocate memory for character");
  if (!b.empty()) std::memcpy(*out, b.data(), b.size());
}

namespace {

// Whether the file would hold a set: the joke slot is never written.
bool HasAnySet(const Character* c) {
  const int last = c->setCapacity == CHAR_SET_SLOTS ? JokeSlot(c) : c->setCapacity;
  for (int slot = 0; c->sets && slot < last; slot++)
    if (c->sets[slot].frames) return true;
  return false;
}

}  // namespace

int SaveCharacterFile(Character* c) {
  const char* path = c->loadedPath[0] ? c->loadedPath : c->name;
  // A record that holds no animation (a load that failed) would write an empty character.
  if (!HasAnySet(c)) {
    Log(LOG_ERROR, "Character %s has no animations to save.\n", c->name);
    return 1;
  }
  uint8_t* bytes = nullptr;
  size_t size = 0;
  SerializeCharacter(c, &bytes, &size);
  const int ok = ReplaceFileWithBytes(path, bytes, size);
  std::free(bytes);
  if (!ok) {
    Log(LOG_ERROR, "Cannot create file %s for save character\n", path);
    return 1;
  }
  Log(LOG_INFO, "Character %s has been saved.\n", c->name);
  return 0;
}

int CreateCharacterFromDef(Character* c, const char* name, const char* defFile) {
  Log(LOG_INFO, "Start of creating character %s.\n", name);
  InitCharacter(c);
  std::snprintf(c->name, sizeof c->name, "%s", name);
  FILE* f = std::fopen(defFile, "r");
  if (!f) {
    Log(LOG_ALWAYS, "Cannot open character def file %s\n", defFile);
    return 1;
  }
  const char* base = std::strrchr(defFile, '/');
  base = base ? base + 1 : defFile;
  const bool jokeMode = strcasecmp(base, "jokes.def") == 0;
  if (jokeMode) {
    std::free(c->sets);
    c->sets = static_cast<AnimSet*>(std::calloc(JOKE_BUILD_SLOTS, sizeof(AnimSet)));
    if (!c->sets) Fatal("Cannot allocate memory for character");
    c->setCapacity = JOKE_BUILD_SLOTS;
  }
  int limit = DEF_NAME_LIMIT_PLAIN;
  int slots = 0;
  char line[DEF_LINE_SIZE];
  while (slots < c->setCapacity && std::fgets(line, sizeof line, f)) {
    NormalizeDefinitionLine(line);
    if (std::strcmp(line, "#ruvel") == 0 || std::strcmp(line, "#osm") == 0) {
      c->animsPerDirection = 5;
      c->directions = line[1] == 'r' ? 16 : 8;
      limit = DEF_NAME_LIMIT_LONG;
      continue;
    }
    if (static_cast<int>(std::strlen(line)) >= limit) {
      Log(LOG_ALWAYS, "Filename '%s' is too long. Maximum is %d.\n", line, limit);
      std::fclose(f);
      return 1;
    }
    std::memcpy(c->sets[slots].name, line, std::strlen(line) + 1);  // shorter than the limit
    slots++;
  }
  std::fclose(f);
  if (jokeMode) {
    if (slots == 0) {
      Log(LOG_ALWAYS, "None animation file defined in jokes.def\n");
      return 1;
    }
  } else if (slots != DIRECTION_JOKE * c->animsPerDirection) {
    Log(LOG_ALWAYS, "Different number of character animations.\n");
    return 1;
  }
  int result = 0;
  for (int slot = 0; slot < slots; slot++) {
    AnimSet& s = c->sets[slot];
    if (s.name[0] == 0 || IsUnused(s.name)) continue;
    int count = GetAnimationFrameCount(s.name);
    if (count < 1) {
      Log(LOG_ERROR, "Cannot read frames count of %s character from %s\n", name, s.name);
      Log(LOG_ERROR, "Setting to default %i.\n", DEFAULT_FRAME_COUNT);
      count = DEFAULT_FRAME_COUNT;
      result = 1;
    }
    ReadFlicPaletteFile(CurrentPalette, s.name);
    s.frameCount = count;
    s.speed = DEFAULT_SET_SPEED;
    s.frames = static_cast<CharFrame*>(std::calloc(static_cast<size_t>(count), sizeof(CharFrame)));
    if (!s.frames) Fatal("Cannot allocate memory for character");
    bool refTaken = false;
    int refX = 0, refY = 0;
    for (int i = 0; i < count; i++) {
      CharFrame& fr = s.frames[i];
      fr.footstepGroup = -1;
      Picture p{};
      if (LoadAnimationFrame(&p, s.name, i) != 0) {
        Log(LOG_ERROR, "Cannot read %i. frame of %s character from %s\n", i, name, s.name);
        result = 1;
        continue;
      }
      SetPictureBoxFromShadow(&fr.crop, &p);
      CropPictureInPlace(&p);
      // The body box in FLIC coordinates before it is made relative.
      int px, py;
      if (jokeMode) {
        px = p.x + p.width / 2;
        py = p.y + p.height;
      } else if (c->animsPerDirection == 5) {
        px = fr.crop.x + fr.crop.width / 2;
        py = fr.crop.y + fr.crop.height;
      } else {
        px = p.x;
        py = p.y;
      }
      if (!refTaken) {
        refTaken = true;
        refX = px;
        refY = py;
      }
      fr.anchorDx = static_cast<int16_t>(px - refX);
      fr.anchorDy = static_cast<int16_t>(py - refY);
      fr.crop.x -= p.x;
      fr.crop.y -= p.y;
      c->size += p.width * p.height;
      fr.frame = p;
      fr.frame.pixels = nullptr;  // the pixels stay in the LoadArea
      fr.frame.palette = nullptr;
      fr.boxX = p.x;
      fr.boxY = p.y;
    }
  }
  Log(LOG_INFO, "End of creating character %s.\n", name);
  Log(LOG_INFO, "Character size=%d.\n", c->size);
  if (SaveCharacterFile(c) != 0) result = 1;
  return result;
}
