; The background of both menus.
object menuback kind object with 0
  MakeBackground
  SetObjectPicture "menubg"
  stop
end
