object mapback kind object with 0
  MakeBackground
  SetObjectPicture "mapbg"
  SetObjectRegion "maphit"
  info {
    PreviousScreen
    stop
  }
  stop
end
