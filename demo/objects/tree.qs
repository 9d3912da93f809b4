; The tree hides a path to the lighthouse: a left click goes there through a closing curtain
; (the lighthouse opens through the curtain every screen load reverses).
object tree kind object with 0
  SetObjectPicture "treepic"
  MoveObject "" 400 180
  SetObjectRegion "treehit"
  SetObjectText "treetext"
  SetObjectMousePicture "exitpic"
  info {
    FadeCurtains 1 1 1
    LoadScreen "lighthouse"
    stop
  }
  stop
end
