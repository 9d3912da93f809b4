; The key lying in the hall; a right click (use) picks it up into the inventory, where it is
; the object "key".
object floorkey kind object with 0
  SetObjectPicture "keypic"
  MoveObject "" 390 410
  SetObjectRegion "floorkeyhit"
  SetObjectText "keytext"
  use {
    InventoryInsert "key"
    RemoveObject "floorkey"
    stop
  }
  stop
end
