// The texts database exported as one text file (`qirn /t FILE`), for preparing a game's data.
#pragma once

// argv[1] names the output file (argv[0] is the switch). Reads "qirn.cfg" for the options,
// opens "texts.adb" when the texts database is not open and writes, for every item in index
// order, "-------- NAME --------\r\n" and its text in Windows-1250 followed by "\r\n". 0 when
// written; 1 after printing the usage or that the file cannot be made. A missing "texts.adb"
// is fatal.
int ExportTexts(int argc, char** argv);
