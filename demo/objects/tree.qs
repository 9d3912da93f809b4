object tree kind object with 0
  SetObjectPicture "treepic"
  MoveObject "" 400 180
  stop
end
