object invback kind object with 0
  MakeBackground
  SetObjectPicture "invbg"
  stop
end
