; A sub-screen: it runs its body at every visit; a left click anywhere goes back to the screen
; it was opened from.
object map kind screen with 0
  body {
    AddObject "mapback"
    stop
  }
  stop
end
