// The film builtins: starting a film with its sound and subtitles, and stopping it.
#pragma once

struct Process;

// The film and sound names are script names of the file-name table; the subtitle text name
// (the process's text attribute, or nullptr) names an item of the texts database. The process
// waits for the film's end unless it has a phase variable.
void CmdPlayFilm(Process* process, const char* film, const char* sound, const char* text);
// Ends the film as at its normal end: the waiting process is woken.
void CmdStopFilm();
