#include "builtins/game_builtins.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "data/database.h"
#include "graphics/overlay.h"
#include "graphics/colour_adjust.h"
#include "graphics/crop.h"
#include "graphics/fonts.h"
#include "graphics/grab.h"
#include "graphics/loading.h"
#include "graphics/pixels.h"
#include "graphics/resources.h"
#include "scenes/text_object.h"
#include "graphics/scaled.h"
#include "scenes/draw.h"
#include "scenes/input_gate.h"
#include "scenes/inventory.h"
#include "scenes/savegame.h"
#include "scenes/screen.h"
#include "script/globals.h"
#include "script/interpreter.h"
#include "script/lifetime.h"

GameBuiltinsState GameBuiltins;

namespace {

constexpr int SAVE_NAME_LAYOUT = 1;  // layout type of a save name drawn in a font
constexpr int SAVE_NAME_MAX = SAVE_NAME_SIZE - 1;
constexpr int kNoWrap = -1;  // a name or a date stays on one line

// Takes the object's picture off and shows the text in its place: in the font `edit_font`
// when subtitles are on (at (0, 0) for a shown name, where the picture was for a name being
// typed), else in the 8x16 font on a 400 x 16 1-bit picture. The scene item, or nullptr.
SceneItem* ShowTextAsPicture(ScreenObject* o, Screen* s, const char* text, bool fontAtPicture) {
  if (!o || !s || !text) return nullptr;
  const int x = o->sceneItem ? o->sceneItem->picture.x : o->x, y = o->sceneItem ? o->sceneItem->picture.y : o->y;
  HideScreenObject(o, s);
  if (SysVar.subtitles) {
    o->sceneItem = CreateTextObject(o, fontAtPicture ? x : 0, fontAtPicture ? y : 0, SAVE_NAME_LAYOUT, text,
                                    SysVar.edit_font, kNoWrap);
    return o->sceneItem;
  }
  o->sceneItem = AddBWTextItem(s, text, x, y, SAVE_NAME_BITMAP_WIDTH, SAVE_NAME_BITMAP_HEIGHT, o->depth,
                               SAVE_NAME_ITEM, "Out of memory allocating savename bitmap area.\n");
  // The object keeps its own frame (where its picture was loaded), which its hit region uses.
  return o->sceneItem;
}

// The edited object while it is still on the screen it was on.
ScreenObject* EditedObject() {
  const SaveNameEdit& e = GameBuiltins.edit;
  Screen* s = CurrentScreen();
  if (!e.active || !s || s->generation != e.screenGeneration) return nullptr;
  return FindScreenObject(s, e.objectName);
}

// The frame hook while a name is typed: the name as typed so far, in the edited object.
void DrawEditedName() {
  ScreenObject* o = EditedObject();
  if (!o) return;
  const char* text = GetTextInputBuffer();
  SceneItem* item = ShowTextAsPicture(o, CurrentScreen(), text, true);
  const int limit = GameBuiltins.edit.maxWidth;
  if (SysVar.subtitles && limit > 0 && item && item->picture.width > limit) {
    DeleteLastTextChar();
    ShowTextAsPicture(o, CurrentScreen(), GetTextInputBuffer(), true);
  }
}

void FinishEditing() {
  SaveNameEdit& e = GameBuiltins.edit;
  Input.TextInputDoneCallback = nullptr;
  if (!e.active) return;
  int32_t result = 0;
  char* name = GetSaveSlotName(e.slot, 2) ? Savegames.slotNames[e.slot] : nullptr;
  const char* typed = GetTextInputBuffer();
  if (name && typed[0]) {
    std::memset(name, 0, SAVE_NAME_SIZE);
    std::memcpy(name, typed, strnlen(typed, SAVE_NAME_MAX));
    result = 1;
  }
  std::memset(Input.TextInputBuffer, 0, sizeof Input.TextInputBuffer);
  Input.TextInputCursor = 0;
  if (ScreenObject* o = EditedObject(); o && name) ShowTextAsPicture(o, CurrentScreen(), name, true);
  e.active = 0;
  EnableSystemUser();
  InstallTool(&e.savedTool);
  Process* p = ResolveProcessHandle(e.process);
  e.process = ProcessHandle{};
  if (!p || p->state != PS_PASSIVE) return;
  p->state = PS_ACTIVE;
  if (p->depth >= PROCESS_STACK_DEPTH) {
    ReportError("stack overflow\n");
  } else {
    p->stack[p->depth++] = result;
  }
  RunProcess(GetProcessIndex(p));
}

}  // namespace

void ResetGameBuiltins() {
  if (Input.TextInputDoneCallback == FinishEditing) Input.TextInputDoneCallback = nullptr;
  GameBuiltins = GameBuiltinsState{};
}

void CmdSaveGame(int32_t slot) { SaveGame(slot); }

void CmdQuit() {
  RaiseQuitRequest();
  std::snprintf(SysVar.escape_scr, sizeof SysVar.escape_scr, "%s", "quit");
}

void StartNewGame() {
  FrameLoop.WritePatchOnLeave = 0;
  if (SysVar.done_resources[0]) AddObject(SysVar.done_resources, CurrentScreen(), 1, 1);
  // The changes of the game left are dropped; the new one starts from an empty database in
  // the place the running one had.
  char path[DB_PATH_SIZE];
  std::snprintf(path, sizeof path, "%s", PatchDb ? PatchDb->name : "patch.adb");
  if (PatchDb) DiscardDbFile(&PatchDb);
  PatchDb = CreateDbFile(path, 100, 100, 0);
  if (!PatchDb) Fatal("Cannot create DB patch.adb.\n");
  ClearGlobalVars();
  ResetInventory(1);
  if (Screen* s = CurrentScreen())
    std::snprintf(s->name, sizeof s->name, "%s", NEW_GAME_SCREEN_NAME);
  if (SysVar.init_resources[0]) AddObject(SysVar.init_resources, CurrentScreen(), 1, 1);
}

void CmdShowSaveName(ScreenObject* object, int32_t slot) {
  const char* name = GetSaveSlotName(slot, 0);
  if (!name) return;
  ShowTextAsPicture(object, CurrentScreen(), name, false);
}

void CmdEditSaveName(ScreenObject* object, int32_t slot, Process* process, int32_t maxWidth) {
  SaveNameEdit& e = GameBuiltins.edit;
  Screen* s = CurrentScreen();
  if (e.active || !object || !s || !process) return;  // one name at a time
  char* name = GetSaveSlotName(slot, 1);
  if (!name) return;
  e.active = 1;
  e.slot = slot;
  e.maxWidth = maxWidth;
  std::snprintf(e.objectName, sizeof e.objectName, "%s", object->name);
  e.screenGeneration = s->generation;
  e.process = GetProcessHandle(process);
  Input.TextInputDoneCallback = FinishEditing;
  PostEvent(EV_TEXT_START, 0, 0, 0);
  std::memset(Input.TextInputBuffer, 0, sizeof Input.TextInputBuffer);
  std::memcpy(Input.TextInputBuffer, name, strnlen(name, SAVE_NAME_MAX));
  DisableSystemUser();
  RemoveTool(&e.savedTool);
  SetToolHooks(DrawEditedName, nullptr);
  process->state = PS_PASSIVE;
}

void RepostSaveNameEditStart() {
  if (GameBuiltins.edit.active && Input.eventHook != TextInputEventHook) PostEvent(EV_TEXT_START, 0, 0, 0);
}

void CmdGrabSaveThumbnail(ScreenObject*, int32_t width, int32_t height) {
  FreeSaveThumbnail();
  const int W = GetScreenWidth(), H = GetScreenHeight(), bpp = GetBytesPerPixel();
  if (width <= 0 || height <= 0 || W <= 0 || H <= 0) return;
  const int64_t byWidth = int64_t{width} * 10000 / W, byHeight = int64_t{height} * 10000 / H;
  int64_t scale = byWidth < byHeight ? byWidth : byHeight;
  if (scale > 10000) scale = 10000;
  const int tw = static_cast<int>(W * scale / 10000), th = static_cast<int>(H * scale / 10000);
  if (tw < 1 || th < 1) return;
  uint8_t* copy = GrabWorkAreaCopy();
  if (!copy) return;
  auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(tw) * th * bpp, 1));
  if (!pixels) {
    std::free(copy);
    return;
  }
  BlitShrunk(pixels, 0, 0, 0, 0, W, H, copy, tw, th, static_cast<int>(scale), tw * bpp, 0);
  std::free(copy);
  Picture p{};
  p.width = tw;
  p.height = th;
  p.bits = GetScreenBits();
  p.pixels = pixels;
  SetSaveThumbnail(p);
}

void CmdShowSavePicture(ScreenObject* object, int32_t slot) {
  Screen* s = CurrentScreen();
  if (!object || !s) return;
  if (slot < 0 || slot >= SAVE_SLOTS) {
    ReportError("Savegame slot %d out of range (0,%d).\n", slot, SAVE_SLOTS - 1);
    return;
  }
  char file[32];
  FormatSavePictureName(file, slot);
  const int x = object->sceneItem ? object->sceneItem->picture.x : object->x;
  const int y = object->sceneItem ? object->sceneItem->picture.y : object->y;
  HideScreenObject(object, s);
  object->sceneItem = LoadPictureItem(s, file, object->depth);
  if (object->sceneItem) {
    // As a picture set and then moved: its frame is where it was loaded, its place the old one.
    SyncObjectPosition(object);
    MoveScreenObject(object, x, y, 1);
  }
}

void CmdShowSaveSlotDate(ScreenObject* object, int32_t slot, int32_t) {
  char date[32];
  if (!object || !GetSaveSlotDate(date, slot)) return;
  // Only a picture that is no font picture refuses the text; an animation gives way to it.
  if (object->sceneItem && object->textObjectMode <= 0) {
    ReportError("Cannot set object %s as font picture.\n", object->name);
    return;
  }
  if (object->textObjectMode <= 0) object->textObjectMode = SAVE_NAME_LAYOUT;
  Screen* s = CurrentScreen();
  if (s && object->sceneItem) HideScreenObject(object, s);
  SceneItem* item = CreateTextObject(object, object->textAnchorX, object->textAnchorY, object->textObjectMode, date,
                                     SysVar.objtext_font, kNoWrap);
  if (item) object->sceneItem = item;
}
