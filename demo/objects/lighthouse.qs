; The lighthouse: its keeper talks with the player through a dialog script with two voices and
; subtitles in a font made from a picture; the player chooses what to ask. The stairs lead back
; to the garden through a curtain.
object lighthouse kind screen with 0
  body {
    SetSysVarInt "subtitles" 1        ; told texts in the subtitle font, not the 8x16 one
    SetSysVarInt "subtitle_x" 320
    SetSysVarInt "subtitle_y" 420
    SetSysVarInt "subtitle_width" 560
    resetattr
    setxy 0 0
    setwh 10 16
    CreateFont 0 "fontpic"            ; cells of 10 x 16, white is transparent in the glyphs
    AddObject "lighthouseback"
    AddObject "keeper"
    AddObject "stairs"
    RunDialog "keepertalk" "keeperdialog" "keeperdef"
    stop
  }
  stop
end

object lighthouseback kind object with 0
  MakeBackground
  SetObjectPicture "lighthousebg"
  stop
end

object keeper kind object with 0
  SetObjectPicture "keeperpic"
  MoveObject "" 300 280
  SetObjectRegion "keeperhit"
  SetObjectText "keepertext"
  stop
end

object stairs kind object with 0
  SetObjectPicture "stairspic"
  MoveObject "" 40 400
  SetObjectRegion "stairshit"
  SetObjectText "stairstext"
  SetObjectMousePicture "exitpic"
  info {
    FadeCurtains 1 1 1
    SetSysVarInt "subtitles" 0
    LoadScreen "garden"
    stop
  }
  stop
end
