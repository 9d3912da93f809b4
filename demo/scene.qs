; The first scene of the demo game: a hall wider than the view with three objects, a waving
; flag and a rug whose trap region the character would step on; after two seconds a script
; goes on to the garden, which opens the map as a sub-screen; the map returns to the garden.
;
; An object's declarations (its statements outside the handler blocks) run whenever the object
; is built, also when a screen is rebuilt from its patch; its body runs only when it is first
; added. So pictures and places are set by the declarations, one-time actions by the bodies.

object main kind screen with 0
  SetScreenPicture "hallbg"
  SetScreenRegion "hallwalk"
  body {
    AddObject "hallback"
    AddObject "lamp"
    AddObject "chest"
    AddObject "door"
    AddObject "flag"
    AddObject "rug"
    AddObject "savemenus"
    sleep 50
    LoadScreen "garden"
    stop
  }
  stop
end

object hallback kind object with 0
  MakeBackground
  SetObjectPicture "hallbg"
  stop
end

object lamp kind object with 0
  SetObjectPicture "lamppic"
  MoveObject "" 80 120
  stop
end

object chest kind object with 0
  SetObjectPicture "chestpic"
  MoveObject "" 260 330
  stop
end

object door kind object with 0
  SetObjectPicture "doorpic"
  MoveObject "" 470 150
  stop
end

object flag kind object with 0
  resetattr
  SetObjectAnimation "flagani"
  MoveObject "" 300 60
  stop
end

; The rug names its trap region; its handler runs when the character's feet enter it.
object rug kind object with 0
  trap "rugtrap" {
    stop
  }
  SetObjectPicture "rugpic"
  MoveObject "" 120 400
  stop
end

object garden kind screen with 0
  body {
    AddObject "gardenback"
    AddObject "tree"
    sleep 25
    LoadSubScreen "map"
    stop
  }
  stop
end

object gardenback kind object with 0
  MakeBackground
  SetObjectPicture "gardenbg"
  stop
end

object tree kind object with 0
  SetObjectPicture "treepic"
  MoveObject "" 400 180
  stop
end

; A sub-screen: it runs its body at every visit and goes back to the screen it was opened from.
object map kind screen with 0
  body {
    AddObject "mapback"
    sleep 25
    PreviousScreen
    stop
  }
  stop
end

object mapback kind object with 0
  MakeBackground
  SetObjectPicture "mapbg"
  stop
end
