; The shore, behind the garden: rain falls over the sea and the sand. A stick and a hook lie on
; the sand; picked up, the hook is used on the stick in the inventory, which makes a fishing
; rod, and the rod used on the sea brings up a bottle with the game's last words, told in the
; demo's own font. The path leads back to the garden.
object shore kind screen with 0
  SetScreenRegion "shorewalk"
  SetCharacterScaleRange 20 450
  SetCharacter "Hero" "shorestart" 4
  body {
    SetMousePicture "arrowpic"         ; as in the hall, for a game started here
    SetSysVarString "inventory_scr" "inv"
    IsInInventory "coin"               ; the coin keeps the inventory's centre cell for looking
    jz nocoin
    jmp hascoin
  nocoin:
    InventoryInsert "coin"
  hascoin:
    assign 0 "rod_made"
    AddObject "shoreback"
    AddObject "rain"
    AddObject "sea"
    AddObject "floorstick"
    AddObject "floorhook"
    AddObject "shorepath"
    stop
  }
  stop
end

object shoreback kind object with 0
  MakeBackground
  SetObjectPicture "shorebg"
  stop
end

; The rain over the upper part of the screen: the object's picture becomes the rain area.
object rain kind object with 0
  SetObjectPicture "rainpic"
  resetattr
  setxy 0 0
  setwh 640 300
  AddRain ""
  SetRainDensity 30 100
  stop
end

; The sea: the rod held on the cursor, a right click fishes out the bottle.
object sea kind object with 1
  SetObjectRegion "seahit"
  SetObjectText "seatext"
  with "rod" {
    RemoveObject "rod"
    AddObject "bottle"
    SetSysVarInt "subtitles" 1         ; told in the demo's font
    SetSysVarInt "subtitle_x" 320
    SetSysVarInt "subtitle_y" 420
    SetSysVarInt "subtitle_width" 560
    resetattr
    setxy 0 0
    setwh 10 16
    CreateFont 0 "fontpic"
    Tell "" "endtext"
    stop
  }
  stop
end

object bottle kind object with 0
  SetObjectPicture "bottlepic"
  MoveObject "" 300 330
  stop
end

object floorstick kind object with 0
  SetObjectPicture "stickpic"
  MoveObject "" 120 400
  SetObjectRegion "stickhit"
  SetObjectText "sticktext"
  use {
    InventoryInsert "stick"
    RemoveObject "floorstick"
    stop
  }
  stop
end

object floorhook kind object with 0
  SetObjectPicture "hookpic"
  MoveObject "" 480 420
  SetObjectRegion "hookhit"
  SetObjectText "hooktext"
  use {
    InventoryInsert "hook"
    RemoveObject "floorhook"
    stop
  }
  stop
end

; The inventory items: the hook held on the cursor and used on the stick makes the rod.
object stick kind object with 1
  SetObjectMousePicture "stickpic"
  with "hook" {
    RemoveObject "hook"
    RemoveFromInventory "stick"
    InventoryInsert "rod"
    stop
  }
  stop
end

object hook kind object with 0
  SetObjectMousePicture "hookpic"
  stop
end

object rod kind object with 0
  SetObjectMousePicture "rodpic"
  stop
end

object shorepath kind object with 0
  SetObjectPicture "pathpic"
  MoveObject "" 0 300
  SetObjectRegion "pathhit"
  SetObjectText "pathtext"
  SetObjectMousePicture "exitpic"
  info {
    LoadScreen "garden"
    stop
  }
  stop
end
