; The exit back to the hall.
object gate kind object with 0
  SetObjectPicture "gatepic"
  MoveObject "" 560 300
  SetObjectRegion "gatehit"
  SetObjectText "gatetext"
  SetObjectMousePicture "exitpic"
  info {
    LoadScreen "main"
    stop
  }
  stop
end
