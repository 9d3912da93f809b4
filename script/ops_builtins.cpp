// The opcodes that hand their values to a builtin: arguments are popped last first and
// passed in script order.
#include "builtins/character_builtins.h"
#include "builtins/film_builtins.h"
#include "builtins/game_builtins.h"
#include "builtins/object_builtins.h"
#include "builtins/inventory_builtins.h"
#include "builtins/input_builtins.h"
#include "builtins/media_builtins.h"
#include "builtins/effects_builtins.h"
#include "builtins/tell.h"
#include "builtins/screen_builtins.h"
#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "scenes/screen.h"
#include "script/ops.h"
#include "script/lifetime.h"
#include "script/curtain.h"
#include "script/dialog.h"

namespace {

// Each call takes one value off the shared script stack, so the order of N(), S() and VarNumber()
// calls in a case is the order of the pops. Moving one past another swaps the script's arguments
// without any compile error.
inline int32_t N() { return PopValue(); }
// Yields nullptr when the script passed no string, and that null goes on to the builtin unchanged.
inline const char* S() { return PopString(); }
// Turns a variable's handle, not its value, into the number of the global variable, for builtins
// that read or write the variable later.
inline int32_t VarNumber() { return FindGlobalVarByHandle(PopValue()); }

// Must be called after the builtin, because it looks at the state the builtin left behind. A
// process that was made passive yields to its runner; one still active goes straight on to the
// next instruction.
inline int32_t Wait(const Process* p) { return p->state == PS_PASSIVE ? INTERP_YIELD : OP_CONTINUE; }

// A builtin whose negative status fails the process at its next instruction.
inline void Status(int32_t r) {
  // Zero and positive results are dropped, so a builtin wrapped in this can report failure only
  // through a negative number.
  if (r < 0) SetBuiltinStatus(r);
}

// Shared by the seven tell and select opcodes. They differ in what lies on top of the stack (a
// sound name, a mask or nothing) and in the flags passed to CmdTell; below that, each has the text
// and then the region.
int32_t TellOp(Process* p, int op) {
  const char* sound = nullptr;
  int32_t mask = 0;
  // The optional argument is the script's last one, so it has to come off before the text. No
  // opcode has both a sound and a mask; the one that is absent stays null or 0.
  if (op == OP_TELL_SOUND || op == OP_NPC_TELL_SOUND) sound = S();
  if (op == OP_TELL_MASK || op == OP_SELECT_MASK) mask = N();
  const char* text = S();
  const char* region = S();
  // The mark is set before CmdTell runs, so it is already in place when the text is handled.
  if (op == OP_NPC_TELL || op == OP_NPC_TELL_SOUND) CmdMarkNpcTell();
  int32_t select = (op == OP_SELECT || op == OP_SELECT_MASK) ? 1 : 0;
  // After this call the process state decides first: a passive process yields whatever r holds,
  // and r is examined only when the process did not go to sleep.
  int32_t r = CmdTell(p, region, text, mask, select, sound);
  // With tell_close_inv set, the yield code also asks for the inventory to be disabled, so one
  // return value carries both requests.
  if (p->state == PS_PASSIVE) return SysVar.tell_close_inv ? INTERP_INVENTORY_DISABLE_YIELD : INTERP_YIELD;
  // For a process that is still active, -1 is the one quiet result. Anything else, 0 included, is
  // reported, yet the script still continues because no interpreter error is set here.
  if (r != -1) {
    const char* which = (op == OP_TELL_MASK || op == OP_SELECT_MASK) ? "OP_SELECT_MASK" : (op == OP_TELL_SOUND || op == OP_NPC_TELL_SOUND) ? "OP_TELL_SOUND" : "OP_SELECT";
    ReportError("internal error in %s\n", which);
  }
  return OP_CONTINUE;
}

}  // namespace

// Runs one builtin opcode: pops its arguments, calls the builtin, pushes a result if there is one,
// and tells the loop how to go on. A case that breaks continues with the next instruction; the
// others return a yield or OP_REENTER. Each case must pop and push exactly what the opcode's entry
// in the opcode table says, or later instructions read the wrong values.
int32_t ExecBuiltinOp(Process* p, int op) {
  ScreenObject* o = p->object;
  switch (op) {
    case OP_SET_OBJECT_MOUSE_PICTURE: CmdSetObjectMousePicture(o, S()); break;
    case OP_SET_OBJECT_REGION: CmdSetObjectRegion(o, S()); break;
    case OP_SET_OBJECT_PICTURE: Status(CmdSetObjectPicture(o, S())); break;
    // The name is popped into a local first, and a negative status from the builtin is recorded
    // through Status.
    case OP_SET_OBJECT_ANIMATION: { const char* s = S(); Status(CmdSetObjectAnimation(o, s, p)); break; }
    case OP_SET_OBJECT_Z: CmdSetObjectZ(o, N()); break;
    case OP_MAKE_BACKGROUND: CmdMakeBackground(o); break;
    case OP_SET_OBJECT_TEXT: CmdSetObjectText(o, S()); break;
    // Declarators in one declaration are initialised left to right, so b receives the top value
    // and a the one below. For script arguments 10, 20 the pops give b = 20, a = 10 and the call
    // gets (10, 20). Writing both pops inside the call would leave their order to the compiler.
    case OP_SET_CHARACTER_SCALE_RANGE: { int32_t b = N(), a = N(); CmdSetCharacterScaleRange(a, b); break; }
    case OP_SET_SCREEN_REGION: CmdSetScreenRegion(S()); break;
    case OP_REMOVE_OBJECT: CmdRemoveObject(o, S()); break;
    case OP_SET_OBJECT_TEXT_PATCHED: { const char* t = S(); const char* s = S(); CmdSetObjectTextPatched(s, t); break; }
    case OP_SET_OBJECT_REGION_PATCHED: { const char* r = S(); const char* s = S(); CmdSetObjectRegionPatched(s, r); break; }
    case OP_SET_SCREEN_REGION_PATCHED: { const char* r = S(); const char* s = S(); CmdSetScreenRegionPatched(p, s, r); break; }
    // The three names are popped as c, b, a and passed as a, b, c. OP_REENTER sends the loop back
    // through its prologue before the next instruction, instead of simply continuing.
    case OP_LOAD_CHARACTER: {
      const char* c = S(); const char* b = S(); const char* a = S();
      CmdLoadCharacter(a, b, c);
      return OP_REENTER;
    }
    case OP_UNLOAD_CHARACTER: CmdUnloadCharacter(S()); break;
    case OP_ASSOCIATE_CHARACTER: { const char* b = S(); const char* a = S(); CmdAssociateCharacter(a, b); break; }
    // Speed and position are not on the stack: they come from the process attributes, so the
    // script must have run OP_SET_SPEED and OP_SET_XY before this opcode for them to count.
    case OP_ANIMATE_CHARACTER: { int32_t n = N(); const char* s = S(); CmdAnimateCharacter(s, n, p->attr.speed, p->attr.x, p->attr.y); break; }
    case OP_HIDE_CHARACTER: CmdHideCharacter(S()); break;
    case OP_SHOW_CHARACTER: CmdShowCharacter(S()); break;
    case OP_DISABLE_CHARACTER: CmdDisableCharacter(S()); break;
    case OP_ENABLE_CHARACTER: CmdEnableCharacter(S()); break;
    // Both opcodes share the pops and the builtin, and only the last flag differs. Both end in
    // Wait, so whether the script pauses depends on the state CmdMoveCharacter leaves, not on the
    // opcode.
    case OP_MOVE_CHARACTER: case OP_MOVE_CHARACTER_NO_WAIT: {
      int32_t n = N(); const char* b = S(); const char* a = S();
      CmdMoveCharacter(p, a, b, n, op == OP_MOVE_CHARACTER ? 1 : 0);
      return Wait(p);
    }
    // The -1 stands in the place where OP_LEAVE_CHARACTER_DIR passes a number from the script.
    case OP_LEAVE_CHARACTER: { const char* b = S(); const char* a = S(); CmdLeaveCharacter(p, a, b, -1); return Wait(p); }
    case OP_SET_CHARACTER: { int32_t n = N(); const char* b = S(); const char* a = S(); CmdSetCharacter(a, b, n); break; }
    case OP_SET_CHARACTER_DIR: { int32_t n = N(); const char* s = S(); CmdSetCharacterDir(s, n, p); return Wait(p); }
    case OP_POINT_CHARACTER: { const char* b = S(); const char* a = S(); CmdPointCharacter(p, a, b); return Wait(p); }
    case OP_DISABLE_USER: CmdDisableUser(); break;
    case OP_ENABLE_USER: CmdEnableUser(); break;
    // The one handle is popped once and resolved twice, as a string and as a global variable
    // number, and the builtin gets both. Calling S() and VarNumber() here instead would take two
    // values off the stack.
    case OP_START_SAMPLE_BY_VAR: case OP_STOP_SAMPLE_BY_VAR: case OP_SHOW_ANIMATION_BY_VAR: case OP_STOP_ANIMATION_BY_VAR: case OP_STEP_ANIMATION_BY_VAR: {
      int32_t h = N();
      const char* s = GetObjectString(h);
      int32_t v = FindGlobalVarByHandle(h);
      if (op == OP_START_SAMPLE_BY_VAR) CmdStartSampleByVar(v, s);
      else if (op == OP_STOP_SAMPLE_BY_VAR) CmdStopSampleByVar(v, s);
      else if (op == OP_SHOW_ANIMATION_BY_VAR) CmdShowAnimationByVar(v, s);
      else if (op == OP_STOP_ANIMATION_BY_VAR) CmdStopAnimationByVar(v, s);
      else CmdStepAnimationByVar(v, s);
      break;
    }
    case OP_SET_PALETTE: CmdSetPalette(o, S()); break;
    case OP_READ_PALETTE: CmdReadPalette(o, S()); break;
    case OP_OBJ_TEXT_OFF: CmdObjTextOff(); break;
    case OP_CLEAR_SCREEN: CmdClearScreen(); break;
    case OP_CLEAR_INVENTORY: CmdClearInventory(o); break;
    case OP_OBJ_TEXT_ON: CmdObjTextOn(); break;
    case OP_SET_MOUSE_PICTURE: CmdSetMousePicture(S()); break;
    // OP_HOLD_OBJECT_SILENT calls the same builtin with 1 as the second argument.
    case OP_HOLD_OBJECT: CmdHoldObject(S(), 0); break;
    case OP_RESET_MOUSE: CmdResetMouse(); break;
    case OP_REMOVE_FROM_INVENTORY: CmdRemoveFromInventory(o, S()); break;
    case OP_PLAY_CD_TRACK: CmdPlayCdTrack(N()); break;
    case OP_STOP_CD: CmdStopCd(); break;
    case OP_PAUSE_CD: CmdPauseCd(); break;
    case OP_RESUME_CD: CmdResumeCd(); break;
    // The name is popped while the arguments are evaluated, the builtin runs, and only then does
    // Wait check whether it put the process to sleep.
    case OP_PLAY_ANIMATION: CmdPlayAnimation(p, S()); return Wait(p);
    case OP_PLAY_SAMPLE: CmdPlaySample(p, S()); return Wait(p);
    case OP_TELL: case OP_TELL_MASK: case OP_TELL_SOUND: case OP_NPC_TELL: case OP_NPC_TELL_SOUND: case OP_SELECT: case OP_SELECT_MASK: return TellOp(p, op);
    case OP_REMOVE_OBJECT_FROM_SCREEN: { const char* b = S(); const char* a = S(); CmdRemoveObjectFromScreen(p, a, b); break; }
    case OP_IS_OBJECT_IN_SCREEN: { const char* b = S(); const char* a = S(); PushValue(CmdIsObjectInScreen(p, a, b)); break; }
    case OP_COUNT_FREE_SLOTS: PushValue(CmdCountFreeSlots()); break;
    // The value on top is a string handle, with -1 reserved to mean a reset of the variable. The
    // test comes before GetObjectString, so -1 is not looked up as a handle.
    case OP_SET_SYS_VAR_STRING: {
      int32_t value = N();
      const char* name = S();
      if (value == -1) ResetSysVar(name);
      else SetSysVarString(name, GetObjectString(value));
      break;
    }
    case OP_SET_SYS_VAR_INT: { int32_t n = N(); const char* s = S(); SetSysVarInt(s, n); break; }
    // The argument is popped before the result is pushed, so the result takes the argument's place
    // and the stack depth stays the same.
    case OP_GET_REGION_X: PushValue(CmdGetRegionX(S())); break;
    case OP_GET_REGION_Y: PushValue(CmdGetRegionY(S())); break;
    case OP_GET_CHARACTER_PHASE: PushValue(CmdGetCharacterPhase(S())); break;
    case OP_GET_CHARACTER_X: PushValue(CmdGetCharacterX(S())); break;
    case OP_GET_CHARACTER_Y: PushValue(CmdGetCharacterY(S())); break;
    case OP_IS_CURRENT_SCREEN: PushValue(CmdIsCurrentScreen(S())); break;
    // PopObjectName gives the running object's name when the script passes none or an empty one,
    // so an object can ask about itself without naming itself. The pop happens in that case too.
    case OP_GET_OBJECT_X: PushValue(CmdGetObjectX(PopObjectName(p))); break;
    case OP_GET_OBJECT_Y: PushValue(CmdGetObjectY(PopObjectName(p))); break;
    case OP_GET_OBJECT_SCREEN_X: PushValue(CmdGetObjectScreenX(PopObjectName(p))); break;
    case OP_GET_OBJECT_SCREEN_Y: PushValue(CmdGetObjectScreenY(PopObjectName(p))); break;
    case OP_QUIT: CmdQuit(); break;
    case OP_SHOW_SAVE_NAME: CmdShowSaveName(o, N()); break;
    // The process goes between the two numbers in the builtin's parameter list; a is still the
    // script's first argument and b its second.
    case OP_EDIT_SAVE_NAME: { int32_t b = N(), a = N(); CmdEditSaveName(o, a, p, b); return Wait(p); }
    case OP_ENABLE_INVENTORY: CmdEnableInventory(); break;
    // The change of screen is only requested here; OP_REENTER makes the loop go through its
    // prologue again before it runs more of this script.
    case OP_PREVIOUS_SCREEN: RequestPreviousScreen(); return OP_REENTER;
    // The object name is the script's first argument, so it is popped last, after y and x. It can
    // stay inside the call because no other pop is left there.
    case OP_MOVE_OBJECT: { int32_t y = N(), x = N(); CmdMoveObject(PopObjectName(p), x, y); break; }
    case OP_SET_OBJECT_HIT_OFFSET: { int32_t y = N(), x = N(); CmdSetObjectHitOffset(PopObjectName(p), x, y); break; }
    case OP_PICK_UP_SELF: CmdPickUpSelf(o); return OP_REENTER;
    case OP_MARK_NPC_TELL: CmdMarkNpcTell(); break;
    case OP_GET_SYS_VAR_INT: PushValue(GetSysVarInt(S())); break;
    case OP_HIDE_CURSOR: CmdHideCursor(); break;
    case OP_SHOW_CURSOR: CmdShowCursor(); break;
    case OP_GEN_REGION: CmdGenRegion(p, S()); break;
    case OP_SET_PICTURE_WINDOW: CmdSetPictureWindow(p, S()); break;
    case OP_INVENTORY_SIZE: PushValue(CmdInventorySize()); break;
    case OP_IS_SLOT_USED: PushValue(CmdIsSlotUsed(N())); break;
    case OP_PRINT_TEXT_ON_OBJECT: { int32_t n = N(); const char* b = S(); const char* a = S(); CmdPrintTextOnObject(a, b, n); break; }
    case OP_FIND_INVENTORY_SLOT: PushValue(CmdFindInventorySlot(S())); break;
    case OP_SET_OBJECT_LIMITED_ACTIVE: { int32_t n = N(); const char* s = S(); CmdSetObjectLimitedActive(s, n); break; }
    case OP_COMPACT_INVENTORY: CmdCompactInventory(); break;
    case OP_GET_OBJECT_WIDTH: PushValue(CmdGetObjectWidth(PopObjectName(p))); break;
    case OP_GET_OBJECT_HEIGHT: PushValue(CmdGetObjectHeight(PopObjectName(p))); break;
    case OP_ROTATE_OBJECT_PICTURE: { int32_t n = N(); const char* s = S(); CmdRotateObjectPicture(s, n); break; }
    case OP_LOAD_RESOURCE: PushValue(CmdLoadResource(S())); break;
    case OP_FREE_RESOURCE: CmdFreeResource(N()); break;
    // The text comes from the process, not the stack: OP_SET_TEXT stores it and OP_RESET_ATTR
    // clears it. Without it the builtin gets nullptr, which differs from a text that is set but
    // empty.
    case OP_PLAY_FILM: {
      const char* sound = S(); const char* film = S();
      CmdPlayFilm(p, film, sound, p->hasText ? p->text : nullptr);
      return Wait(p);
    }
    case OP_STOP_FILM: CmdStopFilm(); break;
    // Script order is region, open, close, so close is on top. Three handles come off and one
    // result goes on.
    case OP_MOUSE_AREA: {
      const char* close = S(); const char* open = S(); const char* region = S();
      PushValue(CmdMouseArea(p, region, open, close));
      break;
    }
    case OP_ADD_RAIN: CmdAddRain(p, S()); break;
    case OP_SET_FOG: { int32_t c = N(), b = N(); const char* s = S(); CmdSetFog(s, b, c); break; }
    // Script order is variable, volume, pan. The variable is popped by handle in its own
    // statement, after both numbers.
    case OP_SET_SAMPLE_VOLUME: { int32_t pan = N(), volume = N(); int32_t v = VarNumber(); CmdSetSampleVolume(v, volume, pan); break; }
    case OP_WALK_GRID_TEST: CmdWalkGridTest(p); return Wait(p);
    // Here the group number is the first script argument and the string the last, so the string is
    // popped first, the reverse of the number-on-top cases.
    case OP_ADD_TO_SOUND_GROUP: { const char* s = S(); int32_t g = N(); CmdAddToSoundGroup(g, s); break; }
    case OP_CLEAR_SOUND_GROUP: CmdClearSoundGroup(N()); break;
    // The same three numbers serve both opcodes; the object variant passes the running object, the
    // plain one nullptr.
    case OP_SET_WALK_SOUND: case OP_SET_OBJECT_WALK_SOUND: {
      int32_t c = N(), b = N(), a = N();
      CmdSetWalkSound(op == OP_SET_OBJECT_WALK_SOUND ? o : nullptr, a, b, c);
      break;
    }
    case OP_SET_RAIN_DENSITY: { int32_t b = N(), a = N(); CmdSetRainDensity(a, b); break; }
    case OP_LEAVE_CHARACTER_DIR: { int32_t n = N(); const char* b = S(); const char* a = S(); CmdLeaveCharacter(p, a, b, n); return Wait(p); }
    case OP_STOP_CHARACTER: { int32_t n = N(); const char* s = S(); CmdStopCharacter(p, s, n); return Wait(p); }
    case OP_SET_NPC_TALK_VAR: CmdSetNpcTalkVar(VarNumber()); break;
    // The handle is popped into h before the call because it is used twice, for the variable
    // number and for the string. The order in which those two arguments are evaluated then makes
    // no difference.
    case OP_HALT_ANIMATION_BY_VAR: {
      int32_t n = N();
      int32_t h = N();
      CmdHaltAnimationByVar(FindGlobalVarByHandle(h), GetObjectString(h), n);
      break;
    }
    case OP_SET_OBJECT_FADE: { int32_t n = N(); CmdSetObjectFade(PopObjectName(p), n); break; }
    // As with sound groups, the string is on top and the number below it.
    case OP_CREATE_FONT: { const char* s = S(); int32_t n = N(); CmdCreateFont(p, n, s); break; }
    case OP_SET_SCREEN_FADE: CmdSetScreenFade(N()); break;
    case OP_SET_OBJECT_LIGHT: { int32_t b = N(), a = N(); CmdSetObjectLight(p, a, b); break; }
    case OP_SET_SCENE_FILTER: { int32_t n = N(); const char* s = S(); CmdSetSceneFilter(s, n); break; }
    case OP_HIDE_OBJECT: CmdHideObject(PopObjectName(p)); break;
    case OP_GET_SAMPLE_VOLUME: PushValue(CmdGetSampleVolume(VarNumber())); break;
    case OP_FADE_CURTAINS: { int32_t c = N(), b = N(), a = N(); CmdFadeCurtains(p, a, b, c); return Wait(p); }
    case OP_IS_USER_FREE: PushValue(CmdIsUserFree()); break;
    case OP_IS_IN_INVENTORY: PushValue(CmdIsInInventory(S())); break;
    case OP_SET_SCREEN_PICTURE: Status(CmdSetScreenPicture(o, S())); break;
    case OP_CREATE_SHADOW_BOX: CmdCreateShadowBox(p, S()); break;
    // Two separate statements keep the pops in order: the variable on top becomes b, the next one
    // a.
    case OP_SET_CHAR_TALK_VARS: { int32_t b = VarNumber(); int32_t a = VarNumber(); CmdSetCharTalkVars(a, b); break; }
    case OP_HOLD_OBJECT_SILENT: CmdHoldObject(S(), 1); break;
    case OP_SET_STEP_VOLUME: CmdSetStepVolume(N()); break;
    case OP_GRAB_SAVE_THUMBNAIL: { int32_t b = N(), a = N(); CmdGrabSaveThumbnail(o, a, b); break; }
    case OP_SHOW_SAVE_PICTURE: CmdShowSavePicture(o, N()); break;
    case OP_SHOW_SAVE_SLOT_DATE: { int32_t b = N(), a = N(); CmdShowSaveSlotDate(o, a, b); break; }
    // Reached by an opcode that was sent to this family but has no case. Nothing is popped, since
    // its arguments are unknown.
    default:
      ReportError("Invalid opcode encountered in object %s\n", ProcessObjectName(p));
      // OP_CONTINUE is still returned below, so this error is what tells the loop that the
      // instruction failed.
      SetInterpreterError(IERR_INVALID_CODE);
      break;
  }
  return OP_CONTINUE;
}
