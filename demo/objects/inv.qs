; The inventory screen (the system variable inventory_scr names it): its background; the
; engine lays the items out in its 7 x 5 grid.
object inv kind screen with 0
  body {
    AddObject "invback"
    stop
  }
  stop
end
