/*
 * Holds the instruction table of the script bytecode: for each known opcode its name, the kind of
 * operand that follows it and its effect on the stack. The rows are listed sparsely and spread
 * once, at the first lookup, into an array indexed by opcode, which the lookups then only read.
 * GetOpcodeInfo goes from number to description, FindOpcodeByName from name to number, and
 * GetOperandSize turns an operand kind into a byte count. An entry with a null name means that no
 * such instruction exists, and the validity test and the name search both rest on that.
 */
#include "script/opcodes.h"

#include <cstring>

namespace {

// One line of the sparse list. Since the opcode is stored with the row, rows need not be in order
// and gaps such as 70 and 84 need no filler.
struct Row {
  // Used unchecked as an index into 256 entries, so it must stay within 0 to 255. If two rows had
  // the same number, the later one would replace the earlier.
  int op;
  // The net change of the stack is pushes minus pops: add takes two and gives one, so the depth
  // falls by 1, while dup keeps its value and adds one. A value under keeps is not part of that
  // sum; assignkeep pops one and leaves the other in place.
  OpcodeInfo info;
};

// name, operand, pops, keeps, pushes
const Row Rows[] = {
    {8, {"headerjump", OPND_HEADER_JUMP, 0, 0, 0}},
    {11, {"jz", OPND_DIST, 1, 0, 0}},
    {12, {"jmp", OPND_DIST, 0, 0, 0}},
    {13, {"drop", OPND_NONE, 1, 0, 0}},
    {14, {"dup", OPND_NONE, 0, 1, 1}},
    {15, {"stop", OPND_NONE, 0, 0, 0}},
    {16, {"yield", OPND_NONE, 0, 0, 0}},
    {17, {"push32", OPND_I32, 0, 0, 1}},
    {18, {"push16", OPND_I16, 0, 0, 1}},
    {19, {"push8", OPND_I8, 0, 0, 1}},
    {20, {"push16b", OPND_I16, 0, 0, 1}},
    {21, {"push8b", OPND_I8, 0, 0, 1}},
    {22, {"getvar", OPND_NONE, 1, 0, 1}},
    {23, {"getvar16", OPND_U16, 0, 0, 1}},
    {24, {"getvar8", OPND_U8, 0, 0, 1}},
    {25, {"eq", OPND_NONE, 2, 0, 1}},
    {26, {"ne", OPND_NONE, 2, 0, 1}},
    {27, {"gt", OPND_NONE, 2, 0, 1}},
    {28, {"lt", OPND_NONE, 2, 0, 1}},
    {29, {"ge", OPND_NONE, 2, 0, 1}},
    {30, {"le", OPND_NONE, 2, 0, 1}},
    {31, {"add", OPND_NONE, 2, 0, 1}},
    {32, {"sub", OPND_NONE, 2, 0, 1}},
    {33, {"mul", OPND_NONE, 2, 0, 1}},
    {34, {"div", OPND_NONE, 2, 0, 1}},
    {35, {"mod", OPND_NONE, 2, 0, 1}},
    {36, {"and", OPND_NONE, 2, 0, 1}},
    {37, {"or", OPND_NONE, 2, 0, 1}},
    {38, {"xor", OPND_NONE, 2, 0, 1}},
    {39, {"not", OPND_NONE, 1, 0, 1}},
    {40, {"shl", OPND_NONE, 2, 0, 1}},
    {41, {"shr", OPND_NONE, 2, 0, 1}},
    {42, {"land", OPND_NONE, 2, 0, 1}},
    {43, {"lor", OPND_NONE, 2, 0, 1}},
    {44, {"lnot", OPND_NONE, 1, 0, 1}},
    {45, {"neg", OPND_NONE, 1, 0, 1}},
    {46, {"preinc", OPND_NONE, 1, 0, 1}},
    {47, {"predec", OPND_NONE, 1, 0, 1}},
    {48, {"postinc", OPND_NONE, 1, 0, 1}},
    {49, {"postdec", OPND_NONE, 1, 0, 1}},
    {50, {"assignkeep", OPND_NONE, 1, 1, 0}},
    {51, {"assign", OPND_NONE, 2, 0, 0}},
    {52, {"addassign", OPND_NONE, 1, 1, 0}},
    {53, {"subassign", OPND_NONE, 1, 1, 0}},
    {54, {"mulassign", OPND_NONE, 1, 1, 0}},
    {55, {"divassign", OPND_NONE, 1, 1, 0}},
    {56, {"modassign", OPND_NONE, 1, 1, 0}},
    {57, {"shlassign", OPND_NONE, 1, 1, 0}},
    {58, {"shrassign", OPND_NONE, 1, 1, 0}},
    {59, {"andassign", OPND_NONE, 1, 1, 0}},
    {60, {"orassign", OPND_NONE, 1, 1, 0}},
    {61, {"xorassign", OPND_NONE, 1, 1, 0}},
    {62, {"body", OPND_LEN, 0, 0, 0}},
    {63, {"info", OPND_LEN, 0, 0, 0}},
    {64, {"use", OPND_LEN, 0, 0, 0}},
    {65, {"withdefault", OPND_LEN, 0, 0, 0}},
    {66, {"with", OPND_LEN, 1, 0, 0}},
    {67, {"move", OPND_LEN, 0, 0, 0}},
    {68, {"trap", OPND_LEN, 1, 0, 0}},
    {69, {"SetObjectMousePicture", OPND_NONE, 1, 0, 0}},
    {71, {"SetObjectRegion", OPND_NONE, 1, 0, 0}},
    {72, {"SetObjectPicture", OPND_NONE, 1, 0, 0}},
    {73, {"SetObjectAnimation", OPND_NONE, 1, 0, 0}},
    {74, {"SetObjectZ", OPND_NONE, 1, 0, 0}},
    {75, {"MakeBackground", OPND_NONE, 0, 0, 0}},
    {76, {"SetObjectText", OPND_NONE, 1, 0, 0}},
    {77, {"SetCharacterScaleRange", OPND_NONE, 2, 0, 0}},
    {78, {"SetScreenRegion", OPND_NONE, 1, 0, 0}},
    {79, {"AddObject", OPND_NONE, 1, 0, 0}},
    {80, {"AddClone", OPND_NONE, 2, 0, 0}},
    {81, {"RemoveObject", OPND_NONE, 1, 0, 0}},
    {82, {"LoadScreen", OPND_NONE, 1, 0, 0}},
    {83, {"LoadSubScreen", OPND_NONE, 1, 0, 0}},
    {85, {"SetObjectTextPatched", OPND_NONE, 2, 0, 0}},
    {86, {"SetObjectRegionPatched", OPND_NONE, 2, 0, 0}},
    {87, {"SetScreenRegionPatched", OPND_NONE, 2, 0, 0}},
    {88, {"LoadCharacter", OPND_NONE, 3, 0, 0}},
    {89, {"UnloadCharacter", OPND_NONE, 1, 0, 0}},
    {90, {"AssociateCharacter", OPND_NONE, 2, 0, 0}},
    {91, {"AnimateCharacter", OPND_NONE, 2, 0, 0}},
    {92, {"HideCharacter", OPND_NONE, 1, 0, 0}},
    {93, {"ShowCharacter", OPND_NONE, 1, 0, 0}},
    {94, {"DisableCharacter", OPND_NONE, 1, 0, 0}},
    {95, {"EnableCharacter", OPND_NONE, 1, 0, 0}},
    {96, {"MoveCharacter", OPND_NONE, 3, 0, 0}},
    {97, {"LeaveCharacter", OPND_NONE, 2, 0, 0}},
    {98, {"SetCharacter", OPND_NONE, 3, 0, 0}},
    {99, {"SetCharacterDir", OPND_NONE, 2, 0, 0}},
    {100, {"PointCharacter", OPND_NONE, 2, 0, 0}},
    {101, {"DisableUser", OPND_NONE, 0, 0, 0}},
    {102, {"EnableUser", OPND_NONE, 0, 0, 0}},
    {103, {"StartSampleByVar", OPND_NONE, 1, 0, 0}},
    {104, {"StopSampleByVar", OPND_NONE, 1, 0, 0}},
    {105, {"SetPalette", OPND_NONE, 1, 0, 0}},
    {106, {"ReadPalette", OPND_NONE, 1, 0, 0}},
    {107, {"ObjTextOff", OPND_NONE, 0, 0, 0}},
    {108, {"ClearScreen", OPND_NONE, 0, 0, 0}},
    {109, {"ClearInventory", OPND_NONE, 0, 0, 0}},
    {110, {"ObjTextOn", OPND_NONE, 0, 0, 0}},
    {111, {"SetMousePicture", OPND_NONE, 1, 0, 0}},
    {112, {"HoldObject", OPND_NONE, 1, 0, 0}},
    {113, {"ResetMouse", OPND_NONE, 0, 0, 0}},
    {114, {"InventoryInsert", OPND_NONE, 1, 0, 0}},
    {115, {"RemoveFromInventory", OPND_NONE, 1, 0, 0}},
    {116, {"PlayCdTrack", OPND_NONE, 1, 0, 0}},
    {117, {"StopCd", OPND_NONE, 0, 0, 0}},
    {118, {"PauseCd", OPND_NONE, 0, 0, 0}},
    {119, {"ResumeCd", OPND_NONE, 0, 0, 0}},
    {120, {"PlayAnimation", OPND_NONE, 1, 0, 0}},
    {121, {"PlaySample", OPND_NONE, 1, 0, 0}},
    {122, {"preload", OPND_NONE, 0, 0, 0}},
    {123, {"Tell", OPND_NONE, 2, 0, 0}},
    {124, {"TellMask", OPND_NONE, 3, 0, 0}},
    {125, {"TellSound", OPND_NONE, 3, 0, 0}},
    {126, {"NpcTell", OPND_NONE, 2, 0, 0}},
    {127, {"NpcTellSound", OPND_NONE, 3, 0, 0}},
    {128, {"Select", OPND_NONE, 2, 0, 0}},
    {129, {"SelectMask", OPND_NONE, 3, 0, 0}},
    {130, {"sleep", OPND_NONE, 1, 0, 0}},
    {131, {"resetattr", OPND_NONE, 0, 0, 0}},
    {132, {"setz", OPND_NONE, 1, 0, 0}},
    {133, {"setcycles", OPND_NONE, 1, 0, 0}},
    {134, {"setrandom", OPND_NONE, 1, 0, 0}},
    {135, {"setperiodic", OPND_NONE, 1, 0, 0}},
    {136, {"setvolume", OPND_NONE, 2, 0, 0}},
    {137, {"setxy", OPND_NONE, 2, 0, 0}},
    {138, {"setphasevar", OPND_NONE, 1, 0, 0}},
    {139, {"setloop", OPND_NONE, 0, 0, 0}},
    {140, {"setspeed", OPND_NONE, 1, 0, 0}},
    {141, {"AddObjectToScreen", OPND_NONE, 2, 0, 0}},
    {142, {"RemoveObjectFromScreen", OPND_NONE, 2, 0, 0}},
    {143, {"IsObjectInScreen", OPND_NONE, 2, 0, 1}},
    {144, {"CountFreeSlots", OPND_NONE, 0, 0, 1}},
    {145, {"SetSysVarString", OPND_NONE, 2, 0, 0}},
    {146, {"SetSysVarInt", OPND_NONE, 2, 0, 0}},
    {147, {"argx", OPND_NONE, 0, 0, 1}},
    {148, {"argy", OPND_NONE, 0, 0, 1}},
    {149, {"GetRegionX", OPND_NONE, 1, 0, 1}},
    {150, {"GetRegionY", OPND_NONE, 1, 0, 1}},
    {151, {"GetCharacterPhase", OPND_NONE, 1, 0, 1}},
    {152, {"GetCharacterX", OPND_NONE, 1, 0, 1}},
    {153, {"GetCharacterY", OPND_NONE, 1, 0, 1}},
    {154, {"IsCurrentScreen", OPND_NONE, 1, 0, 1}},
    {155, {"GetObjectX", OPND_NONE, 1, 0, 1}},
    {156, {"GetObjectY", OPND_NONE, 1, 0, 1}},
    {157, {"GetObjectScreenX", OPND_NONE, 1, 0, 1}},
    {158, {"GetObjectScreenY", OPND_NONE, 1, 0, 1}},
    {159, {"LoadGame", OPND_NONE, 1, 0, 0}},
    {160, {"SaveGame", OPND_NONE, 1, 0, 0}},
    {161, {"Quit", OPND_NONE, 0, 0, 0}},
    {162, {"NewGame", OPND_NONE, 0, 0, 0}},
    {163, {"ShowSaveName", OPND_NONE, 1, 0, 0}},
    {164, {"EditSaveName", OPND_NONE, 2, 0, 0}},
    {165, {"DisableInventory", OPND_NONE, 0, 0, 0}},
    {166, {"EnableInventory", OPND_NONE, 0, 0, 0}},
    {167, {"PreviousScreen", OPND_NONE, 0, 0, 0}},
    {168, {"MoveObject", OPND_NONE, 3, 0, 0}},
    {169, {"SetObjectHitOffset", OPND_NONE, 3, 0, 0}},
    {170, {"PickUpSelf", OPND_NONE, 0, 0, 0}},
    {171, {"MarkNpcTell", OPND_NONE, 0, 0, 0}},
    {172, {"GetSysVarInt", OPND_NONE, 1, 0, 1}},
    {173, {"setdelay", OPND_NONE, 1, 0, 0}},
    {174, {"random", OPND_NONE, 1, 0, 1}},
    {175, {"setpriority", OPND_NONE, 1, 0, 0}},
    {176, {"HideCursor", OPND_NONE, 0, 0, 0}},
    {177, {"ShowCursor", OPND_NONE, 0, 0, 0}},
    {178, {"strcopy", OPND_NONE, 1, 0, 1}},
    {179, {"clonename", OPND_NONE, 2, 0, 1}},
    {180, {"selfname", OPND_NONE, 0, 0, 1}},
    {181, {"getclonevar", OPND_NONE, 2, 0, 1}},
    {182, {"setclonevar", OPND_NONE, 3, 0, 1}},
    {183, {"clonenumber", OPND_NONE, 0, 0, 1}},
    {184, {"nop", OPND_NONE, 0, 0, 0}},
    {185, {"setwh", OPND_NONE, 2, 0, 0}},
    {186, {"GenRegion", OPND_NONE, 1, 0, 0}},
    {187, {"SetPictureWindow", OPND_NONE, 1, 0, 0}},
    {188, {"InventorySize", OPND_NONE, 0, 0, 1}},
    {189, {"IsSlotUsed", OPND_NONE, 1, 0, 1}},
    {190, {"GetSlotObjectName", OPND_NONE, 1, 0, 1}},
    {191, {"PrintTextOnObject", OPND_NONE, 3, 0, 0}},
    {192, {"FindInventorySlot", OPND_NONE, 1, 0, 1}},
    {193, {"setscrollfactor", OPND_NONE, 1, 0, 0}},
    {194, {"setlimitedmode", OPND_NONE, 1, 0, 0}},
    {195, {"SetObjectLimitedActive", OPND_NONE, 2, 0, 0}},
    {196, {"CompactInventory", OPND_NONE, 0, 0, 0}},
    {197, {"setambient", OPND_NONE, 0, 0, 0}},
    {198, {"GetObjectWidth", OPND_NONE, 1, 0, 1}},
    {199, {"GetObjectHeight", OPND_NONE, 1, 0, 1}},
    {200, {"RotateObjectPicture", OPND_NONE, 2, 0, 0}},
    {201, {"LoadResource", OPND_NONE, 1, 0, 1}},
    {202, {"FreeResource", OPND_NONE, 1, 0, 0}},
    {203, {"setresource", OPND_NONE, 2, 0, 0}},
    {204, {"throw", OPND_LEN, 0, 0, 0}},
    {205, {"useon", OPND_LEN, 0, 0, 0}},
    {206, {"PlayFilm", OPND_NONE, 2, 0, 0}},
    {207, {"StopFilm", OPND_NONE, 0, 0, 0}},
    {208, {"MouseArea", OPND_NONE, 3, 0, 1}},
    {209, {"SetMouseAreaState", OPND_NONE, 2, 0, 0}},
    {210, {"AddRain", OPND_NONE, 1, 0, 0}},
    {211, {"SetFog", OPND_NONE, 3, 0, 0}},
    {212, {"doubleuse", OPND_LEN, 0, 0, 0}},
    {213, {"doubleinfo", OPND_LEN, 0, 0, 0}},
    {214, {"doublemove", OPND_LEN, 0, 0, 0}},
    {215, {"SetSampleVolume", OPND_NONE, 3, 0, 0}},
    {216, {"WalkGridTest", OPND_NONE, 0, 0, 0}},
    {217, {"AddToSoundGroup", OPND_NONE, 2, 0, 0}},
    {218, {"ClearSoundGroup", OPND_NONE, 1, 0, 0}},
    {219, {"SetWalkSound", OPND_NONE, 3, 0, 0}},
    {220, {"SetObjectWalkSound", OPND_NONE, 3, 0, 0}},
    {221, {"SetRainDensity", OPND_NONE, 2, 0, 0}},
    {222, {"LeaveCharacterDir", OPND_NONE, 3, 0, 0}},
    {223, {"StopCharacter", OPND_NONE, 2, 0, 0}},
    {224, {"ShowAnimationByVar", OPND_NONE, 1, 0, 0}},
    {225, {"StopAnimationByVar", OPND_NONE, 1, 0, 0}},
    {226, {"setshadow", OPND_NONE, 1, 0, 0}},
    {227, {"SetNpcTalkVar", OPND_NONE, 1, 0, 0}},
    {228, {"HaltAnimationByVar", OPND_NONE, 2, 0, 0}},
    {229, {"SetObjectFade", OPND_NONE, 2, 0, 0}},
    {230, {"CreateFont", OPND_NONE, 2, 0, 0}},
    {231, {"MoveCharacterNoWait", OPND_NONE, 3, 0, 0}},
    {232, {"onkey", OPND_LEN, 1, 0, 0}},
    {233, {"SetScreenFade", OPND_NONE, 1, 0, 0}},
    {234, {"SetObjectLight", OPND_NONE, 2, 0, 0}},
    {235, {"SetSceneFilter", OPND_NONE, 2, 0, 0}},
    {236, {"HideObject", OPND_NONE, 1, 0, 0}},
    {237, {"GetSampleVolume", OPND_NONE, 1, 0, 1}},
    {238, {"FadeCurtains", OPND_NONE, 3, 0, 0}},
    {239, {"IsUserFree", OPND_NONE, 0, 0, 1}},
    {240, {"StepAnimationByVar", OPND_NONE, 1, 0, 0}},
    {241, {"IsInInventory", OPND_NONE, 1, 0, 1}},
    {242, {"SetScreenPicture", OPND_NONE, 1, 0, 0}},
    {243, {"RunDialog", OPND_NONE, 3, 0, 0}},
    {244, {"setcolour", OPND_NONE, 3, 0, 0}},
    {245, {"varexists", OPND_NONE, 1, 0, 1}},
    {246, {"CreateShadowBox", OPND_NONE, 1, 0, 0}},
    {247, {"SetCharTalkVars", OPND_NONE, 2, 0, 0}},
    {248, {"HoldObjectSilent", OPND_NONE, 1, 0, 0}},
    {249, {"SetStepVolume", OPND_NONE, 1, 0, 0}},
    {250, {"settext", OPND_NONE, 1, 0, 0}},
    {251, {"GrabSaveThumbnail", OPND_NONE, 2, 0, 0}},
    {252, {"ShowSavePicture", OPND_NONE, 1, 0, 0}},
    {253, {"ShowSaveSlotDate", OPND_NONE, 2, 0, 0}},
};

// The list spread out for direct access, so that a lookup by number needs no search.
struct Table {
  // The empty initializer matters: it leaves the name null in each entry that no row fills, and
  // IsValidOpcode reads that as no instruction.
  OpcodeInfo info[256] = {};
  Table() {
    // Copies the description but not the string behind the name; the names are literals and live
    // as long as the program.
    for (const Row& r : Rows) info[r.op] = r.info;
  }
};

// All lookups go through here, so none can see the array before the rows are in it.
const Table& GetTable() {
  // Built when control first passes here and kept until the program ends, which is why references
  // into it can be handed out.
  static const Table table;
  return table;
}

// Folds only the ASCII letters, whatever the locale: 'A' is 65 and becomes 97, and other bytes
// stay as they are. The unsigned parameter keeps bytes from 128 up from turning negative.
int Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

}  // namespace

// Takes any number and always returns a usable reference, so callers need no range check of their
// own. They must test the name before trusting the other fields: a gap such as 70 and a number
// such as 300 both give an empty description.
const OpcodeInfo& GetOpcodeInfo(int opcode) {
  // Static because a reference to it is returned and must outlive the call.
  static const OpcodeInfo none = {};
  return (opcode >= 0 && opcode < 256) ? GetTable().info[opcode] : none;
}

// Gives 1 for 8, the lowest listed opcode, and 0 for 70, for -1 and for 256 and above.
int IsValidOpcode(int opcode) { return GetOpcodeInfo(opcode).name != nullptr; }

// Searches without regard to ASCII case, so "JMP" finds 12. The scan goes through the numbers
// upwards, and if two names were equal apart from case the lower opcode would be returned. An
// unknown, empty or null name gives -1, which GetOpcodeInfo in turn treats as no instruction.
int FindOpcodeByName(const char* name) {
  if (!name) return -1;
  for (int op = 0; op < 256; ++op) {
    const char* n = GetTable().info[op].name;
    // Gaps have no name to compare and must be skipped before the pointer is followed.
    if (!n) continue;
    const char *a = n, *b = name;
    while (*a && Lower(static_cast<unsigned char>(*a)) == Lower(static_cast<unsigned char>(*b))) ++a, ++b;
    // Both strings must have ended, or a prefix would count as a match. Searching for "push8b",
    // the row "push8" ends while a 'b' is left over and is passed by; the search goes on to 21. A
    // shorter search name stops the loop above at its own zero, so it is not read past its end.
    if (!*a && !*b) return op;
  }
  return -1;
}

// The size in bytes of the operand alone, without the opcode. Code that steps through instructions
// depends on it: a wrong size would make it take operand bytes for opcodes.
int GetOperandSize(OperandKind kind) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when a new operand kind is added.
  switch (kind) {
    case OPND_NONE: return 0;
    // Four bytes behind a one-byte opcode make five, which agrees with CODE_HEADER_OFFSET, where
    // the code header follows the leading jump.
    case OPND_HEADER_JUMP: return 4;
    // Distances and block lengths are as wide as 16-bit values, signed or not; the kinds stay
    // apart because a reader has to interpret the same two bytes differently.
    case OPND_DIST: case OPND_LEN: case OPND_I16: case OPND_U16: return 2;
    case OPND_I32: return 4;
    case OPND_I8: case OPND_U8: return 1;
  }
  // Reached only by a value outside the listed kinds, such as one cast from a number; it then
  // counts as having no operand.
  return 0;
}
