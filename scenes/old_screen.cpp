/*
 * Builds a screen by reading a keyword file, with one handler called for each known word. The
 * handlers share `Reader`, which holds the screen, the regions database and the current object
 * that region, depth and text lines apply to. LoadOldScreen sets this up, swaps the global keyword
 * list for the format's own, reads the file, then makes the images and places the character before
 * putting the list back.
 */
#include "scenes/old_screen.h"

#include <cstdlib>
#include <cstring>

#include "characters/player.h"
#include "core/diagnostics.h"
#include "core/keywords.h"
#include "data/database.h"
#include "graphics/formats/formats.h"
#include "graphics/pixels.h"
#include "scenes/draw.h"
#include "scenes/screen.h"

namespace {

constexpr const char* OLD_SCREEN_HEADER = "SCREEN";
constexpr const char* REGIONS_DATABASE = "regions.adb";
constexpr int REGIONS_GROW_STEP = 1000;
// Used when the file has no "chardir" line.
constexpr int OLD_SCREEN_START_DIRECTION = 8;

// The keyword handlers take only the value, so the file being read lives here while it is read.
struct OldScreenReader {
  Screen* screen = nullptr;
  ScreenObject* object = nullptr;  // the current object: the last one a type line added
  DbFile* regions = nullptr;
};
OldScreenReader Reader;

// The caller owns the region it gets and stores it in an object or the screen.
Region* ReadNamedRegion(const char* name) {
  char found[32];
  Region* region = ReadRegionFromDb(Reader.regions, name, found);
  if (!region) Fatal("Cannot find region: %s.\n", name);
  return region;
}

int32_t AddTypedObject(const char* name, int32_t type) {
  // Later object lines change this object until the next type line, so the order of lines in the
  // file matters.
  Reader.object = AddScreenObject(Reader.screen, name, type);
  return 1;
}

int32_t OnObject(const char* v) { return AddTypedObject(v, OT_OBJECT); }
int32_t OnExit(const char* v) { return AddTypedObject(v, OT_EXIT); }
int32_t OnPicture(const char* v) { return AddTypedObject(v, OT_PICTURE); }
int32_t OnAnimation(const char* v) { return AddTypedObject(v, OT_ANIMATION); }
int32_t OnCursor(const char* v) { return AddTypedObject(v, OT_CURSOR); }

int32_t OnBackground(const char* v) {
  AddTypedObject(v, OT_BACKGROUND);
  // The value serves both as the object's name and as the file the palette is read from. A failed
  // read is logged and the line still counts as handled.
  int result = ReadFlicPaletteFile(CurrentPalette, v);
  Log(result == 0 ? 4 : 2, "read_pal: %d\n", result);
  if (result == 0) MarkPaletteChanged();
  return 1;
}

int32_t OnRegion(const char* v) {
  if (!Reader.object) return 0;
  Region* region = ReadNamedRegion(v);
  // A second region line for the same object replaces the first, whose region is freed here.
  if (Reader.object->hitRegion) FreeRegion(Reader.object->hitRegion);
  Reader.object->hitRegion = region;
  return 1;
}

int32_t OnDepth(const char* v) {
  if (!Reader.object) return 0;
  int32_t depth = 0;
  // A value that is no number leaves the depth as it was.
  if (ScanIntValue(v, &depth)) Reader.object->depth = depth;
  return 1;
}

int32_t OnText(const char* v) {
  if (!Reader.object) return 0;
  // Copied before the old text is freed, so a failed allocation keeps the old label. The text has
  // to come from malloc, because it is released with free.
  char* copy = strdup(v);
  if (!copy) return 0;
  free(Reader.object->labelText);
  Reader.object->labelText = copy;
  return 1;
}

int32_t OnMoveRegion(const char* v) {
  // Belongs to the screen, so it needs no current object and may stand before the first type line.
  Region* region = ReadNamedRegion(v);
  if (Reader.screen->walkRegion) FreeRegion(Reader.screen->walkRegion);
  Reader.screen->walkRegion = region;
  return 1;
}

int32_t OnCharPos(const char* v) {
  int32_t x = 0, y = 0;
  const char* rest = v;
  if (ScanIntValue(v, &x, &rest)) {
    Reader.screen->characterX = x;
    // The second scan starts where the first stopped. A line with one number sets x and leaves y
    // alone.
    if (ScanIntValue(rest, &y)) Reader.screen->characterY = y;
  }
  return 1;
}

int32_t OnCharDir(const char* v) {
  int32_t direction = 0;
  if (ScanIntValue(v, &direction)) Reader.screen->characterDirection = direction;
  return 1;
}

// "width", "height" and "delay" belong to an object and do nothing.
int32_t OnObjectIgnored(const char*) { return Reader.object ? 1 : 0; }

void RegisterOldScreenKeywords() {
  AddKeyword("object", OnObject);
  AddKeyword("exit", OnExit);
  AddKeyword("picture", OnPicture);
  AddKeyword("animation", OnAnimation);
  AddKeyword("background", OnBackground);
  AddKeyword("cursor", OnCursor);
  AddKeyword("region", OnRegion);
  AddKeyword("depth", OnDepth);
  AddKeyword("text", OnText);
  AddKeyword("moveregion", OnMoveRegion);
  AddKeyword("charpos", OnCharPos);
  AddKeyword("chardir", OnCharDir);
  AddKeyword("width", OnObjectIgnored);
  AddKeyword("height", OnObjectIgnored);
  AddKeyword("delay", OnObjectIgnored);
}

}  // namespace

Screen* LoadOldScreen(const char* fileName) {
  Screen* screen = CreateScreen(fileName, "");
  if (!screen) return nullptr;
  // Defaults are set before the file is read, so its "charpos" and "chardir" lines can replace
  // them.
  screen->characterX = 0;
  screen->characterY = 0;
  screen->characterDirection = OLD_SCREEN_START_DIRECTION;
  Reader = OldScreenReader{};
  Reader.screen = screen;

  // The configuration's vocabulary is set aside whole (not freed) and comes back at the end.
  Keyword* configuration = KeywordList;
  // The list must be empty before the words are registered; otherwise they would join the
  // configuration's words and be freed with them below.
  KeywordList = nullptr;
  RegisterOldScreenKeywords();
  Reader.regions = OpenDbFile(REGIONS_DATABASE, REGIONS_GROW_STEP, 0);
  if (!Reader.regions) Fatal("Cannot find DB regions.adb\n");
  ReadDefinitionFile(fileName, OLD_SCREEN_HEADER);
  // Closed after the reading, as region and moveregion lines look their names up while the file is
  // read.
  CloseDbFile(&Reader.regions);

  // Images wait until the whole file is read, when each object has its final depth, region and
  // text.
  for (ScreenObject* o : ListItems<ScreenObject>(&screen->objects))
    CreateObjectImage(screen, o);
  // A file without a "moveregion" line gets no character, even if it gives a position.
  if (screen->walkRegion) {
    AcquireCharacter(screen);  // the screen being built: it is not the current one yet
    SetCharacterPosition(screen->characterX, screen->characterY, screen->characterDirection);
  }

  // Frees the words registered above, so it has to come before the configuration's list is put
  // back.
  FreeKeywords();
  KeywordList = configuration;
  // Drops the pointers to the finished screen, which now belongs to the caller.
  Reader = OldScreenReader{};
  return screen;
}
