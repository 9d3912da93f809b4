; The save menu, a sub-screen over the game.
object savemenu kind screen with 0
  body {
    ; The game under the menu, before the menu is drawn over it.
    GrabSaveThumbnail 160 120
    AddObject "menuback"
    AddObject "savename"
    stop
  }
  stop
end
