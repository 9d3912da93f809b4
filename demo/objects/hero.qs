; The player character's own object: the scripts bind the character to it when they load it,
; and the hit test finds the character through it.
object hero kind object with 0
  stop
end
