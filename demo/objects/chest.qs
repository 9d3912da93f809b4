; A right click (use) opens the chest, and a key falls out in front of it.
object chest kind object with 0
  get "chest_open"
  jz shut
  SetObjectPicture "chestopenpic"
  jmp placed
shut:
  SetObjectPicture "chestpic"
placed:
  MoveObject "" 260 330
  SetObjectRegion "chesthit"
  SetObjectText "chesttext"
  use {
    get "chest_open"
    jz opening
    stop
opening:
    assign 1 "chest_open"
    SetObjectPicture "chestopenpic"
    MoveObject "" 260 330
    AddObject "floorkey"
    stop
  }
  stop
end
