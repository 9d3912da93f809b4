; A left click (info) lights the lamp.
object lamp kind object with 0
  get "lamp_lit"
  jz dark
  SetObjectPicture "lamplitpic"
  jmp placed
dark:
  SetObjectPicture "lamppic"
placed:
  MoveObject "" 80 120
  SetObjectRegion "lamphit"
  SetObjectText "lamptext"
  info {
    assign 1 "lamp_lit"
    SetObjectPicture "lamplitpic"
    MoveObject "" 80 120
    stop
  }
  stop
end
