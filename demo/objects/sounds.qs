; The demo's sounds: the background music, started in the hall and carried through every screen
; (it is remembered by savegames), the dripping of the hall, which the hall's process owns and
; so ends when the hall is left, and sound group 1 of footstep sounds, which the character's
; walk frames play when its walk sounds are bound to the group (one-animation characters play
; "f001.wav" by themselves).
object sounds kind object with 0
  body {
    resetattr
    setambient
    setloop
    setvolume 100 0
    setphasevar "music_var"
    PlaySample "musicsnd"
    resetattr
    AddToSoundGroup 1 "step1"
    AddToSoundGroup 1 "step2"
    AddToSoundGroup 1 "step3"
    AddObject "drips"
    stop
  }
  stop
end
