; The load menu, a sub-screen over the game.
object loadmenu kind screen with 0
  body {
    AddObject "menuback"
    AddObject "loadslot"
    AddObject "loadname"
    stop
  }
  stop
end
