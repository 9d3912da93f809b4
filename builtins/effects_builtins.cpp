/*
 * Carries out script commands for fonts, printed text, rain, shadow boxes, fog, filters, lights,
 * curtains and dialogs. Settings come from the arguments and from the attributes of the calling
 * process, whose position, size, volume and colour take on a different meaning in different
 * commands. Fog and filter pictures belong to the current screen and are swapped through
 * SetScreenPicture, while rain and shadow boxes become the scene item of the running object
 * through ReplaceWithBox. Text and file names are resolved by the helpers of file_names before
 * anything is drawn or started.
 */
#include "builtins/effects_builtins.h"

#include <cstdlib>

#include "builtins/file_names.h"
#include "builtins/sysvars.h"
#include "characters/character.h"
#include "characters/jokes.h"
#include "characters/player.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "data/database.h"
#include "graphics/fonts.h"
#include "graphics/loading.h"
#include "graphics/rain.h"
#include "scenes/screen.h"
#include "scenes/text_object.h"
#include "script/curtain.h"
#include "script/dialog.h"
#include "script/lifetime.h"

namespace {

constexpr int kRainDepth = -1;
// The volume attribute that makes a shadow box a plain fill; lower values from 1 up are darkening
// percents.
constexpr int kShadowFilled = 100;
constexpr int kPercentMax = 100;
// Stands in for a light ratio left at zero, so with both parts unset multiplier and divisor are
// equal.
constexpr int kNaturalRatio = 100;

const char* Str(const char* s) { return s ? s : ""; }

// The character's box as drawn now, marked dirty; false when it is not shown on the screen.
bool MarkCharacterDirty(Screen* s, const char* label) {
  Character* c = GetPlayerCharacter();
  SceneItem* it = c && GetCharacterReferenceCount() > 0 ? GetCharacterSceneItem(c) : nullptr;
  // A scale of zero counts as not drawn, so there is nothing to mark.
  if (!s || !it || it->scale == 0) return false;
  const Picture& p = it->picture;
  int64_t w = p.width, h = p.height;
  // Only a positive scale resizes the box; a negative one keeps the picture's own size. At half of
  // SCALE_NATURAL a 60 x 100 picture marks 30 x 50. The 64-bit product cannot overflow.
  if (it->scale > 0) {
    w = w * it->scale / SCALE_NATURAL;
    h = h * it->scale / SCALE_NATURAL;
  }
  // The scroll offset is taken off the picture's place: x 500 with scrollX 320 marks from 180.
  AddDirtyRect(s, p.x - s->scrollX, p.y - s->scrollY, static_cast<int>(w), static_cast<int>(h), label);
  return true;
}

void FreeOwnedPicture(Picture** picture) {
  // The structure and its pixels are separate allocations, both released here. Clearing the
  // caller's pointer afterwards makes a repeated call harmless.
  if (!*picture) return;
  FreePicturePixels(*picture);
  std::free(*picture);
  *picture = nullptr;
}

// A picture of the file-name table, loaded and held in the display's depth; nullptr (reported)
// when the name or the file is missing.
Picture* LoadEffectPicture(const char* name, const char* missingName, const char* missingFile) {
  char file[FILE_NAME_VALUE_SIZE];
  if (!LookUpFileName(name, file)) {
    ReportError(missingName, name);
    return nullptr;
  }
  Picture loaded{};
  // Pixels that still lie in LoadArea count as a failure too, because the picture kept here is
  // later released together with its pixels by FreeOwnedPicture.
  if (LoadPictureFile(&loaded, file) != 0 || !ConvertPictureDepth(&loaded, file, nullptr) ||
      loaded.pixels == LoadArea) {
    ReportError(missingFile, file, name);
    return nullptr;
  }
  Picture* p = static_cast<Picture*>(std::malloc(sizeof(Picture)));
  if (!p) Fatal("Out of memory loading picture %s.\n", file);
  *p = loaded;
  // The stored picture starts at the origin, whatever position loading gave it.
  p->x = p->y = 0;
  return p;
}

// Fog and filter share their handling: the old picture goes, the character is redrawn.
void SetScreenPicture(Picture** slot, const char* name, const char* label, const char* missingName,
                      const char* missingFile) {
  Screen* s = CurrentScreen();
  if (!s) return;
  // The old picture goes before the name is looked at, so an empty name switches the effect off
  // and a failed load leaves none.
  FreeOwnedPicture(slot);
  // Marked even when no new picture follows, so that the character is redrawn without the old
  // effect.
  const bool marked = MarkCharacterDirty(s, label);
  if (!name || !name[0]) return;
  *slot = LoadEffectPicture(name, missingName, missingFile);
  // A second attempt, made only when the first found no drawn character to mark.
  if (*slot && !marked) MarkCharacterDirty(s, label);
}

// The running object's own picture goes, and a box item of the attributes takes its place.
SceneItem* ReplaceWithBox(Process* p, uint8_t kind, int32_t bits, int depth, const char* name) {
  Screen* s = CurrentScreen();
  ScreenObject* o = p ? p->object : nullptr;
  if (!s || !o) return nullptr;
  // The old item must go first, since o->sceneItem is overwritten below. The box has no pixels of
  // its own, only place, size, kind and bits.
  HideScreenObject(o, s);
  Picture box{};
  box.x = p->attr.x;
  box.y = p->attr.y;
  box.width = p->attr.w;
  box.height = p->attr.h;
  box.bits = bits;
  box.kind = kind;
  SceneItem* it = AddSceneItem(s, &box, depth, nullptr, name);
  o->sceneItem = it;
  return it;
}

}  // namespace

void CmdCreateFont(Process* p, int32_t font, const char* name) {
  char file[FILE_NAME_VALUE_SIZE];
  if (!LookUpFileName(name, file)) {
    ReportError("Cannot find picture name %s in create_font.\n", Str(name));
    return;
  }
  if (font < 0 || font >= FONT_COUNT) {
    ReportError("Font number %d out of range (0,%d).\n", font, FONT_COUNT - 1);
    return;
  }
  const ProcessAttributes& a = p->attr;
  // The attributes serve as font metrics here: the position may be zero, but width and height must
  // be positive.
  if (a.x < 0 || a.y < 0 || a.w <= 0 || a.h <= 0) {
    ReportError("Wrong font metrics (%d,%d,%d,%d) of font %d.\n", a.x, a.y, a.w, a.h, font);
    return;
  }
  // Only the low 24 bits of the colour are passed on: 0x12FF8040 becomes 0xFF8040.
  LoadFont(font, file, a.x, a.y, a.w, a.h, static_cast<uint32_t>(a.colour) & 0xFFFFFF);
}

void CmdPrintTextOnObject(const char* object, const char* textName, int32_t mode) {
  Screen* s = CurrentScreen();
  ScreenObject* o = s ? FindScreenObject(s, Str(object)) : nullptr;
  if (!o) {
    ReportError("Object %s was not found in current screen.\n", Str(object));
    return;
  }
  // Only a picture that is no font picture refuses the text; an animation gives way to it.
  if (o->sceneItem && o->textObjectMode <= 0) {
    ReportError("Cannot set object %s as font picture.\n", o->name);
    return;
  }
  o->textObjectMode = mode;
  uint32_t size = 0;
  char* text = ReadTextItem(textName, &size);
  if (!text) {
    ReportError("Text %s does not exist.\n", Str(textName));
    return;
  }
  CreateTextObject(o, o->textAnchorX, o->textAnchorY, mode, text, SysVar.objtext_font, -1);
  // ReadTextItem handed over this buffer, so it is released here once the text object has been
  // made.
  std::free(text);
}

void CmdAddRain(Process* p, const char*) {
  Screen* s = CurrentScreen();
  ScreenObject* o = p ? p->object : nullptr;
  if (!s || !o) return;
  // Hidden before the search, so the object's own rain is not taken for a second one. If another
  // rain is found, the object stays without a picture.
  HideScreenObject(o, s);
  for (SceneItem* it : ListItems<SceneItem>(&s->scene)) {
    if (it->picture.kind == PK_RAIN) {
      ReportError("Cannot insert second rain picture in (%s,%s).\n", o->name, it->name);
      return;
    }
  }
  ReplaceWithBox(p, PK_RAIN, GetScreenBits(), kRainDepth, o->name);
}

void CmdSetRainDensity(int32_t density, int32_t change) {
  // Both values are checked before either is stored, so a refused call leaves the rain unchanged.
  // The limits 0 and 100 themselves are accepted.
  if (change < 0 || change > kPercentMax) {
    ReportError("Rain speed density change must be in (0, 100)\n");
    return;
  }
  if (density < 0 || density > kPercentMax) {
    ReportError("Rain density must be in (0, 100)\n");
    return;
  }
  Rain.density = density;
  Rain.changeRate = change;
}

void CmdCreateShadowBox(Process* p, const char*) {
  if (!p || !p->object) return;
  // Volume selects the kind: 100 fills, 40 darkens by 40 percent, and values such as 0 or 150 give
  // the dithered box.
  const int32_t v = p->attr.volume;
  uint8_t kind = PK_DITHER;
  int32_t bits = GetScreenBits();
  if (v == kShadowFilled) {
    kind = PK_FILL;
  } else if (v >= 1 && v < kShadowFilled) {
    kind = PK_DARKEN;
    bits = v;  // a darkened box keeps its percent where a picture keeps its depth
  }
  ReplaceWithBox(p, kind, bits, p->object->depth, "shbox");
}

void CmdSetFog(const char* name, int32_t first, int32_t second) {
  Screen* s = CurrentScreen();
  if (!s) return;
  SetScreenPicture(&s->fogPicture, name, "fog on character", "Cannot find fog picture name %s.\n",
                   "Cannot find filename %s for fog picture %s.\n");
  // The two distances change only when a fog picture is in place; removing the fog leaves the old
  // ones stored.
  if (s->fogPicture) {
    s->fogNear = first;
    s->fogFar = second;
  }
}

void CmdSetSceneFilter(const char* name, int32_t value) {
  Screen* s = CurrentScreen();
  if (!s) return;
  SetScreenPicture(&s->filterPicture, name, "scene_filter on character", "Cannot find scene_filter picture name %s.\n",
                   "Cannot find filename %s for scene filter picture %s.\n");
  // Unlike the fog values, the strength is stored even when the filter was removed or could not be
  // loaded.
  s->filterStrength = value;
}

void CmdSetObjectLight(Process* p, int32_t colour, int32_t radius) {
  ScreenObject* o = p ? p->object : nullptr;
  if (!o) return;
  o->lightOn = 1;
  o->lightColour = colour & 0xFFFFFF;
  o->lightRadius = radius;
  o->lightX = p->attr.x;
  o->lightY = p->attr.y;
  o->lightDepth = p->attr.z;
  // Height is the multiplier and width the divisor: 50 and 0 give 50 over 100. The fallback also
  // keeps the divisor from being zero.
  o->lightDepthMultiplier = p->attr.h ? p->attr.h : kNaturalRatio;
  o->lightDepthDivisor = p->attr.w ? p->attr.w : kNaturalRatio;
}

void CmdFadeCurtains(Process* p, int32_t screen, int32_t sound, int32_t music) {
  StartCurtain(GetProcessHandle(p), screen, sound, music, 1);
}

int32_t CmdRunDialog(Process* p, const char* object, const char* script, const char* definition) {
  const char* running = p && p->object ? p->object->name : "";
  if (IsDialogRunning()) {
    ReportError("Cannot start run_dialog in %s.\n", running);
    return 0;
  }
  // The script is read and set before the definition; a failure in either ends the command before
  // the process is made to wait.
  const char* names[2] = {script, definition};
  for (int i = 0; i < 2; ++i) {
    const char* name = names[i];
    uint32_t size = 0;
    char* text = ReadTextItem(name, &size);
    if (!text) {
      ReportError("Cannot find text name %s in %s.\n", Str(name), running);
      return 0;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const int ok = i == 0 ? SetDialogScript(name, bytes, size) : SetDialogDefinition(name, bytes, size);
    // Freed before the result is tested, so success and failure both release the buffer.
    std::free(text);
    if (!ok) return 0;
  }
  Screen* s = CurrentScreen();
  ScreenObject* o = s ? FindScreenObject(s, Str(object)) : nullptr;
  // An object that is on the screen but no longer alive must be added again, just like one that is
  // absent.
  const bool add = !(o && o->alive);
  if (add) {
    if (!IsObjectRecord(Str(object))) {  // a screen or any other item is no dialog object
      ReportError("Cannot find object %s for dialog in %s.\n", Str(object), running);
      return 0;
    }
  }
  if (!StartDialog(GetProcessHandle(p))) return 0;
  // Set only after the dialog has started, so a failed start leaves the process running.
  p->state = PS_PASSIVE;
  return add ? 1 : 0;
}
