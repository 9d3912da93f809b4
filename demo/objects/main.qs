; The hall, the screen the game starts with: wider than the view, with a lamp to light, a
; chest to open, a locked door to the garden, a waving flag and a rug; the player character
; walks where the floor is clicked, round the chest and the crate, and out through the archway
; at the far right end.
;
; An object's declarations (its statements outside the handler blocks) run whenever the object
; is built, also when a screen is rebuilt from its patch; its body runs only when it is first
; added. So pictures and places are set by the declarations, one-time actions by the bodies,
; and what the player changed is kept in global variables that the declarations read.
object main kind screen with 0
  SetScreenPicture "hallbg"
  SetScreenRegion "hallwalk"
  SetCharacterScaleRange 20 400        ; smaller toward the back wall
  body {
    SetMousePicture "arrowpic"
    SetSysVarString "inventory_scr" "inv"
    InventoryInsert "coin"             ; the player starts with a coin
    assign 0 "lamp_lit"                ; what the player has done in the hall
    assign 0 "chest_open"
    assign 0 "door_open"
    AddObject "hallback"
    AddObject "lamp"
    AddObject "chest"
    AddObject "door"
    AddObject "flag"
    AddObject "rug"
    AddObject "sounds"
    AddObject "savemenus"
    AddObject "hallexit"
    LoadCharacter "Hero" "herofile" "hero"   ; the player, walked by clicks on the floor
    EnableCharacter "Hero"
    SetCharacter "Hero" "hallstart" 4     ; placed first: shown there, the view starts at the left
    ShowCharacter "Hero"
    stop
  }
  stop
end
