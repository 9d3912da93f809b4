// qirntool region / patch: region records from the region text form, and the patch operations
// of the engine run on a database, for game makers and the format checks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/engine.h"
#include "data/database.h"
#include "graphics/pixels.h"
#include "scenes/patch.h"
#include "scenes/region.h"
#include "scenes/screen.h"
#include "tools/qirntool/commands.h"

namespace {

// The read-only probe decides between creating and opening, and is closed before the database
// layer opens the same path. The caller owns the handle and checks it for null.
DbFile* OpenOrCreate(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return CreateDbFile(path, 100, 100, 0);
  std::fclose(f);
  return OpenDbFile(path, 100, 0, DB_OPEN_WRITABLE | DB_OPEN_DAMAGE_FAILS);
}

constexpr const char* kPatchUsage =
    "patch FILE add OBJECT SCREEN | remove OBJECT SCREEN | region SCREEN REGION | text OBJECT TEXT |\n"
    "       objregion OBJECT REGION | depth OBJECT N | clear NAME |\n"
    "       leave SCREEN PREVIOUS MODE [OBJECT:COUNT[:clone|:inventory]...]";

// Leaves a screen built here with the given objects; the palette is entry i = (i, 255 - i, i / 2).
void LeaveScreen(int argc, char** argv) {
  // Mode 1 is 640x480 at 16 bits by the size * 3 + depth numbering that the pic command uses.
  VideoMode = 1;
  AllocPixelAreas();
  // An empty PREVIOUS argument is passed on as null, meaning no previous screen name.
  Screen* s = CreateScreen(argv[3], argv[4][0] ? argv[4] : nullptr);
  s->loadMode = std::atoi(argv[5]);
  // "LAMP:2:clone" gives name LAMP, count 2 and flag clone; plain "LAMP" keeps count 1 and no
  // flag. When a colon is absent, find returns npos and substr takes the rest of the string.
  for (int i = 6; i < argc; ++i) {
    std::string entry = argv[i];
    size_t colon = entry.find(':');
    std::string name = entry.substr(0, colon);
    int count = 1;
    std::string flag;
    if (colon != std::string::npos) {
      std::string rest = entry.substr(colon + 1);
      size_t second = rest.find(':');
      count = std::atoi(rest.substr(0, second).c_str());
      if (second != std::string::npos) flag = rest.substr(second + 1);
    }
    ScreenObject* o = AddScreenObject(s, name.c_str(), OT_OBJECT);
    o->alive = 1;
    o->referenceCount = static_cast<int16_t>(count);
    if (flag == "clone") o->flags |= OF_CLONE;
    if (flag == "inventory") o->flags |= OF_IN_INVENTORY;
  }
  // Entry 10, for example, becomes (10, 245, 5), so the three channels can be told apart in the
  // written record.
  for (int i = 0; i < 256; ++i) {
    CurrentPalette[i * 3] = static_cast<uint8_t>(i);
    CurrentPalette[i * 3 + 1] = static_cast<uint8_t>(255 - i);
    CurrentPalette[i * 3 + 2] = static_cast<uint8_t>(i / 2);
  }
  WriteScreenPatch(s);
  FreeScreen(s);
  FreePixelAreas();
}

}  // namespace

int RunRegionCommand(int argc, char** argv) {
  if (argc != 4) return ToolUsage("region FILE NAME \"x y x y ...,rx ry\"");
  DbFile* db = OpenOrCreate(argv[1]);
  if (!db) return ToolFail("cannot open %s", argv[1]);
  // Polygons separated by ";" (a room and its holes) share the one reference point at the end.
  std::string text = argv[3];
  // For "0 0 9 0 9 9;2 2 4 2 4 4,5 5" ref is ",5 5", comma included, so that each polygon can be
  // parsed as a complete region text of its own.
  const size_t comma = text.rfind(',');
  const std::string ref = comma == std::string::npos ? "" : text.substr(comma);
  std::vector<Region*> parts;
  size_t start = 0;
  const std::string body = comma == std::string::npos ? text : text.substr(0, comma);
  for (;;) {
    const size_t semi = body.find(';', start);
    parts.push_back(ParseRegionText((body.substr(start, semi - start) + ref).c_str()));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  // The points are totalled first because the combined region is allocated once, for all its
  // polygons.
  int points = 0;
  for (Region* q : parts) points += q->data[0];
  Region* r = NewRegion(static_cast<int>(parts.size()), points);
  r->polygonCount = static_cast<int16_t>(parts.size());
  int at = 0;
  for (Region* q : parts) {
    // Each polygon is its point count followed by three values per point. One of 4 points fills 13
    // values, so the next starts at index 13.
    std::memcpy(r->data + at, q->data, sizeof(int16_t) * (1 + 3 * q->data[0]));
    at += 1 + 3 * q->data[0];
    // Every part was parsed with the same ref text, so overwriting the point on each pass changes
    // nothing.
    r->refX = q->refX;
    r->refY = q->refY;
    FreeRegion(q);
  }
  // The bounds need every polygon in place, so this follows the copying.
  ComputeRegionBounds(r);
  int ok = PutRegionToDb(db, argv[2], r);
  FreeRegion(r);
  CloseDbFile(&db);
  return ok ? 0 : ToolFail("cannot write region %s", argv[2]);
}

int RunPatchCommand(int argc, char** argv) {
  if (argc < 4) return ToolUsage(kPatchUsage);
  const std::string op = argv[2];
  // The operations below are passed no database, so this global must be set before they run.
  PatchDb = OpenOrCreate(argv[1]);
  if (!PatchDb) return ToolFail("cannot open %s", argv[1]);
  int status = 0;
  // argc counts the command word, the file and the operation too, so two operands make 5. A
  // mismatch sets status instead of returning, so the database is still closed.
  if (op == "add" && argc == 5) PatchAddObject(argv[3], argv[4]);
  else if (op == "remove" && argc == 5) PatchRemoveObject(argv[3], argv[4]);
  else if (op == "region" && argc == 5) PatchScreenRegion(argv[3], argv[4]);
  else if (op == "text" && argc == 5) PatchObjectText(argv[3], argv[4]);
  else if (op == "objregion" && argc == 5) PatchObjectRegion(argv[3], argv[4]);
  else if (op == "depth" && argc == 5) PatchObjectDepth(argv[3], std::atoi(argv[4]));
  else if (op == "clear" && argc == 4) ClearPatchRecord(argv[3]);
  else if (op == "leave" && argc >= 6) LeaveScreen(argc, argv);
  else status = ToolUsage(kPatchUsage);
  CloseDbFile(&PatchDb);
  return status;
}
