; Saving and loading: F2 opens the save menu over the game, where the player types the slot's
; name (Enter saves the game shown under the menu, Escape goes back without saving); F3 opens
; the load menu, where a click on the slot's thumbnail loads the game saved there. The first
; screen adds this object once: the two menus the keys open.
object savemenus kind object with 0
  body {
    SetSysVarString "save_scr" "savemenu"
    SetSysVarString "load_scr" "loadmenu"
    stop
  }
  stop
end
