; A left click on the signpost opens the map as a sub-screen.
object sign kind object with 0
  SetObjectPicture "signpic"
  MoveObject "" 100 250
  SetObjectRegion "signhit"
  SetObjectText "signtext"
  info {
    LoadSubScreen "map"
    stop
  }
  stop
end
