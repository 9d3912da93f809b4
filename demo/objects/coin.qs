; An inventory item from the start. Clicked in the inventory's centre cell (right click) it is
; looked at: it dims.
object coin kind object with 0
  SetObjectMousePicture "coinpic"
  info {
    SetObjectFade "" 60
    stop
  }
  stop
end
