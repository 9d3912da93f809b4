object flag kind object with 0
  resetattr
  SetObjectAnimation "flagani"
  MoveObject "" 300 60
  stop
end
