; The intro: a film with its own sound and a subtitle, skipped by any key or button, then the
; hall. scripts/demo starts here when no first screen is named.
object intro kind screen with 0
  body {
    setxy 0 0
    setwh 10 16
    setcolour 0 0 0
    CreateFont 1 "subfont"           ; the subtitles' font
    resetattr
    settext "introsubs"
    PlayFilm "introfilm" -1          ; the film's sound is its own
    LoadScreen "main"
    stop
  }
  stop
end
