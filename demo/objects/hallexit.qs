; The archway at the far right end of the hall: the character walks out through it (the view
; follows it along the wide hall) and the garden comes next.
object hallexit kind object with 0
  SetObjectPicture "archpic"
  MoveObject "" 905 262
  SetObjectRegion "archhit"
  SetObjectText "archtext"
  SetObjectMousePicture "exitpic"
  info {
    LeaveCharacter "Hero" "hallexitpt"
    LoadScreen "garden"
    stop
  }
  stop
end
