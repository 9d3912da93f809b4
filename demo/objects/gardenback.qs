object gardenback kind object with 0
  MakeBackground
  SetObjectPicture "gardenbg"
  stop
end
