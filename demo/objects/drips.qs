; A drop of water now and then, to the left of the hall; the hall's process owns it.
object drips kind object with 0
  body {
    resetattr
    setdelay 10
    setperiodic 20
    setrandom 30
    setvolume 70 -60
    PlaySample "dripsnd"
    stop
  }
  stop
end
