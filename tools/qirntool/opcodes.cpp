// qirntool opcodes: the reference of every opcode the assembler knows, as Markdown. The opcode
// numbers, names, operands and stack counts come from the engine's own table; this file adds
// what a script writer needs beside them: what the arguments are, what is pushed, whether the
// handler waits. A row that is missing, left over or that disagrees with the engine's table
// fails the command, so docs/opcodes.md (its output) cannot drift from the assembler.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "script/opcodes.h"
#include "tools/qirntool/commands.h"

namespace {

// Prints the opcode reference after comparing hand-written rows with the engine's table. The rows
// are OpcodeDoc entries in the constant array kDocs, tied to the engine's entries by name alone.
// RunOpcodesCommand walks the opcode numbers, looks up the row for each named one, compares
// argument count and pushing, and appends a table line to a string that began as kIntro. A second
// pass then looks for rows that nothing used. The string is written out only at the end, when no
// comparison has failed.
struct OpcodeDoc {
  // The key that joins a row to the engine's table. It must match the engine's spelling to the
  // letter, case included, because FindDoc compares with strcmp; a name that differs in case is
  // reported twice, once as an opcode without a row and once as a row without an opcode.
  const char* name;
  // This is checked as well as printed: CountArgs takes the number of arguments from the commas,
  // so a comma may stand only between two arguments. Values that the instruction reads but leaves
  // on the stack belong here too, as k does in the assignkeep row.
  const char* args;    // in the order they are pushed, separated by ", "
  // Only whether this is empty is checked against the engine's table; the wording is free. A value
  // that stays in place counts as pushed, so the addassign row says "k (stays)" here instead of
  // leaving it empty.
  const char* pushes;  // what is left on the stack; empty: nothing
  // Besides filling its column, a text here relaxes the check on pushes: a waiting row may name a
  // result that the engine's table does not count. It is printed without going through Cell, so it
  // must not contain a bar.
  const char* waits;   // empty: the handler goes on at once
  // Free text that is not checked against anything. It may be empty, as in the neg row, where the
  // Pushes column already says it all.
  const char* does;
};

// Argument words: a plain word is a number; a quoted word is a string, the name of what it
// says; obj is an object's name where "" is the running object; "name"? may be "" (the Does
// column says what that means); "name"|-1 may be none, the value -1.
const OpcodeDoc kDocs[] = {
    // Control, constants and variables.
    {"headerjump", "", "", "", "The leading jump of every code image over its header (the assembler writes it)."},
    {"jz", "n", "", "", "Jumps to the label when n is 0."},
    {"jmp", "", "", "", "Jumps to the label."},
    {"drop", "a", "", "", "Discards a."},
    {"dup", "a", "a", "", "Pushes a copy of the top value (a stays below it)."},
    {"stop", "", "", "ends", "Ends the handler (in the declarations: ends them)."},
    {"yield", "", "", "a frame", "Ends this run; the handler goes on in the next frame."},
    {"push32", "", "k", "", "Pushes k (the assembler's `push` picks the shortest form)."},
    {"push16", "", "k", "", "Pushes k, sign-extended."},
    {"push8", "", "k", "", "Pushes k, sign-extended."},
    {"push16b", "", "k", "", "The same as push16."},
    {"push8b", "", "k", "", "The same as push8."},
    {"getvar", "\"variable\"", "value", "", "The value of the global variable (0, reported, when it does not exist)."},
    {"getvar16", "", "value", "", "The value of the global variable named by string handle h (the assembler's `get \"name\"`)."},
    {"getvar8", "", "value", "", "The same with an 8-bit handle."},
    {"eq", "a, b", "1 or 0", "", "a == b."},
    {"ne", "a, b", "1 or 0", "", "a != b."},
    {"gt", "a, b", "1 or 0", "", "a > b."},
    {"lt", "a, b", "1 or 0", "", "a < b."},
    {"ge", "a, b", "1 or 0", "", "a >= b."},
    {"le", "a, b", "1 or 0", "", "a <= b."},
    {"add", "a, b", "a + b", "", "32-bit, wrapping."},
    {"sub", "a, b", "a - b", "", "32-bit, wrapping."},
    {"mul", "a, b", "a * b", "", "The low 32 bits."},
    {"div", "a, b", "a / b", "", "Truncated toward zero; b = 0 reports \"division by zero\" and ends the handler."},
    {"mod", "a, b", "a % b", "", "The remainder, with the sign of a; b = 0 as for div."},
    {"and", "a, b", "a AND b", "", "Bitwise."},
    {"or", "a, b", "a OR b", "", "Bitwise."},
    {"xor", "a, b", "a XOR b", "", "Bitwise."},
    {"not", "a", "NOT a", "", "Bitwise."},
    {"shl", "a, b", "a << b", "", "Shifted left by b AND 31."},
    {"shr", "a, b", "a >> b", "", "Shifted right by b AND 31, keeping the sign."},
    {"land", "a, b", "1 or 0", "", "1 when both are not 0 (both are evaluated)."},
    {"lor", "a, b", "1 or 0", "", "1 when either is not 0."},
    {"lnot", "a", "1 or 0", "", "1 when a is 0."},
    {"neg", "a", "-a", "", ""},
    {"preinc", "\"variable\"", "x + 1", "", "The variable x becomes x + 1."},
    {"predec", "\"variable\"", "x - 1", "", "The variable x becomes x - 1."},
    {"postinc", "\"variable\"", "x", "", "The variable x becomes x + 1."},
    {"postdec", "\"variable\"", "x", "", "The variable x becomes x - 1."},
    {"assignkeep", "k, \"variable\"", "k (stays)", "", "The variable becomes k; k stays on the stack. A variable written is created when missing."},
    {"assign", "k, \"variable\"", "", "", "The variable becomes k (created when missing)."},
    {"addassign", "k, \"variable\"", "k (stays)", "", "x becomes x + k; k stays on the stack (so do the nine below)."},
    {"subassign", "k, \"variable\"", "k (stays)", "", "x becomes x - k."},
    {"mulassign", "k, \"variable\"", "k (stays)", "", "x becomes x * k."},
    {"divassign", "k, \"variable\"", "k (stays)", "", "x becomes x / k (k = 0 reports and keeps x)."},
    {"modassign", "k, \"variable\"", "k (stays)", "", "x becomes x % k (k = 0 reports and keeps x)."},
    {"shlassign", "k, \"variable\"", "k (stays)", "", "x becomes x << k."},
    {"shrassign", "k, \"variable\"", "k (stays)", "", "x becomes x >> k, keeping the sign."},
    {"andassign", "k, \"variable\"", "k (stays)", "", "x becomes x AND k."},
    {"orassign", "k, \"variable\"", "k (stays)", "", "x becomes x OR k."},
    {"xorassign", "k, \"variable\"", "k (stays)", "", "x becomes x XOR k."},
    // Handler declarations: blocks in the assembler (`info { ... }`).
    {"body", "", "", "", "Declares the body: it runs when the object is first added (a screen: on its first visit)."},
    {"info", "", "", "", "Declares the info handler (the left button, by default)."},
    {"use", "", "", "", "Declares the use handler (the right button, by default)."},
    {"withdefault", "", "", "", "Declares the handler for a use with any held object that has no `with` entry."},
    {"with", "\"object\"", "", "", "Declares the handler for a use with that object held (`with \"key\" { }`); the object needs a with slot (`object ... with N`); the first declaration of a name counts."},
    {"move", "", "", "", "Declares the move handler (the middle button, by default)."},
    {"trap", "\"region\"", "", "", "Declares the trap handler (`trap \"region\" { }`): it runs when the player character's feet enter the region."},
    {"throw", "", "", "", "Declares the throw handler: a use of this object, held, that finds nothing to do."},
    {"useon", "", "", "", "Declares the useon handler: this object, held, is used on something or on nothing."},
    {"doubleuse", "", "", "", "Declares the double-use handler: it replaces a waiting use handler."},
    {"doubleinfo", "", "", "", "Declares the double-info handler: it replaces a waiting info handler."},
    {"doublemove", "", "", "", "Declares the double-move handler: it replaces a waiting move handler."},
    {"onkey", "\"key\"", "", "", "Declares a handler for a key (`onkey \"F1\" { }`), a key name of the configuration file."},
    // Objects, pictures and the screen.
    {"SetObjectMousePicture", "\"picture\"|-1", "", "", "The cursor's picture while the pointer is over this object, and the object's picture in the inventory and on the cursor when it is held; -1 takes it away."},
    {"SetObjectRegion", "\"region\"", "", "", "This object's hit region; without one it is never hovered or clicked."},
    {"SetObjectPicture", "\"picture\"", "", "", "This object's picture, at its depth; a name the file-name table lacks ends the handler."},
    {"SetObjectAnimation", "\"animation\"", "", "", "This object's animation, looping; a name the file-name table lacks ends the handler."},
    {"SetObjectZ", "depth", "", "", "This object's depth (smaller is nearer; 10 at first)."},
    {"MakeBackground", "", "", "", "Makes this object the background: depth = the screen's height, behind everything."},
    {"SetObjectText", "\"text\"", "", "", "This object's label: the text shown while the pointer is over it."},
    {"SetCharacterScaleRange", "near, far", "", "", "The current screen's limits of the character's perspective scaling."},
    {"SetScreenRegion", "\"region\"", "", "", "The current screen's walk region."},
    {"AddObject", "\"object\"", "", "", "Adds the object to the current screen (its declarations run, and its body the first time)."},
    {"AddClone", "\"clone\", \"object\"", "", "", "Adds a clone of the object under the new name."},
    {"RemoveObject", "\"object\"", "", "", "Removes the object from the current screen."},
    {"LoadScreen", "\"screen\"", "", "ends", "Goes to the screen: the handler ends, and the next frame builds the screen."},
    {"LoadSubScreen", "\"screen\"", "", "ends", "Shows the screen over this one (PreviousScreen goes back); the handler ends."},
    {"SetObjectTextPatched", "\"object\", \"text\"", "", "", "Gives an object (of this or another screen) the label, kept in the screen's patch."},
    {"SetObjectRegionPatched", "\"object\", \"region\"", "", "", "Gives an object the hit region, kept in its screen's patch."},
    {"SetScreenRegionPatched", "\"screen\", \"region\"", "", "", "Gives a screen the walk region, kept in its patch."},
    {"LoadCharacter", "\"character\", \"file\", \"object\"", "", "", "Loads a character from a character file (a file-name record) with the object as its script."},
    {"UnloadCharacter", "\"character\"", "", "", "Frees the character."},
    {"AssociateCharacter", "\"character\", \"object\"", "", "", "Makes the object the character's script object."},
    {"AnimateCharacter", "\"character\", joke", "", "", "Plays joke animation number joke (speed, x, y from setspeed and setxy)."},
    {"HideCharacter", "\"character\"", "", "", "Takes the character off the screen (nested)."},
    {"ShowCharacter", "\"character\"", "", "", "Puts the character on the current screen (nested)."},
    {"DisableCharacter", "\"character\"", "", "", "Lowers the character's enabled count."},
    {"EnableCharacter", "\"character\"", "", "", "Raises the character's enabled count."},
    {"MoveCharacter", "\"character\", \"region\", direction", "", "yes", "Walks the character to the region's first point, then turns it to the direction (-1: as it comes)."},
    {"LeaveCharacter", "\"character\", \"region\"", "", "yes", "Walks the character out of the screen through the region's first point."},
    {"SetCharacter", "\"character\", \"region\", direction", "", "", "Places the character at the region's first point, facing the direction."},
    {"SetCharacterDir", "\"character\", direction", "", "yes", "Turns the character to the direction (no wait when it already faces it, or for -1)."},
    {"PointCharacter", "\"character\", \"region\"", "", "yes", "Turns the character towards the region's first point."},
    {"DisableUser", "", "", "", "The player can no longer act (nested: each needs an EnableUser); the cursor hides."},
    {"EnableUser", "", "", "", "Undoes one DisableUser."},
    {"StartSampleByVar", "\"variable\"", "", "", "Asks the sample bound to the phase variable to start."},
    {"StopSampleByVar", "\"variable\"", "", "", "Asks the sample bound to the phase variable to stop."},
    {"SetPalette", "\"palette\"", "", "", "In 8-bit modes: the palette of the file (FLIC or BMP) for the next frame."},
    {"ReadPalette", "\"palette\"", "", "", "Reads the first palette of a FLIC file and applies it at once."},
    {"ObjTextOff", "", "", "", "Turns the labels of the objects under the pointer off (the label shown stays as it is); while they are off, only the background and texts told in the built-in font are drawn (no object, animation, character or cursor)."},
    {"ClearScreen", "", "", "", "Clears the work area; the next frame draws everything anew."},
    {"ClearInventory", "", "", "", "Empties the inventory."},
    {"ObjTextOn", "", "", "", "Turns the labels on again, as at the start, and the scene is drawn again."},
    {"SetMousePicture", "\"picture\"", "", "", "The default cursor's picture."},
    {"HoldObject", "\"object\"", "", "", "Puts the object on the cursor, taking its picture off the screen."},
    {"ResetMouse", "", "", "", "Shows the default cursor."},
    {"InventoryInsert", "\"object\"", "", "", "Puts the object into the inventory; the first item of an empty inventory takes the centre cell. Put in again, it raises its cell's count, but only once the inventory has been opened: before that the second one is lost."},
    {"RemoveFromInventory", "\"object\"", "", "", "Takes one of the object out of the inventory."},
    {"PlayCdTrack", "track", "", "", "Plays the CD track."},
    {"StopCd", "", "", "", "Stops the CD."},
    {"PauseCd", "", "", "", "Pauses the CD."},
    {"ResumeCd", "", "", "", "Resumes the CD."},
    {"PlayAnimation", "\"animation\"", "", "yes", "Plays the animation with the attributes set before (setxy, setz, setcycles, setloop ...); no wait when bound to a phase variable (setphasevar)."},
    {"PlaySample", "\"sample\"", "", "yes", "Plays the sample with the attributes set before (setvolume, setcycles, setambient ...); no wait when bound to a phase variable."},
    {"preload", "", "", "", "The next animation or sample waits for its phase variable's start request."},
    // Telling.
    {"Tell", "\"region\"?, \"text\"", "", "yes", "Tells the text record (a ';' starts a new line) until its time runs out or the player clicks; \"\" region: at the default place (150, 100 of the view), else at the region's first point; \"\" text: the dialog's current line."},
    {"TellMask", "\"region\"?, \"text\", mask", "", "yes", "Tells only the parts of the text in the mask."},
    {"TellSound", "\"region\"?, \"text\", \"sample\"", "", "yes", "Tells the text with a speech sample."},
    {"NpcTell", "\"region\"?, \"text\"", "", "yes", "As Tell, spoken by another speaker."},
    {"NpcTellSound", "\"region\"?, \"text\", \"sample\"", "", "yes", "As TellSound, spoken by another speaker."},
    {"Select", "\"region\"?, \"text\"", "the choice", "yes", "Shows the text's parts, separated by ';', as lines; a click chooses the line last under the pointer (at first the first) and pushes its part's number, 0 for the first."},
    {"SelectMask", "\"region\"?, \"text\", mask", "the choice", "yes", "As Select, among the parts whose bit is set in the mask (part n: the bit of value 2 to the power n; 0: all)."},
    // Process attributes: they set up the next animation, sample, film, font ...
    {"sleep", "frames", "", "frames", "The handler sleeps that many frames."},
    {"resetattr", "", "", "", "Every attribute back to its default."},
    {"setz", "z", "", "", "The depth of the next animation."},
    {"setcycles", "n", "", "", "Repeats of the next animation or sample."},
    {"setrandom", "frames", "", "", "A random pause between repeats."},
    {"setperiodic", "frames", "", "", "A fixed pause between repeats."},
    {"setvolume", "volume, pan", "", "", "The next sample's volume (0..100) and pan (-100..100)."},
    {"setxy", "x, y", "", "", "The position for the next animation, film, region, font ..."},
    {"setphasevar", "\"variable\"", "", "", "Binds the next animation or sample to the variable (set to 0): it does not wait, the variable controls it."},
    {"setloop", "", "", "", "The next animation, sample or film loops."},
    {"setspeed", "percent", "", "", "The speed of the next animation, joke or film."},
    // Screens, objects, inventory.
    {"AddObjectToScreen", "\"screen\"?, \"object\"", "", "", "Adds the object to the screen (\"\": the current one, at once), else to its patch."},
    {"RemoveObjectFromScreen", "\"screen\"?, \"object\"", "", "", "Removes the object from the screen (\"\": the current one)."},
    {"IsObjectInScreen", "\"screen\"?, \"object\"", "1, 0 or -1", "", "Whether the screen (\"\": the current one) holds the object."},
    {"CountFreeSlots", "", "count", "", "The inventory's empty slots."},
    {"SetSysVarString", "\"sysvar\", \"value\"|-1", "", "", "Sets a string system variable (-1: back to its reset value)."},
    {"SetSysVarInt", "\"sysvar\", n", "", "", "Sets an integer system variable."},
    {"argx", "", "x", "", "The scene x of the click that started the handler."},
    {"argy", "", "y", "", "The scene y of that click."},
    {"GetRegionX", "\"region\"", "x", "", "The x of the region's first point (-1: no such region)."},
    {"GetRegionY", "\"region\"", "y", "", "The y of the region's first point (-1: no such region)."},
    {"GetCharacterPhase", "\"character\"", "frame", "", "The frame of the joke animation it plays, else -1."},
    {"GetCharacterX", "\"character\"", "x", "", "The character's foot x."},
    {"GetCharacterY", "\"character\"", "y", "", "The character's foot y."},
    {"IsCurrentScreen", "\"screen\"", "1 or 0", "", "Whether the current screen has that name."},
    {"GetObjectX", "obj", "x", "", "The object's x."},
    {"GetObjectY", "obj", "y", "", "The object's y."},
    {"GetObjectScreenX", "obj", "x", "", "The x where the object's picture is placed."},
    {"GetObjectScreenY", "obj", "y", "", "The y where the object's picture is placed."},
    {"LoadGame", "slot", "", "", "Loads the savegame of the slot: on success the game goes on from it (and this handler is gone); otherwise the handler goes on."},
    {"SaveGame", "slot", "", "a frame", "Saves the game into the slot (0..98)."},
    {"Quit", "", "", "", "Ends the game (at the next frame the player may act)."},
    {"NewGame", "", "", "", "Starts the game anew."},
    {"ShowSaveName", "slot", "", "", "Shows the slot's name as this object's picture."},
    {"EditSaveName", "slot, width", "0 or 1", "yes", "Lets the player type the slot's name (at most width pixels wide in a font); pushes 1 when a name was typed."},
    {"DisableInventory", "", "", "", "The inventory can no longer be opened (nested)."},
    {"EnableInventory", "", "", "", "Undoes one DisableInventory."},
    {"PreviousScreen", "", "", "", "Goes back to the screen this one was opened from (after a sub-screen)."},
    {"MoveObject", "obj, x, y", "", "", "Moves the object's picture (its box of drawn pixels) to x, y."},
    {"SetObjectHitOffset", "obj, dx, dy", "", "", "Shifts where the hit region is tested for the object."},
    {"PickUpSelf", "", "", "", "Puts the object held on the cursor into the inventory."},
    {"MarkNpcTell", "", "", "", "The next tell is another speaker's."},
    {"GetSysVarInt", "\"sysvar\"", "value", "", "An integer system variable."},
    {"setdelay", "frames", "", "", "Frames before the next sample first plays, or the next animation's first pause."},
    {"random", "n", "0..n-1", "", "A random number (0 when n is 0)."},
    {"setpriority", "n", "", "", "The next sample's mixer priority."},
    {"HideCursor", "", "", "", "Hides the game cursor (nested)."},
    {"ShowCursor", "", "", "", "Shows it again."},
    {"strcopy", "\"string\"", "handle", "", "A temporary copy of the string (at most 31 characters)."},
    {"clonename", "\"object\", n", "handle", "", "The name with \".n\" appended: the name of clone n."},
    {"selfname", "", "handle", "", "The running object's name."},
    {"getclonevar", "\"object\", \"variable\"", "value", "", "The clone variable of the object (0 when it does not exist)."},
    {"setclonevar", "\"object\", \"variable\", n", "n or 0", "", "Sets the clone variable of the object to n."},
    {"clonenumber", "", "n", "", "The running object's clone number."},
    {"nop", "", "", "", "Nothing."},
    {"setwh", "w, h", "", "", "The size for the next film, region, font, rain area ..."},
    {"GenRegion", "\"object\"", "", "", "Gives the object a rectangular hit region from setxy and setwh."},
    {"SetPictureWindow", "\"object\"", "", "", "Shows only the part of the object's picture given by setxy and setwh (or a tile of setresource)."},
    {"InventorySize", "", "35", "", "The number of inventory slots."},
    {"IsSlotUsed", "slot", "1 or 0", "", "Whether the inventory slot holds an object."},
    {"GetSlotObjectName", "slot", "handle", "", "The name of the object in the slot, or \"\"."},
    {"PrintTextOnObject", "\"object\", \"text\", layout", "", "", "Draws the text in the objtext_font as the object's picture."},
    {"FindInventorySlot", "\"object\"", "slot", "", "The slot holding the object, or -1."},
    {"setscrollfactor", "percent", "", "", "How far this object moves with the view's scroll (-100: fixed on the screen)."},
    {"setlimitedmode", "n", "", "", "n > 0: only marked objects (SetObjectLimitedActive) react to the player."},
    {"SetObjectLimitedActive", "\"object\", n", "", "", "Marks the object as reacting in the limited mode (n > 0)."},
    {"CompactInventory", "", "", "", "Moves the inventory's objects down into free slots."},
    {"setambient", "", "", "", "The next sample is the background music."},
    {"GetObjectWidth", "obj", "width", "", "The width of the object's picture."},
    {"GetObjectHeight", "obj", "height", "", "The height of the object's picture."},
    {"RotateObjectPicture", "\"object\", quarters", "", "", "Turns the object's picture and hit region by 1 to 3 quarter turns."},
    {"LoadResource", "\"picture\"", "handle", "", "Loads the picture into the resource list; its handle, or -1."},
    {"FreeResource", "handle", "", "", "Frees the resource."},
    {"setresource", "resource, tile", "", "", "The resource tile for the next SetPictureWindow."},
    // Films, mouse areas, sound, effects.
    {"PlayFilm", "\"film\", \"sound\"?", "", "yes", "Plays the film (\"\" sound: none) at setxy, setwh, with the subtitles of settext; no wait when bound to a phase variable."},
    {"StopFilm", "", "", "", "Ends the film as at its end."},
    {"MouseArea", "\"region\"?, \"open object\", \"close object\"", "id", "", "A mouse area: the objects are added when the pointer enters and leaves the region (\"\": this object's hit region); -1 on failure."},
    {"SetMouseAreaState", "id, state", "", "", "-1 deletes the area, 0 closes it, 1 enables it."},
    {"AddRain", "\"name\"", "", "", "Turns this object's picture into rain over setxy, setwh (the name is not used)."},
    {"SetFog", "\"picture\"?, near, far", "", "", "The screen's fog picture (\"\": none) and its depths."},
    {"SetSampleVolume", "\"variable\", volume, pan", "", "", "The volume and pan of the sample bound to the variable."},
    {"WalkGridTest", "", "", "yes", "A test of the path finder."},
    {"AddToSoundGroup", "group, \"sample\"", "", "", "Adds the sample to the sound group."},
    {"ClearSoundGroup", "group", "", "", "Empties the sound group."},
    {"SetWalkSound", "animation, frame, group", "", "", "The character's frame plays a sound of the group (-1: none)."},
    {"SetObjectWalkSound", "animation, frame, group", "", "", "The same while the character stands on this object."},
    {"SetRainDensity", "density, change", "", "", "The rain's density and its change, 0..100 each."},
    {"LeaveCharacterDir", "\"character\", \"region\", mode", "", "yes", "As LeaveCharacter, with a leave mode."},
    {"StopCharacter", "\"character\", direction", "", "yes", "Stops the character, facing the direction."},
    {"ShowAnimationByVar", "\"variable\"", "", "", "Shows the animation bound to the variable and lets it run."},
    {"StopAnimationByVar", "\"variable\"", "", "", "Asks the animation bound to the variable to stop."},
    {"setshadow", "percent", "", "", "The darkening applied to pictures as they are converted to the display."},
    {"SetNpcTalkVar", "\"variable\"|-1", "", "", "The other speaker's talk variable, which the tells set while that speaker talks (set to 0 now)."},
    {"HaltAnimationByVar", "\"variable\", mode", "", "", "Halts the bound animation (1: also hides it, 2: also rewinds it)."},
    {"SetObjectFade", "obj, density", "", "", "Fades the object's picture by the density (-500..100 percent)."},
    {"CreateFont", "font, \"picture\"", "", "", "Cuts font number font (0..99) from the picture: cells of setwh from setxy, key colour of setcolour."},
    {"MoveCharacterNoWait", "\"character\", \"region\", direction", "", "yes", "As MoveCharacter (it waits all the same), not marked as the player's own walk."},
    {"SetScreenFade", "density", "", "", "Fades the whole screen (-500..100 percent)."},
    {"SetObjectLight", "colour, radius", "", "", "This object's light on the character, at setxy, height setz."},
    {"SetSceneFilter", "\"picture\"?, value", "", "", "The screen's filter picture (\"\": none) and its value."},
    {"HideObject", "obj", "", "", "Takes the object's picture and animation off the screen."},
    {"GetSampleVolume", "\"variable\"", "volume", "", "The left volume of the sample bound to the variable, or -1."},
    {"FadeCurtains", "screen, sound, music", "", "yes", "A curtain: fades the screen, the sound and the music by these amounts."},
    {"IsUserFree", "", "1 or 0", "", "Whether the player could act now (and holds nothing)."},
    {"StepAnimationByVar", "\"variable\"", "", "", "Steps the bound animation one frame (the variable: the frame, -1 at the end)."},
    {"IsInInventory", "\"object\"", "1 or 0", "", "Whether the inventory holds the object."},
    {"SetScreenPicture", "\"picture\"", "", "", "Sizes the current screen's world from the picture (a screen wider than the view scrolls); a name the file-name table lacks ends the handler."},
    {"RunDialog", "\"object\", \"dialog text\", \"definition text\"", "", "yes", "Runs a dialog from the dialog text and its definition (both ending with a zero byte); the object is added, and its body answers each step through the system variable dialog_var."},
    {"setcolour", "r, g, b", "", "", "The key colour of the next font made from a picture (each 0..255)."},
    {"varexists", "\"variable\"", "1 or 0", "", "Whether the global variable exists."},
    {"CreateShadowBox", "\"name\"", "", "", "Turns this object into a box over setxy, setwh (setvolume 100: filled, 1..99: darkened; the name is not used)."},
    {"SetCharTalkVars", "\"talk variable\"|-1, \"direction variable\"|-1", "", "", "The main character's talk and direction variables."},
    {"HoldObjectSilent", "\"object\"", "", "", "Puts the object on the cursor, leaving its picture on the screen."},
    {"SetStepVolume", "volume", "", "", "The volume of the character's footsteps (0..100)."},
    {"settext", "\"text\"|-1", "", "", "A second text for the next film: its subtitles."},
    {"GrabSaveThumbnail", "width, height", "", "", "Takes the screen, shrunk to fit width x height, as the next savegame's picture."},
    {"ShowSavePicture", "slot", "", "", "Shows the slot's savegame picture as this object's picture."},
    {"ShowSaveSlotDate", "slot, unused", "", "", "Shows the slot's save date on this object in the objtext_font."},
};

// Gives the Operand cell for an operand kind. The results are string literals, so the caller may
// keep the pointer. A kind added to the enum needs a case here: without one it reaches the last
// return and its cell stays blank, and no check in RunOpcodesCommand notices.
const char* OperandText(OperandKind kind) {
  switch (kind) {
    case OPND_NONE: return "";
    // The comma is harmless here, since CountArgs is applied to the args texts and never to an
    // operand.
    case OPND_HEADER_JUMP: return "u16, distance";
    // Worded as the script writer sees it: the source names a label, as in the `jz label` example
    // of kIntro, not a number of bytes.
    case OPND_DIST: return "label";
    case OPND_LEN: return "block";
    // The letters k and h in these cells are the ones the rows use: push32 says "Pushes k" and
    // getvar16 speaks of "string handle h". Changing a letter here means changing it in those
    // texts as well.
    case OPND_I32: return "i32 k";
    case OPND_I16: return "i16 k";
    case OPND_I8: return "i8 k";
    case OPND_U16: return "u16 h";
    case OPND_U8: return "u8 h";
  }
  // Reached when kind is none of the values listed above; it also gives the function a result on
  // every path.
  return "";
}

// Counts the arguments in an args text as one more than its commas: "a, b" has one comma and gives
// 2, and "\"region\"?, \"text\", mask" has two and gives 3. Quotes get no special treatment, so a
// comma inside a quoted word would count as well. The result is compared with the engine's stack
// counts.
int CountArgs(const char* args) {
  // The empty text needs its own answer: counting from 1 would give it one argument, and a row
  // that takes nothing, such as jmp, would then be reported as disagreeing with the engine's
  // table.
  if (!*args) return 0;
  int n = 1;
  // The comparison binds tighter than the addition and yields 1 for a comma and 0 for any other
  // character.
  for (const char* p = args; *p; ++p) n += *p == ',';
  return n;
}

// Finds the row for an engine name by an exact, case-sensitive search from the top, and returns
// nullptr when there is none. The first match wins, so a second row with the same name is never
// returned; the last loop of RunOpcodesCommand then reports it as unused.
const OpcodeDoc* FindDoc(const char* name) {
  // The reference matters: the address returned has to be that of the element in kDocs. With a
  // copy in d it would point to a local that is gone after the return, and the later comparison of
  // addresses could not work.
  for (const OpcodeDoc& d : kDocs)
    if (!std::strcmp(d.name, name)) return &d;
  // RunOpcodesCommand turns this into an error message, so a new engine opcode cannot slip into
  // the output undescribed.
  return nullptr;
}

// A cell of a Markdown table: a bar would end it.
std::string Cell(const char* text) {
  // Grows one character at a time, since an escaped bar makes the result longer than the text:
  // "\"picture\"|-1" comes out with a backslash before its bar and is one character longer. An
  // empty text gives an empty cell.
  std::string s;
  // Both branches are std::string so that the conditional has a single type. In the second one the
  // count comes first and the character after it. Only the bar is changed; signs such as the << in
  // the shl row pass through as they are.
  for (const char* p = text; *p; ++p) s += *p == '|' ? std::string("\\|") : std::string(1, *p);
  return s;
}

// The text before the first table row. It must end with the heading line, the dashes line and a
// newline, because RunOpcodesCommand appends its rows directly. The heading has seven columns, in
// the order in which a row is put together there, so a column added or moved needs the same change
// in both places. The list in the middle explains the notation of kDocs; a new kind of argument
// word belongs there too. Its bars need no escaping, as they stand outside the table.
const char kIntro[] =
    "# Opcodes\n"
    "\n"
    "Every instruction a script can use, as `qirntool asm` knows it (this file is the output of\n"
    "`qirntool opcodes`, and a test checks that the two agree). Names are matched without regard\n"
    "to case. An instruction takes its arguments from the stack: a script pushes them in the\n"
    "order given (the assembler pushes those written after the name first, left to right:\n"
    "`MoveObject \"\" 200 250`), and the instruction leaves what the Pushes column says.\n"
    "\n"
    "- A plain word is a number: `x`, `slot`, `frames`.\n"
    "- A quoted word is a string: the name of what it says. `\"picture\"`, `\"animation\"`,\n"
    "  `\"sample\"`, `\"film\"`, `\"palette\"` and `\"file\"` name records of the file-name table,\n"
    "  `\"text\"` a text record, `\"region\"` a region record, `\"object\"` and `\"screen\"` script\n"
    "  objects, `\"variable\"` a global variable, `\"sysvar\"` a system variable, `\"key\"` a key\n"
    "  name of the configuration file, `\"character\"` the name a character was loaded under.\n"
    "- `obj` is an object's name where `\"\"` is the running object (the object whose code it is).\n"
    "- `\"name\"?` may be `\"\"`; the Does column says what that means.\n"
    "- `\"name\"|-1` may be none instead, the value -1 (`push -1`).\n"
    "\n"
    "Waits: `yes`, the handler waits until the thing is done (the text told, the walk ended, the\n"
    "animation played) before its next instruction; `frames`, it sleeps that many frames;\n"
    "`a frame`, it goes on in the next frame; `ends`, nothing after it runs. The operand is\n"
    "written after the name in the source (`jz label`, `push8 5`); the assembler's own\n"
    "statements (`push`, `get`, `op`, `bytes`, blocks) are in `tools/README.md`.\n"
    "\n"
    "| Op | Name | Operand | Arguments | Pushes | Waits | Does |\n"
    "|---|---|---|---|---|---|---|\n";

}  // namespace

// Works in two passes that cover both directions of disagreement: the first goes from the engine's
// opcodes to the rows, the second from the rows back to the opcodes that used them. An error does
// not stop either pass, so one run reports every mismatch it can find. The return value is 0 after
// printing, 1 when the tables disagree and 2 for a wrong command line.
int RunOpcodesCommand(int argc, char**) {
  // argc includes the command's own name, so 1 means that nothing was written after it. Anything
  // further is refused rather than ignored.
  if (argc != 1) return ToolUsage("opcodes");
  // The whole output is collected here instead of being printed row by row. An error may turn up
  // at the last row, and by then nothing must have reached standard output.
  std::string out = kIntro;
  // ToolFail returns 1, so adding its result both prints the message and counts it.
  int errors = 0;
  // The rows found so far, as addresses inside kDocs. They stay valid because kDocs is a constant
  // array that lives as long as the program. The same row would be entered twice if two opcode
  // numbers shared a name, which does not disturb the search below.
  std::vector<const OpcodeDoc*> used;
  // Going by number sorts the printed table by opcode, whatever the order of the rows in kDocs, so
  // those can stay grouped by subject. A row's position there has no effect on the result.
  for (int op = 0; op < 256; ++op) {
    const OpcodeInfo& info = GetOpcodeInfo(op);
    // A number without a name is a gap in the engine's table: it gets neither a row nor an error,
    // and the printed numbers simply skip it.
    if (!info.name) continue;
    // The search is stricter than the assembler, which matches names without regard to case
    // according to kIntro: here the row has to repeat the engine's capitals.
    const OpcodeDoc* d = FindDoc(info.name);
    if (!d) {
      // The number is printed along with the name, so that the entry can be found in the engine's
      // table. The continue after it is needed, because everything below reads through d, which is
      // null here.
      errors += ToolFail("opcode %d (%s) has no reference row", op, info.name);
      continue;
    }
    // Done before the comparisons, so a row that was found but disagrees is reported for that
    // alone and not a second time as a row that names no opcode.
    used.push_back(d);
    // The args text lists everything the instruction expects on the stack, whether it is removed
    // or left there, hence the sum. The assignkeep row lists k and the variable, which makes 2;
    // one value popped and one kept would satisfy it. Comparing with pops alone would reject the
    // rows whose k stays.
    if (CountArgs(d->args) != info.pops + info.keeps)
      errors += ToolFail("%s: %d arguments in the reference, %d on the stack", info.name, CountArgs(d->args),
                         info.pops + info.keeps);
    // A value kept in place counts as left on the stack; only a waiting instruction pushes
    // its result when the wait ends (Select, EditSaveName).
    const bool pushesNow = info.pushes > 0 || info.keeps > 0;
    // The first half compares presence only, not how many values there are. For eq the row says "1
    // or 0", so the engine's table must push or keep something. The second half excuses a row that
    // has both a result and a wait: Select names "the choice" and waits "yes", so it passes even
    // when the table counts no push. The excuse works in one direction: if the table pushes and
    // the row's text is empty, that is an error whether the instruction waits or not.
    if (pushesNow != (*d->pushes != 0) && !(*d->pushes && *d->waits))
      errors += ToolFail("%s: the reference and the opcode table differ in what it pushes", info.name);
    // op is at most 255, so three digits and the closing zero fit with room to spare.
    char number[8];
    std::snprintf(number, sizeof number, "%d", op);
    // The first operand is made a std::string so that the additions join text; two plain character
    // pointers could not be added. Only the three texts from kDocs that may contain a bar go
    // through Cell. The opcode name, the operand and the waits text go in raw and have to stay
    // free of bars. A row that failed a comparison is still appended, which does no harm because
    // the string is dropped when there are errors.
    out += std::string("| ") + number + " | `" + info.name + "` | " + OperandText(info.operand) + " | " +
           Cell(d->args) + " | " + Cell(d->pushes) + " | " + d->waits + " | " + Cell(d->does) + " |\n";
  }
  // The opposite direction: a row whose opcode was renamed or removed in the engine is not seen by
  // the loop above, which visits only names the engine has. Taking d by reference is again
  // essential, since its address is compared next.
  for (const OpcodeDoc& d : kDocs) {
    bool found = false;
    // Compares addresses and not names, so a duplicate row is caught: if a name stood twice in
    // kDocs, the first row would be in the list and the second would not, although the names are
    // equal. An empty list leaves found false.
    for (const OpcodeDoc* u : used) found |= u == &d;
    // The message gives the row's name, which is the text to look for in kDocs; the row has to be
    // renamed or removed along with the opcode.
    if (!found) errors += ToolFail("the reference row %s names no opcode", d.name);
  }
  // The count is reduced to 1 because many systems keep only the low eight bits of an exit status:
  // returning 256 errors as they are would look like success there. The messages have already gone
  // to standard error.
  if (errors) return 1;
  // fputs and not printf, since the text contains percent signs, such as "a % b" in the mod row,
  // that a format string would take for conversions. No newline is added here; each row brings its
  // own.
  std::fputs(out.c_str(), stdout);
  return 0;
}
