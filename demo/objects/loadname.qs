; The slot's name under its thumbnail.
object loadname kind object with 0
  SetObjectPicture "namepic"
  MoveObject "" 240 260
  body {
    ShowSaveName 0
    stop
  }
  stop
end
