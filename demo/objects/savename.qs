; The strip the slot's name is typed into; the name given, the game is saved.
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
