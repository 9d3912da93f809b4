// The character tool: a development aid that walks the player character by chosen steps from
// a start point per direction, shows the walk's values, nudges the shown frame's anchor and
// saves the character file again. Its start key acts only with the option `debug`.
#include <cstdio>
#include <utility>
#include <cstring>

#include "characters/char_tool.h"
#include "characters/display.h"
#include "characters/movement.h"
#include "characters/pathfind.h"
#include "characters/walking.h"
#include "core/diagnostics.h"
#include "core/input.h"
#include "core/keys.h"
#include "core/options.h"
#include "graphics/overlay.h"

namespace {

// Puts the player character through repeated test walks and draws their values over the scene.
// StartCharacterTool saves the input handlers, lays a rectangular walk region over the current
// screen and installs the overlay and event hooks; EndCharacterTool undoes this. Keys either
// change Characters.tool directly or post an event that ToolEvent carries out. RunCharacterTool,
// called each frame, reads that shared state and plans a new walk whenever `replace` is set.
enum ToolKey {
  TK_START = 11,
  TK_HELP = 12,
  TK_SLOWER = 13,
  TK_FASTER = 14,
  TK_DIRECTION = 15,
  TK_TRACE = 16,
  TK_RUN = 17,
  TK_PLANNING = 18,
  TK_BACK = 19,
  TK_SAVE = 20,
  TK_RIGHT = 21,
  TK_UP = 22,
  TK_LEFT = 23,
  TK_DOWN = 24,
};
// In the order of ToolKey: entry i is bound to slot KB_CHARTOOL_FIRST + i, so a key added to one
// list needs its place in the other.
const char* const kToolKeyNames[] = {"C", "F1", "GREYMINUS", "GREYPLUS", "TAB", "SPACE", "T",
                                     "P", "BKSPACE", "F2", "RIGHT", "UP", "LEFT", "DOWN"};
// Indexed by planningMode; entries 1 to 3 also belong to the rows of kAnims in RunCharacterTool.
const char* const kPlanningNames[] = {"default", "start", "left", "left+right", "distance"};


// An unbound slot holds 0 and must not match, or a last scan code of 0 would trigger it.
int32_t KeyIs(int slot) { return KeyBindings[slot] != 0 && Input.LastScanCode == KeyBindings[slot]; }

// Tests false while the tool runs, because the same slot then holds the key that ends it.
int32_t StartKeyTest() { return !Characters.tool.active && KeyIs(TK_START); }
int32_t StartKeyAction() {
  if (Options.debug) StartCharacterTool();
  return 1;
}
HandlerNode g_startNode = {StartKeyTest, StartKeyAction, nullptr, nullptr};

// The first matching slot wins and is left in pressedSlot, since the action that follows takes no
// argument.
int32_t AnyToolKeyTest() {
  for (int s = KB_CHARTOOL_FIRST; s <= KB_CHARTOOL_LAST; s++)
    if (KeyIs(s)) {
      Characters.tool.pressedSlot = s;
      return 1;
    }
  return 0;
}
int32_t AnyToolKeyAction() {
  HandleCharacterToolKey(Characters.tool.pressedSlot);
  return 1;
}
HandlerNode g_keysNode = {AnyToolKeyTest, AnyToolKeyAction, nullptr, nullptr};
int32_t ClickTest() { return 1; }
int32_t ClickAction() {
  // Clicks steer the character only in free movement, mode 99; in modes 0 to 15 they do nothing.
  if (Characters.tool.directionMode == 99) PostEvent(EV_CHARTOOL_GOTO, Input.MouseX, Input.MouseY, 0);
  return 1;
}
HandlerNode g_clickNode = {ClickTest, ClickAction, nullptr, nullptr};

// Returns nullptr when the set has no frames or the phase lies outside it, so callers must test
// the result.
CharFrame* ShownFrame(Character* c) {
  AnimSet* s = GetShownSet(c);
  return s && s->frames && c->phase >= 0 && c->phase < s->frameCount ? &s->frames[c->phase] : nullptr;
}

// Gives a point in view coordinates near the edge the walk comes from. In a 640 x 480 view, mode 5
// is treated as 4 and gives (20, 240); 14 and 15 take the default, (620, 460).
void StartPoint(int mode, int* x, int* y) {
  const int W = GetScreenWidth(), H = GetScreenHeight();
  switch (mode & ~1) {  // an odd direction starts where the even one below it does
    case 0: *x = W / 2, *y = H - 20; break;
    case 2: *x = 100, *y = H - 20; break;
    case 4: *x = 20, *y = H / 2; break;
    case 6: *x = W - 50, *y = 50; break;
    case 8: *x = W / 2, *y = 20; break;
    case 10: *x = 20, *y = 20; break;
    case 12: *x = W - 20, *y = H / 2; break;
    default: *x = W - 20, *y = H - 20; break;
  }
}

void ToolEvent(InputEvent* e) {
  Character* c = GetPlayerCharacter();
  switch (e->type) {
    case EV_CHARTOOL_START: StartCharacterTool(); break;
    case EV_CHARTOOL_END: EndCharacterTool(); break;
    case EV_CHARTOOL_SAVE: SaveCharacterFile(c); break;
    // Swapping instead of copying keeps the pose being left, so a second step back returns to it.
    case EV_CHARTOOL_BACK: {
      CharacterToolState& t = Characters.tool;
      std::swap(c->footX, t.traceX);
      std::swap(c->footY, t.traceY);
      std::swap(c->phase, t.tracePhase);
      std::swap(c->animation, t.traceAnimation);
      UpdateCharacterSprite(c);
      break;
    }
    case EV_CHARTOOL_GOTO:
      // A new target is taken only from standing; a click during a walk is dropped.
      if (c->state == MS_STAND) MoveCharacter(c, e->x, e->y, 0, -1, 0, MOVE_WALK);
      break;
    default: break;
  }
}

void ToolOverlay() {
  Character* c = GetPlayerCharacter();
  if (!BWWorkArea || !c->screen) return;
  const int w = GetBWAreaWidth(), h = GetBWAreaHeight();
  char line[TOOL_STATUS_LINES][TOOL_STATUS_LINE_SIZE];
  const int n = FormatCharacterToolStatus(line);
  // Lines are stacked 16 pixels apart up from the bottom edge: with 9 lines and a height of 480
  // the first is drawn at 336 and the last at 464.
  for (int i = 0; i < n; i++) DrawBWText(BWWorkArea, 4, GetScreenHeight() - 16 * (n - i), line[i], w, h);
  // The foot is kept in world coordinates; taking off the scroll gives the place in the view for
  // the cross.
  const int fx = c->footX - c->screen->scrollX, fy = c->footY - c->screen->scrollY;
  DrawBWLineClamped(BWWorkArea, fx - 4, fy, fx + 5, fy, w, h);
  DrawBWLineClamped(BWWorkArea, fx, fy - 4, fx, fy + 5, w, h);
}

}  // namespace

// Writes 2 lines for the help or 9 for the status, so the caller must supply TOOL_STATUS_LINES
// rows. snprintf cuts a line that is too long for its row.
int FormatCharacterToolStatus(char (*line)[TOOL_STATUS_LINE_SIZE]) {
  Character* c = GetPlayerCharacter();
  const CharacterToolState& t = Characters.tool;
  const int size = TOOL_STATUS_LINE_SIZE;
  int n = 0;
  if (t.help) {
    std::snprintf(line[n++], size, "ESC end  TAB direction  P planning  SPACE trace  T run");
    std::snprintf(line[n++], size, "BKSPACE back  -/+ speed  F2 save  arrows anchor  F1 help");
    return n;
  }
  const CharFrame* f = ShownFrame(c);
  // The shown frame's anchor change against the frame before it in its set (frame 0 against 0).
  int shiftX = 0, shiftY = 0;
  if (f) {
    const CharFrame* previous = c->phase > 0 ? f - 1 : nullptr;
    // With anchors of 3 in the previous frame and 5 in this one the shift is 2, while the
    // correction line shows the full 5.
    shiftX = f->anchorDx - (previous ? previous->anchorDx : 0);
    shiftY = f->anchorDy - (previous ? previous->anchorDy : 0);
  }
  std::snprintf(line[n++], size, "F1 for help");
  if (t.directionMode == 99) std::snprintf(line[n++], size, "Character tool mode: norm move");
  else std::snprintf(line[n++], size, "Character tool mode: direction %1i", t.directionMode);
  const char* planning = kPlanningNames[t.planningMode % 5];
  if (t.planningMode == 4)
    std::snprintf(line[n++], size, "Planning mode:%10s %3i,%3i %s", planning, t.distanceX, t.distanceY, "");
  else
    std::snprintf(line[n++], size, "Planning mode:%10s %3i,%3i", planning, t.distanceX, t.distanceY);
  std::snprintf(line[n++], size, "Direction %2i", c->direction);
  std::snprintf(line[n++], size, "Animation %2i", c->animation);
  std::snprintf(line[n++], size, "Phase     %2i", c->phase);
  std::snprintf(line[n++], size, "Correction  x=%+3i y=%+3i %s", f ? f->anchorDx : 0, f ? f->anchorDy : 0, "");
  std::snprintf(line[n++], size, "char x=%+4i  y=%+4i; pic x=%+4i  y=%+4i", c->footX, c->footY,
                c->sceneItem ? c->sceneItem->picture.x : 0, c->sceneItem ? c->sceneItem->picture.y : 0);
  // The distances are those of the last walk RunCharacterTool planned; they stay on show until it
  // plans another.
  std::snprintf(line[n++], size, "phase shift x=%+4i  y=%+4i; dist_to_shift=%+4i,%+4i", shiftX, shiftY,
                t.targetDistX, t.targetDistY);
  return n;
}

void EnableCharacterTool() {
  HandlerNode* root = GetInputRoot(ROOT_KEYBOARD);
  bool present = false;
  for (HandlerNode* n = root->firstChild; n && !present; n = n->next) present = n == &g_startNode;
  if (!present) {  // a second set-up must not link the node into its own list
    // The node is static, so links left from an earlier list are cleared before it is added again.
    g_startNode.firstChild = g_startNode.next = nullptr;
    AddInputHandler(&g_startNode, root);
  }
  for (int i = 0; i <= KB_CHARTOOL_LAST - KB_CHARTOOL_FIRST; i++) SetKeyBinding(KB_CHARTOOL_FIRST + i, kToolKeyNames[i]);
}

void StartCharacterTool() {
  Character* c = GetPlayerCharacter();
  CharacterToolState& t = Characters.tool;
  // A second start would save the tool's own handlers and rectangle as the ones to restore.
  if (t.active) return;
  if (!c->loaded) {
    ReportError("Character not found for chartool");
    return;
  }
  // Must come before the tool's nodes are added, so that the lists put back at the end do not hold
  // them.
  SaveHandlerLists(&t.savedHandlers);
  Characters.tool.savedHandlersValid = 1;
  SetToolHooks(ToolOverlay, ToolEvent);
  if (Screen* s = CurrentScreen()) {
    // The rectangle is in world coordinates, 5 pixels inside the view as scrolled now. At scroll
    // 100,0 in a 640 x 480 view it runs from 105,5 to 735,475. It does not follow later scrolling.
    const int x0 = s->scrollX + 5, y0 = s->scrollY + 5;
    const int x1 = s->scrollX + GetScreenWidth() - 5, y1 = s->scrollY + GetScreenHeight() - 5;
    char text[128];
    std::snprintf(text, sizeof text, "%d %d  %d %d  %d %d  %d %d,%d %d", x0, y0, x1, y0, x1, y1, x0, y1,
                  s->scrollX + 35, s->scrollY + 35);
    t.toolRegion = ParseRegionText(text);
    // From here the tool owns the screen's region until it is put back.
    t.savedRegion = s->walkRegion;
    s->walkRegion = t.toolRegion;
    t.toolScreen = s;
  }
  // A hidden character is put on the screen (inside the rectangle) so that there is one to tune.
  if (!c->sceneItem && t.toolScreen) AddCharacterToScreen(c, t.toolScreen);
  c->referenceCount = 1;
  if (c->state != MS_STAND) StopMoving(c, 1);
  g_keysNode.firstChild = g_keysNode.next = nullptr;
  g_clickNode.firstChild = g_clickNode.next = nullptr;
  AddInputHandler(&g_keysNode, GetInputRoot(ROOT_KEYBOARD));
  AddInputHandler(&g_clickNode, GetInputRoot(ROOT_LEFT));
  t.active = 1;
  // Makes the next RunCharacterTool plan a walk at once.
  t.replace = 1;
  // The start slot now ends the tool: AnyToolKeyTest finds it and HandleCharacterToolKey posts the
  // end event.
  SetKeyBinding(TK_START, "ESCAPE");
}

void EndCharacterTool() {
  Character* c = GetPlayerCharacter();
  CharacterToolState& t = Characters.tool;
  if (!t.active) return;
  if (t.savedHandlersValid) LoadHandlerLists(&t.savedHandlers);
  t.savedHandlersValid = 0;
  SetToolHooks(nullptr, nullptr);
  // Put back only if the screen still carries the rectangle, and before the rectangle is freed, so
  // that the screen never points to a freed region.
  if (Screen* s = t.toolScreen; s && s->walkRegion == t.toolRegion) s->walkRegion = t.savedRegion;
  if (t.toolRegion) FreeRegion(t.toolRegion);
  t.toolRegion = t.savedRegion = nullptr;
  t.toolScreen = nullptr;
  SetMoveState(c, MS_STAND, "tool ends");
  c->redraw = 0;
  t.active = 0;
  // Only tracing is reset; direction, planning mode, distances and speed carry over to the next
  // start.
  t.traceState = 0;
  SetKeyBinding(TK_START, "C");
}

void ForgetCharacterToolScreen(Screen* screen) {
  CharacterToolState& t = Characters.tool;
  // The null test comes first because toolScreen is also null when no rectangle is laid, and the
  // two would match.
  if (!screen || t.toolScreen != screen) return;
  if (screen->walkRegion == t.toolRegion) screen->walkRegion = t.savedRegion;
  // The screen owns its region again, so EndCharacterTool has only the rectangle left to free.
  t.savedRegion = nullptr;
  t.toolScreen = nullptr;
}

// On 0 nothing has changed and the region remains the caller's; on 1 the tool owns it and the
// screen keeps the rectangle.
int KeepWalkRegionForTool(Screen* screen, Region* region) {
  CharacterToolState& t = Characters.tool;
  if (!screen || t.toolScreen != screen || !t.toolRegion || screen->walkRegion != t.toolRegion) return 0;
  if (t.savedRegion) FreeRegion(t.savedRegion);
  t.savedRegion = region;
  return 1;
}

void HandleCharacterToolKey(int slot) {
  CharacterToolState& t = Characters.tool;
  Character* c = GetPlayerCharacter();
  CharFrame* f = ShownFrame(c);
  const bool free = t.directionMode == 99;
  switch (slot) {
    // Posted, so that the handler lists are replaced from ToolEvent and not inside this key's own
    // handler.
    case TK_START: PostEvent(EV_CHARTOOL_END, 0, 0, 0); break;
    case TK_DIRECTION:
      // Runs 0, 1 and on to 15, then 99 for free movement, then 0 again.
      t.directionMode = t.directionMode == 15 ? 99 : t.directionMode == 99 ? 0 : t.directionMode + 1;
      t.replace = 1;
      break;
    case TK_PLANNING:
      t.planningMode = (t.planningMode + 1) % 5;
      t.replace = 1;
      break;
    case TK_TRACE: t.traceState = 1; break;
    case TK_RUN: t.traceState = 0; break;
    case TK_BACK:
      if (t.traceState) PostEvent(EV_CHARTOOL_BACK, 0, 0, 0);
      break;
    case TK_SLOWER: t.speedDelay++; break;
    case TK_FASTER:
      if (t.speedDelay > 0) t.speedDelay--;
      break;
    case TK_HELP: t.help = !t.help; break;
    case TK_SAVE:
      if (!free) PostEvent(EV_CHARTOOL_SAVE, 0, 0, 0);
      break;
    case TK_RIGHT:
    case TK_LEFT:
    case TK_UP:
    case TK_DOWN: {
      if (free) break;
      const int d = slot == TK_RIGHT || slot == TK_DOWN ? 1 : -1;
      const bool horizontal = slot == TK_RIGHT || slot == TK_LEFT;
      // In planning mode 4 the arrows change the walk's distance, otherwise the shown frame's
      // anchor, which stays a change in memory until it is saved. Up has d = -1 and so adds 1 to
      // the vertical value; down takes 1 off.
      if (t.planningMode == 4) (horizontal ? t.distanceX : t.distanceY) += horizontal ? d : -d;
      else if (f) (horizontal ? f->anchorDx : f->anchorDy) += static_cast<int16_t>(horizontal ? d : -d);
      break;
    }
    default: break;
  }
}

// Planning happens only when `replace` is set, by a key, by the start or by a walk that has ended.
void RunCharacterTool() {
  CharacterToolState& t = Characters.tool;
  Character* c = GetPlayerCharacter();
  if (!t.active || !c->screen) return;
  if (c->way.count > 0) DrawWay(&c->way, c->screen->scrollX, c->screen->scrollY);
  // Standing with an empty way means the last walk is over, so it is repeated. A single traced
  // update moves on to state 2, which stops further repeats.
  if (t.directionMode != 99 && c->state == MS_STAND && c->way.count == 0 && t.traceState < 2) {
    t.replace = 1;
    if (t.traceState == 1) t.traceState = 2;
  }
  if (!t.replace) return;
  t.replace = 0;
  if (t.directionMode == 99) return;
  StopMoving(c, 1);
  int x, y;
  StartPoint(t.directionMode, &x, &y);
  x += c->screen->scrollX;  // the start points are in view coordinates
  y += c->screen->scrollY;
  // Mode 0 only stops the character: it is neither placed at the start point nor sent walking.
  if (t.planningMode == 0) return;
  SetCharacterPosition(c, x, y, t.directionMode);
  int tx = x, ty = y;
  // The end offsets are scaled by the first step scale, which a character that has not walked
  // here yet does not have.
  c->stepScales[0] = ScaleAtY(c, y);
  if (t.planningMode == 4) {
    tx += t.distanceX;
    ty += t.distanceY;
  } else if (c->animsPerDirection == 5) {
    // One row for each of planning modes 1 to 3, with -1 ending a short row. The end offsets of a
    // row add up to the target: 10, 20 and 15 across put it 45 from the start. A character without
    // five animations skips this and keeps the start point as its target.
    static const int kAnims[3][4] = {{ANIM_START, ANIM_CLOSE_A, -1, -1},
                                     {ANIM_START, ANIM_STEP_A, ANIM_CLOSE_B, -1},
                                     {ANIM_START, ANIM_STEP_A, ANIM_STEP_B, ANIM_CLOSE_A}};
    for (int a : kAnims[t.planningMode - 1]) {
      if (a < 0) break;
      int ox, oy;
      GetAnimEndOffset(&ox, &oy, c, c->direction, a, 0);
      tx += ox;
      ty += oy;
    }
  }
  t.targetDistX = tx - x;
  t.targetDistY = ty - y;
  MoveCharacter(c, tx, ty, 0, -1, 0, MOVE_WALK);
}
