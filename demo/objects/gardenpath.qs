; The path from the garden down to the shore.
object gardenpath kind object with 0
  SetObjectPicture "pathpic"
  MoveObject "" 240 150
  SetObjectRegion "pathhit"
  SetObjectText "pathtext"
  SetObjectMousePicture "exitpic"
  info {
    LoadScreen "shore"
    stop
  }
  stop
end
