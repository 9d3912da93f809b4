; The garden: a tree, a signpost that opens the map, and a gate back to the hall.
object garden kind screen with 0
  body {
    AddObject "gardenback"
    AddObject "tree"
    AddObject "sign"
    AddObject "gate"
    stop
  }
  stop
end
