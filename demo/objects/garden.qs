; The garden: a tree, a signpost that opens the map, a gate back to the hall and a path to the
; shore.
object garden kind screen with 0
  SetScreenRegion "gardenwalk"
  SetCharacterScaleRange 20 450
  SetCharacter "Hero" "gardenstart" 4  ; where the character comes in, however it came
  body {
    AddObject "gardenback"
    AddObject "tree"
    AddObject "sign"
    AddObject "gate"
    AddObject "gardenpath"
    stop
  }
  stop
end
