; The exit to the garden, locked until the key is used on it (held on the cursor, right
; click). A left click on the locked door makes it dim for a moment; on the open door it goes
; to the garden. Over the door the cursor shows the exit arrow.
object door kind object with 1
  get "door_open"
  jz shut
  SetObjectPicture "dooropenpic"
  jmp placed
shut:
  SetObjectPicture "doorpic"
placed:
  MoveObject "" 470 150
  SetObjectRegion "doorhit"
  SetObjectText "doortext"
  SetObjectMousePicture "exitpic"
  info {
    get "door_open"
    jz locked
    LoadScreen "garden"
    stop
locked:
    SetObjectFade "" 40
    sleep 10
    SetObjectFade "" 0
    stop
  }
  with "key" {
    assign 1 "door_open"
    RemoveObject "key"                 ; used up: the key held on the cursor goes
    SetObjectPicture "dooropenpic"
    MoveObject "" 470 150
    stop
  }
  stop
end
