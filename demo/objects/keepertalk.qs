; The lighthouse dialog's object: it answers every value the dialog runner puts into
; dialog_var. -3: a text block waits (told by the keeper or the hero, or passed over when it
; belongs to a variant not chosen); 1 and 2: who speaks next; 7: the player chooses a variant;
; 11 and 12: the variants' blocks begin; 20: they end; -2: the dialog is over.
object keepertalk kind object with 0
  body {
    assign 0 "talk_skip"
    assign 0 "talk_npc"
    assign 0 "talk_picked"
  next:
    yield
    GetSysVarInt "dialog_var"
    push -2
    eq
    jz going
    stop
  going:
    GetSysVarInt "dialog_var"
    push -3
    eq
    jz directive
    get "talk_skip"
    jz tell
    jmp answer
  tell:
    get "talk_npc"
    jz herotells
    NpcTell "" ""
    jmp answer
  herotells:
    Tell "" ""
    jmp answer
  directive:
    GetSysVarInt "dialog_var"
    push 1
    eq
    jz notkeeper
    assign 1 "talk_npc"
    jmp answer
  notkeeper:
    GetSysVarInt "dialog_var"
    push 2
    eq
    jz nothero
    assign 0 "talk_npc"
    jmp answer
  nothero:
    GetSysVarInt "dialog_var"
    push 7
    eq
    jz notchoice
    Select "" "choicetext"
    push "talk_picked"
    assign
    jmp answer
  notchoice:
    GetSysVarInt "dialog_var"
    push 11
    eq
    jz notfirst
    get "talk_picked"
    push 0
    ne
    push "talk_skip"
    assign
    jmp answer
  notfirst:
    GetSysVarInt "dialog_var"
    push 12
    eq
    jz notsecond
    get "talk_picked"
    push 1
    ne
    push "talk_skip"
    assign
    jmp answer
  notsecond:
    GetSysVarInt "dialog_var"
    push 20
    eq
    jz answer
    assign 0 "talk_skip"
  answer:
    SetSysVarInt "dialog_var" 0
    jmp next
  }
  stop
end
