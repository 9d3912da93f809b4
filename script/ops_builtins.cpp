// The opcodes that hand their values to a builtin: arguments are popped last first and
// passed in script order.
#include "builtins/object_builtins.h"
#include "builtins/inventory_builtins.h"
#include "builtins/input_builtins.h"
#include "builtins/pending.h"
#include "builtins/screen_builtins.h"
#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "scenes/screen.h"
#include "script/ops.h"
#include "script/lifetime.h"
#include "script/pending.h"

namespace {

inline int32_t N() { return PopValue(); }
inline const char* S() { return PopString(); }
inline int32_t VarNumber() { return FindGlobalVarByHandle(PopValue()); }

inline int32_t Wait(const Process* p) { return p->state == PS_PASSIVE ? INTERP_YIELD : OP_CONTINUE; }

// A builtin whose negative status fails the process at its next instruction.
inline void Status(int32_t r) {
  if (r < 0) SetBuiltinStatus(r);
}

int32_t TellOp(Process* p, int op) {
  const char* sound = nullptr;
  int32_t mask = 0;
  if (op == 125 || op == 127) sound = S();
  if (op == 124 || op == 129) mask = N();
  const char* text = S();
  const char* region = S();
  if (op == 126 || op == 127) CmdMarkNpcTell();
  int32_t select = (op == 128 || op == 129) ? 1 : 0;
  int32_t r = CmdTell(p, region, text, mask, select, sound);
  if (p->state == PS_PASSIVE) return SysVar.tell_close_inv ? INTERP_INVENTORY_DISABLE_YIELD : INTERP_YIELD;
  if (r != -1) {
    const char* which = (op == 124 || op == 129) ? "OP_SELECT_MASK" : (op == 125 || op == 127) ? "OP_TELL_SOUND" : "OP_SELECT";
    ReportError("internal error in %s\n", which);
  }
  return OP_CONTINUE;
}

}  // namespace

int32_t ExecBuiltinOp(Process* p, int op) {
  ScreenObject* o = p->object;
  switch (op) {
    case 69: CmdSetObjectMousePicture(o, S()); break;
    case 71: CmdSetObjectRegion(o, S()); break;
    case 72: Status(CmdSetObjectPicture(o, S())); break;
    case 73: { const char* s = S(); Status(CmdSetObjectAnimation(o, s, p)); break; }
    case 74: CmdSetObjectZ(o, N()); break;
    case 75: CmdMakeBackground(o); break;
    case 76: CmdSetObjectText(o, S()); break;
    case 77: { int32_t b = N(), a = N(); CmdSetCharacterScaleRange(a, b); break; }
    case 78: CmdSetScreenRegion(S()); break;
    case 81: CmdRemoveObject(o, S()); break;
    case 85: { const char* t = S(); const char* s = S(); CmdSetObjectTextPatched(s, t); break; }
    case 86: { const char* r = S(); const char* s = S(); CmdSetObjectRegionPatched(s, r); break; }
    case 87: { const char* r = S(); const char* s = S(); CmdSetScreenRegionPatched(p, s, r); break; }
    case 88: {
      const char* c = S(); const char* b = S(); const char* a = S();
      CmdLoadCharacter(a, b, c);
      return OP_REENTER;
    }
    case 89: CmdUnloadCharacter(S()); break;
    case 90: { const char* b = S(); const char* a = S(); CmdAssociateCharacter(a, b); break; }
    case 91: { int32_t n = N(); const char* s = S(); CmdAnimateCharacter(s, n, p->attr.speed, p->attr.x, p->attr.y); break; }
    case 92: CmdHideCharacter(S()); break;
    case 93: CmdShowCharacter(S()); break;
    case 94: CmdDisableCharacter(S()); break;
    case 95: CmdEnableCharacter(S()); break;
    case 96: case 231: {
      int32_t n = N(); const char* b = S(); const char* a = S();
      CmdMoveCharacter(p, a, b, n, op == 96 ? 1 : 0);
      return Wait(p);
    }
    case 97: { const char* b = S(); const char* a = S(); CmdLeaveCharacter(p, a, b, -1); return Wait(p); }
    case 98: { int32_t n = N(); const char* b = S(); const char* a = S(); CmdSetCharacter(a, b, n); break; }
    case 99: { int32_t n = N(); const char* s = S(); CmdSetCharacterDir(s, n, p); return Wait(p); }
    case 100: { const char* b = S(); const char* a = S(); CmdPointCharacter(p, a, b); return Wait(p); }
    case 101: CmdDisableUser(); break;
    case 102: CmdEnableUser(); break;
    case 103: case 104: case 224: case 225: case 240: {
      int32_t h = N();
      const char* s = GetObjectString(h);
      int32_t v = FindGlobalVarByHandle(h);
      if (op == 103) CmdStartSampleByVar(v, s);
      else if (op == 104) CmdStopSampleByVar(v, s);
      else if (op == 224) CmdShowAnimationByVar(v, s);
      else if (op == 225) CmdStopAnimationByVar(v, s);
      else CmdStepAnimationByVar(v, s);
      break;
    }
    case 105: CmdSetPalette(o, S()); break;
    case 106: CmdReadPalette(o, S()); break;
    case 107: CmdObjTextOff(); break;
    case 108: CmdClearScreen(); break;
    case 109: CmdClearInventory(o); break;
    case 110: CmdObjTextOn(); break;
    case 111: CmdSetMousePicture(S()); break;
    case 112: CmdHoldObject(S(), 0); break;
    case 113: CmdResetMouse(); break;
    case 115: CmdRemoveFromInventory(o, S()); break;
    case 116: CmdPlayCdTrack(N()); break;
    case 117: CmdStopCd(); break;
    case 118: CmdPauseCd(); break;
    case 119: CmdResumeCd(); break;
    case 120: CmdPlayAnimation(p, S()); return Wait(p);
    case 121: CmdPlaySample(p, S()); return Wait(p);
    case 123: case 124: case 125: case 126: case 127: case 128: case 129: return TellOp(p, op);
    case 142: { const char* b = S(); const char* a = S(); CmdRemoveObjectFromScreen(p, a, b); break; }
    case 143: { const char* b = S(); const char* a = S(); PushValue(CmdIsObjectInScreen(p, a, b)); break; }
    case 144: PushValue(CmdCountFreeSlots()); break;
    case 145: {
      int32_t value = N();
      const char* name = S();
      if (value == -1) ResetSysVar(name);
      else SetSysVarString(name, GetObjectString(value));
      break;
    }
    case 146: { int32_t n = N(); const char* s = S(); SetSysVarInt(s, n); break; }
    case 149: PushValue(CmdGetRegionX(S())); break;
    case 150: PushValue(CmdGetRegionY(S())); break;
    case 151: PushValue(CmdGetCharacterPhase(S())); break;
    case 152: PushValue(CmdGetCharacterX(S())); break;
    case 153: PushValue(CmdGetCharacterY(S())); break;
    case 154: PushValue(CmdIsCurrentScreen(S())); break;
    case 155: PushValue(CmdGetObjectX(PopObjectName(p))); break;
    case 156: PushValue(CmdGetObjectY(PopObjectName(p))); break;
    case 157: PushValue(CmdGetObjectScreenX(PopObjectName(p))); break;
    case 158: PushValue(CmdGetObjectScreenY(PopObjectName(p))); break;
    case 161: CmdQuit(); break;
    case 163: CmdShowSaveName(o, N()); break;
    case 164: { int32_t b = N(), a = N(); CmdEditSaveName(o, a, p, b); return Wait(p); }
    case 166: CmdEnableInventory(); break;
    case 167: RequestPreviousScreen(); return OP_REENTER;
    case 168: { int32_t y = N(), x = N(); CmdMoveObject(PopObjectName(p), x, y); break; }
    case 169: { int32_t y = N(), x = N(); CmdSetObjectHitOffset(PopObjectName(p), x, y); break; }
    case 170: CmdPickUpSelf(o); return OP_REENTER;
    case 171: CmdMarkNpcTell(); break;
    case 172: PushValue(GetSysVarInt(S())); break;
    case 176: CmdHideCursor(); break;
    case 177: CmdShowCursor(); break;
    case 186: CmdGenRegion(p, S()); break;
    case 187: CmdSetPictureWindow(p, S()); break;
    case 188: PushValue(CmdInventorySize()); break;
    case 189: PushValue(CmdIsSlotUsed(N())); break;
    case 191: { int32_t n = N(); const char* b = S(); const char* a = S(); CmdPrintTextOnObject(a, b, n); break; }
    case 192: PushValue(CmdFindInventorySlot(S())); break;
    case 195: { int32_t n = N(); const char* s = S(); CmdSetObjectLimitedActive(s, n); break; }
    case 196: CmdCompactInventory(); break;
    case 198: PushValue(CmdGetObjectWidth(PopObjectName(p))); break;
    case 199: PushValue(CmdGetObjectHeight(PopObjectName(p))); break;
    case 200: { int32_t n = N(); const char* s = S(); CmdRotateObjectPicture(s, n); break; }
    case 201: PushValue(CmdLoadResource(S())); break;
    case 202: CmdFreeResource(N()); break;
    case 206: {
      const char* sound = S(); const char* film = S();
      CmdPlayFilm(p, film, sound, p->hasText ? p->text : nullptr);
      return Wait(p);
    }
    case 207: CmdStopFilm(); break;
    case 208: {
      const char* close = S(); const char* open = S(); const char* region = S();
      PushValue(CmdMouseArea(p, region, open, close));
      break;
    }
    case 210: CmdAddRain(p, S()); break;
    case 211: { int32_t c = N(), b = N(); const char* s = S(); CmdSetFog(s, b, c); break; }
    case 215: { int32_t pan = N(), volume = N(); int32_t v = VarNumber(); CmdSetSampleVolume(v, volume, pan); break; }
    case 216: CmdWalkGridTest(p); return Wait(p);
    case 217: { const char* s = S(); int32_t g = N(); CmdAddToSoundGroup(g, s); break; }
    case 218: CmdClearSoundGroup(N()); break;
    case 219: case 220: {
      int32_t c = N(), b = N(), a = N();
      CmdSetWalkSound(op == 220 ? o : nullptr, a, b, c);
      break;
    }
    case 221: { int32_t b = N(), a = N(); CmdSetRainDensity(a, b); break; }
    case 222: { int32_t n = N(); const char* b = S(); const char* a = S(); CmdLeaveCharacter(p, a, b, n); return Wait(p); }
    case 223: { int32_t n = N(); const char* s = S(); CmdStopCharacter(p, s, n); return Wait(p); }
    case 227: CmdSetNpcTalkVar(VarNumber()); break;
    case 228: {
      int32_t n = N();
      int32_t h = N();
      CmdHaltAnimationByVar(FindGlobalVarByHandle(h), GetObjectString(h), n);
      break;
    }
    case 229: { int32_t n = N(); CmdSetObjectFade(PopObjectName(p), n); break; }
    case 230: { const char* s = S(); int32_t n = N(); CmdCreateFont(p, n, s); break; }
    case 233: CmdSetScreenFade(N()); break;
    case 234: { int32_t b = N(), a = N(); CmdSetObjectLight(p, a, b); break; }
    case 235: { int32_t n = N(); const char* s = S(); CmdSetSceneFilter(s, n); break; }
    case 236: CmdHideObject(PopObjectName(p)); break;
    case 237: PushValue(CmdGetSampleVolume(VarNumber())); break;
    case 238: { int32_t c = N(), b = N(), a = N(); CmdFadeCurtains(p, a, b, c); return Wait(p); }
    case 239: PushValue(CmdIsUserFree()); break;
    case 241: PushValue(CmdIsInInventory(S())); break;
    case 242: Status(CmdSetScreenPicture(o, S())); break;
    case 246: CmdCreateShadowBox(p, S()); break;
    case 247: { int32_t b = VarNumber(); int32_t a = VarNumber(); CmdSetCharTalkVars(a, b); break; }
    case 248: CmdHoldObject(S(), 1); break;
    case 249: CmdSetStepVolume(N()); break;
    case 251: { int32_t b = N(), a = N(); CmdGrabSaveThumbnail(o, a, b); break; }
    case 252: CmdShowSavePicture(o, N()); break;
    case 253: { int32_t b = N(), a = N(); CmdShowSaveSlotDate(o, a, b); break; }
    default:
      ReportError("Invalid opcode encountered in object %s\n", ProcessObjectName(p));
      SetInterpreterError(IERR_INVALID_CODE);
      break;
  }
  return OP_CONTINUE;
}
