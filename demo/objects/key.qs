; The key as an inventory item: its cursor picture is what the inventory cell and the cursor
; show. Held on the cursor, a right click on the door uses it there.
object key kind object with 0
  SetObjectMousePicture "keypic"
  stop
end
