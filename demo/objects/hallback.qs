object hallback kind object with 0
  MakeBackground
  SetObjectPicture "hallbg"
  stop
end
