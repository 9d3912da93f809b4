; The rug names its trap region; its handler runs when the character's feet enter it.
object rug kind object with 0
  trap "rugtrap" {
    stop
  }
  SetObjectPicture "rugpic"
  MoveObject "" 120 400
  stop
end
