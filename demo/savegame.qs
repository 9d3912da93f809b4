; Saving and loading in the demo game. F2 opens the save menu over the game: the player types
; the name of the slot (Enter saves the game shown under the menu, Escape goes back without
; saving). F3 opens the load menu: the slot's thumbnail and name, and a click on the thumbnail
; loads the game saved there. ESCAPE ends the game.

; Added once by the first screen: the two menus the keys open.
object savemenus kind object with 0
  body {
    SetSysVarString "save_scr" "savemenu"
    SetSysVarString "load_scr" "loadmenu"
    stop
  }
  stop
end

object savemenu kind screen with 0
  body {
    ; The game under the menu, before the menu is drawn over it.
    GrabSaveThumbnail 160 120
    AddObject "menuback"
    AddObject "savename"
    stop
  }
  stop
end

object menuback kind object with 0
  MakeBackground
  SetObjectPicture "menubg"
  stop
end

; The strip the name is typed into.
object savename kind object with 0
  SetObjectPicture "namepic"
  MoveObject "" 120 220
  body {
    ShowSaveName 0
    ; The typing starts from an event, and loading a screen empties the event ring: the
    ; editing waits for the first frame of the menu.
    sleep 1
    EditSaveName 0 0
    jz back
    SaveGame 0
    stop
  back:
    PreviousScreen
    stop
  }
  stop
end

object loadmenu kind screen with 0
  body {
    AddObject "menuback"
    AddObject "loadslot"
    AddObject "loadname"
    stop
  }
  stop
end

object loadslot kind object with 0
  SetObjectPicture "slotpic"
  MoveObject "" 240 120
  SetObjectRegion "slotbox"
  body {
    ShowSavePicture 0
    stop
  }
  info {
    LoadGame 0
    ; Only when there was nothing to load.
    PreviousScreen
    stop
  }
  stop
end

object loadname kind object with 0
  SetObjectPicture "namepic"
  MoveObject "" 240 260
  body {
    ShowSaveName 0
    stop
  }
  stop
end
