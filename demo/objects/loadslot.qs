; The slot's thumbnail: a click loads its game.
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
